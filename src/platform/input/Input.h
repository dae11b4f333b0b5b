#pragma once
// Keyboard, pointer and multi-touch state for one frame.
//
// A back end (the SDL window loop, or a scripted source in tests and replays) calls BeginFrame()
// once at the start of every frame and then reports what happened since the last frame. Game code
// reads the state during the frame: GetKey is "held", GetKeyDown "pressed this frame" and GetKeyUp
// "released this frame". A press and a release inside one frame report both edges.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace input {

enum class Key : int {
    Unknown = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    Escape, Return, Space, Backspace, Tab, Delete, Home, End,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};

// Stable names ("UpArrow", "W", "Escape", ...), used by replay files and tools.
std::string_view KeyName(Key key);
Key KeyFromName(std::string_view name);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    engine::Vec2 position;  // screen pixels, origin top-left
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    // Starts a new frame: clears the pressed/released edges, the text and the scroll of the last one,
    // and drops touches that ended.
    void BeginFrame();

    // Back-end events.
    void SetKey(Key key, bool down);
    void SetMousePosition(engine::Vec2 position) { m_mousePosition = position; }
    void SetMouseButton(int button, bool down);
    void AddScroll(float dy) { m_scroll += dy; }
    void AddText(std::string_view utf8) { m_text += utf8; }
    // A finger went down, moved or was lifted.
    void SetTouch(int fingerId, engine::Vec2 position, bool down);
    // Releases every key, button and finger (focus lost).
    void ReleaseAll();

    bool GetKey(Key key) const { return Slot(key).down; }
    bool GetKeyDown(Key key) const { return Slot(key).pressed; }
    bool GetKeyUp(Key key) const { return Slot(key).released; }
    bool AnyKey() const;

    engine::Vec2 mousePosition() const { return m_mousePosition; }
    bool GetMouseButton(int button) const { return ButtonSlot(button).down; }
    bool GetMouseButtonDown(int button) const { return ButtonSlot(button).pressed; }
    bool GetMouseButtonUp(int button) const { return ButtonSlot(button).released; }
    float scroll() const { return m_scroll; }
    const std::string& text() const { return m_text; }

    const std::vector<Touch>& touches() const { return m_touches; }
    int touchCount() const { return static_cast<int>(m_touches.size()); }

    // With multi-touch off only the first finger is reported.
    bool multiTouchEnabled() const { return m_multiTouch; }
    void SetMultiTouchEnabled(bool enabled) { m_multiTouch = enabled; }

private:
    struct State {
        bool down = false, pressed = false, released = false;
    };
    const State& Slot(Key key) const;
    const State& ButtonSlot(int button) const;

    std::array<State, static_cast<int>(Key::Count)> m_keys{};
    std::array<State, 3> m_buttons{};
    engine::Vec2 m_mousePosition;
    float m_scroll = 0;
    std::string m_text;
    std::vector<Touch> m_touches;
    bool m_multiTouch = false;
};

}  // namespace input
