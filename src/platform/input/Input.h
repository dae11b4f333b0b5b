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
#include <utility>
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

// A game pad in the common layout (face buttons named by position: South is A on most pads).
// Every connected pad feeds the same state, so any of them plays.
enum class PadButton : int {
    South, East, West, North, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight,
    Count
};
// Sticks from -1 (left, up) to 1; triggers from 0 (released) to 1.
enum class PadAxis : int { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
std::string_view PadButtonName(PadButton button);
std::string_view PadAxisName(PadAxis axis);
// Count for an unknown name.
PadButton PadButtonFromName(std::string_view name);
PadAxis PadAxisFromName(std::string_view name);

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
    // Pads: buttons with edges like keys, axes as their latest value (the back end applies the dead
    // zone). Several pads may press the same button: it is down while any holds it.
    void SetPadButton(PadButton button, bool down);
    void SetPadAxis(PadAxis axis, float value);
    void SetPadCount(int connected) { m_padCount = connected; }
    // A rumble of the pads, strength 0-1 for `seconds`; the back end plays it at the end of the
    // frame (nothing happens without a pad that can rumble).
    void RequestRumble(float strength, float seconds) { m_rumble = {strength, seconds}; }
    struct Rumble {
        float strength = 0, seconds = 0;
    };
    // The rumble asked for since the last call, once.
    Rumble TakeRumble() { return std::exchange(m_rumble, Rumble{}); }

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

    bool GetPadButton(PadButton button) const { return PadSlot(button).down; }
    bool GetPadButtonDown(PadButton button) const { return PadSlot(button).pressed; }
    bool GetPadButtonUp(PadButton button) const { return PadSlot(button).released; }
    float padAxis(PadAxis axis) const;
    // The axis value at the start of this frame, for edges of an axis crossing a threshold.
    float previousPadAxis(PadAxis axis) const;
    int padCount() const { return m_padCount; }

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
    const State& PadSlot(PadButton button) const;

    std::array<State, static_cast<int>(Key::Count)> m_keys{};
    std::array<State, 3> m_buttons{};
    std::array<State, static_cast<int>(PadButton::Count)> m_pad{};
    std::array<float, static_cast<int>(PadAxis::Count)> m_axes{}, m_previousAxes{};
    int m_padCount = 0;
    Rumble m_rumble;
    engine::Vec2 m_mousePosition;
    float m_scroll = 0;
    std::string m_text;
    std::vector<Touch> m_touches;
    bool m_multiTouch = false;
};

}  // namespace input
