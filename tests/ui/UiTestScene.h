#pragma once
// Small builders for screen trees in the UI tests, and a back end that feeds input the way the
// window loop does (BeginFrame, events, Tick).

#include <string>

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Rect.h"
#include "platform/ui/UiSystem.h"

namespace uitest {

using engine::GameObject;
using engine::Vec2;

inline ui::Canvas& MakeCanvas(engine::Engine& e, const std::string& name = "Canvas", int sortOrder = 0) {
    GameObject& obj = e.CreateGameObject(name);
    auto& c = obj.AddComponent<ui::Canvas>();
    c.sortOrder = sortOrder;
    return c;
}

// A child rect with point anchors at `anchor`, the pivot in its centre, at `pos` from the anchor.
inline ui::Rect& MakeRect(engine::Engine& e, const std::string& name, engine::Transform& parent, Vec2 anchor, Vec2 pos,
                          Vec2 size) {
    GameObject& obj = e.CreateGameObject(name, &parent);
    auto& r = obj.AddComponent<ui::Rect>();
    r.anchorMin = r.anchorMax = anchor;
    r.anchoredPosition = pos;
    r.sizeDelta = size;
    return r;
}

// A button with an image, centred at `center` (reference units from the top-left).
inline ui::Button& MakeButton(engine::Engine& e, const std::string& name, engine::Transform& parent, Vec2 center,
                              Vec2 size = {100, 60}) {
    ui::Rect& r = MakeRect(e, name, parent, {0, 0}, center, size);
    r.gameObject().AddComponent<ui::Image>();
    return r.gameObject().AddComponent<ui::Button>();
}

// Feeds one frame of input like the SDL loop: new frame, the events, then the engine frame.
struct Frame {
    engine::Engine& e;
    explicit Frame(engine::Engine& engine) : e(engine) { e.input().BeginFrame(); }
    Frame& Touch(int finger, Vec2 pos, bool down) {
        e.input().SetTouch(finger, pos, down);
        return *this;
    }
    Frame& Mouse(Vec2 pos) {
        e.input().SetMousePosition(pos);
        return *this;
    }
    Frame& MouseButton(bool down) {
        e.input().SetMouseButton(0, down);
        return *this;
    }
    void Run(float dt = 1.0f / 60.0f) { e.Tick(dt); }
};

}  // namespace uitest
