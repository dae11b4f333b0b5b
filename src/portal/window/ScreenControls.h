#pragma once
// Small helpers that the window's screens share when they draw.

#include <exception>
#include <string>

#include "platform/engine/Log.h"
#include "platform/gui/Gui.h"
#include "portal/window/KovraGui.h"

namespace portal::screens {

// Fields take at most this many bytes (the longest e-mail address there is); the rest of an
// over-long paste is dropped.
constexpr std::size_t kMaxFieldLength = 254;

inline gui::GuiStyle WithSize(gui::GuiStyle style, float size) {
    style.fontSize = size;
    return style;
}

// The text-editing habits of the screens with fields: grey selection, a double click selects a
// word, the cursor flashes.
inline void FieldHabits() {
    gui::GuiSkin& skin = gui::MutableSkin();
    skin.selectionColor = KovraGui::StatusGrey;
    skin.doubleClickSelectsWord = true;
    skin.cursorFlashSpeed = 1;
}

// A link: its text button and the line under it; true when pressed.
inline bool Link(const gui::Rect& at, const std::string& text, const gui::GuiStyle& style, const gui::Texture* line,
                 const gui::Rect& underline) {
    const bool pressed = gui::Button(at, text, style);
    gui::DrawTexture(underline, line);
    return pressed;
}

// Runs a control's client operation, which gets no callback: a refusal is logged.
template <class F>
void Guarded(F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("KOVRA(Kovra)") + e.what());
    }
}

}  // namespace portal::screens
