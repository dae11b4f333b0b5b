/*
 * Turns raw device events into per-frame state and maps keys, pad buttons and pad axes to and from
 * their names. BeginFrame wipes the last frame's edges, then the Set functions record levels and
 * edges in the arrays that the const getters read; called after the events, it would lose their
 * edges before game code sees them. The name tables are indexed by enum value, so their order must
 * match the enums. Out-of-range keys, buttons and axes are ignored on writing and read as idle.
 */
#include "platform/input/Input.h"

#include <algorithm>

namespace input {

namespace {
constexpr std::string_view kNames[] = {
    "Unknown",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "Escape", "Return", "Space", "Backspace", "Tab", "Delete", "Home", "End",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};
// This catches a missing or extra name, but not two names in the wrong order.
static_assert(std::size(kNames) == static_cast<size_t>(Key::Count), "every key needs a name");

constexpr std::string_view kPadButtonNames[] = {
    "South", "East", "West", "North", "Back", "Guide", "Start", "LeftStick", "RightStick", "LeftShoulder",
    "RightShoulder", "DpadUp", "DpadDown", "DpadLeft", "DpadRight",
};
static_assert(std::size(kPadButtonNames) == static_cast<size_t>(PadButton::Count), "every pad button needs a name");
constexpr std::string_view kPadAxisNames[] = {"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
static_assert(std::size(kPadAxisNames) == static_cast<size_t>(PadAxis::Count), "every pad axis needs a name");

// The index found becomes the enum value: "West" at index 2 gives PadButton::West. E must end in
// Count, which doubles as the not-found result. Names must match exactly, case included.
template <class E, std::size_t N>
E FromName(const std::string_view (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(i);
    return E::Count;
}

// Edges come from comparing the new level with the old, so repeats of the same level add none.
// They are only set here and stay until BeginFrame: down then up in one frame leaves both edges
// true and held false.
void SetState(bool down, bool& held, bool& pressed, bool& released) {
    if (down && !held) pressed = true;
    if (!down && held) released = true;
    held = down;
}
}  // namespace

std::string_view PadButtonName(PadButton button) {
    // The cast turns a negative value into a huge one, so one comparison covers both ends of the
    // range.
    const auto i = static_cast<std::size_t>(button);
    return i < std::size(kPadButtonNames) ? kPadButtonNames[i] : std::string_view();
}
std::string_view PadAxisName(PadAxis axis) {
    const auto i = static_cast<std::size_t>(axis);
    return i < std::size(kPadAxisNames) ? kPadAxisNames[i] : std::string_view();
}
PadButton PadButtonFromName(std::string_view name) { return FromName<PadButton>(kPadButtonNames, name); }
PadAxis PadAxisFromName(std::string_view name) { return FromName<PadAxis>(kPadAxisNames, name); }

std::string_view KeyName(Key key) {
    int i = static_cast<int>(key);
    if (i < 0 || i >= static_cast<int>(Key::Count)) return kNames[0];
    return kNames[i];
}

Key KeyFromName(std::string_view name) {
    // Starts at 1 because slot 0 names Key::Unknown, which is also the result for a name not
    // found.
    for (int i = 1; i < static_cast<int>(Key::Count); ++i)
        if (kNames[i] == name) return static_cast<Key>(i);
    return Key::Unknown;
}

void Input::BeginFrame() {
    for (auto& k : m_keys) k.pressed = k.released = false;
    for (auto& b : m_buttons) b.pressed = b.released = false;
    for (auto& b : m_pad) b.pressed = b.released = false;
    // Copied before this frame's SetPadAxis calls, so crossing a threshold of 0.5 shows as, say,
    // previous 0.4 and current 0.6.
    m_previousAxes = m_axes;
    m_scroll = 0;
    m_text.clear();
    m_touches.erase(std::remove_if(m_touches.begin(), m_touches.end(),
                                   [](const Touch& t) {
                                       return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                   }),
                    m_touches.end());
    // A finger that sends no event this frame must not repeat Began or Moved; SetTouch sets Moved
    // again when the position changes.
    for (auto& t : m_touches)
        if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved) t.phase = TouchPhase::Stationary;
}

void Input::SetKey(Key key, bool down) {
    int i = static_cast<int>(key);
    // Slot 0 is refused too, so it stays idle and Slot can return it for bad keys.
    if (i <= 0 || i >= static_cast<int>(Key::Count)) return;
    State& s = m_keys[i];
    SetState(down, s.down, s.pressed, s.released);
}

void Input::SetMouseButton(int button, bool down) {
    if (button < 0 || button >= static_cast<int>(m_buttons.size())) return;
    State& s = m_buttons[button];
    SetState(down, s.down, s.pressed, s.released);
}

void Input::SetPadButton(PadButton button, bool down) {
    const int i = static_cast<int>(button);
    if (i < 0 || i >= static_cast<int>(PadButton::Count)) return;
    State& s = m_pad[i];
    SetState(down, s.down, s.pressed, s.released);
}

void Input::SetPadAxis(PadAxis axis, float value) {
    const int i = static_cast<int>(axis);
    if (i < 0 || i >= static_cast<int>(PadAxis::Count)) return;
    const bool trigger = axis == PadAxis::LeftTrigger || axis == PadAxis::RightTrigger;
    m_axes[i] = std::clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
}

float Input::padAxis(PadAxis axis) const {
    const int i = static_cast<int>(axis);
    return i >= 0 && i < static_cast<int>(PadAxis::Count) ? m_axes[i] : 0.0f;
}

float Input::previousPadAxis(PadAxis axis) const {
    const int i = static_cast<int>(axis);
    return i >= 0 && i < static_cast<int>(PadAxis::Count) ? m_previousAxes[i] : 0.0f;
}

void Input::SetTouch(int fingerId, engine::Vec2 position, bool down) {
    auto it = std::find_if(m_touches.begin(), m_touches.end(), [&](const Touch& t) { return t.fingerId == fingerId; });
    if (it == m_touches.end()) {
        if (!down) return;
        // In single-touch mode the finger already listed wins and a new one is ignored.
        if (!m_multiTouch && !m_touches.empty()) return;
        m_touches.push_back({fingerId, position, TouchPhase::Began});
        return;
    }
    if (!down) {
        it->position = position;
        it->phase = TouchPhase::Ended;
    } else if (!(it->position == position)) {
        it->position = position;
        // A finger that lands and moves within one frame keeps Began, so its start is not missed.
        if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
    }
}

void Input::ReleaseAll() {
    // Goes through the setters so that whatever was held gets its released edge.
    for (int i = 1; i < static_cast<int>(Key::Count); ++i) SetKey(static_cast<Key>(i), false);
    for (int b = 0; b < static_cast<int>(m_buttons.size()); ++b) SetMouseButton(b, false);
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) SetPadButton(static_cast<PadButton>(b), false);
    // m_previousAxes keeps its values, so the drop to 0 still shows as a threshold crossing this
    // frame.
    m_axes.fill(0);
    for (auto& t : m_touches) t.phase = TouchPhase::Canceled;
}

bool Input::AnyKey() const {
    return std::any_of(m_keys.begin(), m_keys.end(), [](const State& s) { return s.down; });
}

const Input::State& Input::Slot(Key key) const {
    int i = static_cast<int>(key);
    if (i < 0 || i >= static_cast<int>(Key::Count)) i = 0;
    return m_keys[i];
}

const Input::State& Input::PadSlot(PadButton button) const {
    static const State kNone{};
    const int i = static_cast<int>(button);
    return i >= 0 && i < static_cast<int>(PadButton::Count) ? m_pad[i] : kNone;
}

const Input::State& Input::ButtonSlot(int button) const {
    static const State kNone{};
    if (button < 0 || button >= static_cast<int>(m_buttons.size())) return kNone;
    return m_buttons[button];
}

}  // namespace input
