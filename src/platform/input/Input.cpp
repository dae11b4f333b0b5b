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
static_assert(std::size(kNames) == static_cast<size_t>(Key::Count), "every key needs a name");
}  // namespace

std::string_view KeyName(Key key) {
    int i = static_cast<int>(key);
    if (i < 0 || i >= static_cast<int>(Key::Count)) return kNames[0];
    return kNames[i];
}

Key KeyFromName(std::string_view name) {
    for (int i = 1; i < static_cast<int>(Key::Count); ++i)
        if (kNames[i] == name) return static_cast<Key>(i);
    return Key::Unknown;
}

void Input::BeginFrame() {
    for (auto& k : m_keys) k.pressed = k.released = false;
    for (auto& b : m_buttons) b.pressed = b.released = false;
    m_scroll = 0;
    m_text.clear();
    m_touches.erase(std::remove_if(m_touches.begin(), m_touches.end(),
                                   [](const Touch& t) {
                                       return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                   }),
                    m_touches.end());
    for (auto& t : m_touches)
        if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved) t.phase = TouchPhase::Stationary;
}

void Input::SetKey(Key key, bool down) {
    int i = static_cast<int>(key);
    if (i <= 0 || i >= static_cast<int>(Key::Count)) return;
    State& s = m_keys[i];
    if (down && !s.down) s.pressed = true;
    if (!down && s.down) s.released = true;
    s.down = down;
}

void Input::SetMouseButton(int button, bool down) {
    if (button < 0 || button >= static_cast<int>(m_buttons.size())) return;
    State& s = m_buttons[button];
    if (down && !s.down) s.pressed = true;
    if (!down && s.down) s.released = true;
    s.down = down;
}

void Input::SetTouch(int fingerId, engine::Vec2 position, bool down) {
    auto it = std::find_if(m_touches.begin(), m_touches.end(), [&](const Touch& t) { return t.fingerId == fingerId; });
    if (it == m_touches.end()) {
        if (!down) return;
        if (!m_multiTouch && !m_touches.empty()) return;
        m_touches.push_back({fingerId, position, TouchPhase::Began});
        return;
    }
    if (!down) {
        it->position = position;
        it->phase = TouchPhase::Ended;
    } else if (!(it->position == position)) {
        it->position = position;
        if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
    }
}

void Input::ReleaseAll() {
    for (int i = 1; i < static_cast<int>(Key::Count); ++i) SetKey(static_cast<Key>(i), false);
    for (int b = 0; b < static_cast<int>(m_buttons.size()); ++b) SetMouseButton(b, false);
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

const Input::State& Input::ButtonSlot(int button) const {
    static const State kNone{};
    if (button < 0 || button >= static_cast<int>(m_buttons.size())) return kNone;
    return m_buttons[button];
}

}  // namespace input
