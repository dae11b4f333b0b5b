#pragma once
// Draws the text of every message sign in the world: the sign's board is its own MeshRenderer (a
// box in the level data); the text is projected through the main camera onto that board and drawn
// into the GUI's background list, under the screen UI.
//
// Each sign's lines ("Check \n Point") are centred on the board, sized to fill it: the line height
// is the board's projected height shared by the lines, narrowed until the longest line fits the
// projected width. Idle checkpoint signs glow amber, active ones green, other texts white.
// Signs behind the camera, off screen or smaller than a few pixels are skipped. The text is not
// hidden by scenery in front of the board (the boards stand behind the track, where nothing
// passes in front of them).
//
// An engine service: engine.Service<track::MessageSignRenderer>() once per engine; headless runs
// can call Layout() to see what would be drawn.

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"
#include "platform/gui/GuiLayer.h"

namespace kits {
class MessageSign;
}

namespace track {

class MessageSignRenderer : public engine::Subsystem, public gui::GuiLayer {
public:
    static constexpr engine::Color kIdleColor{1.0f, 0.78f, 0.22f, 1};
    static constexpr engine::Color kActiveColor{0.35f, 1.0f, 0.55f, 1};
    static constexpr engine::Color kPlainColor{1, 1, 1, 1};

    // One sign as it lands on the screen (pixels, top-left origin).
    struct Item {
        std::vector<std::string> lines;
        engine::Vec2 center;
        float width = 0;       // the board's projected width
        float height = 0;      // the board's projected height
        float lineHeight = 0;  // before narrowing to the font's real widths
        engine::Color color;
    };

    explicit MessageSignRenderer(engine::Engine& engine) : m_engine(engine) {}

    // The signs the main camera sees this frame, in scene order.
    std::vector<Item> Layout() const;

    // A sign's text split into lines, each trimmed of blanks; empty lines dropped.
    static std::vector<std::string> Lines(const std::string& text);

    void DrawGui(ImDrawList& background) override;
    int GuiOrder() const override { return -100; }

private:
    engine::Engine& m_engine;
};

}  // namespace track
