#pragma once
// What the player presses for each control of the game: keys, pad buttons and pad axes, bound to a
// named action. The game asks for an action ("is accelerate held?") and never for a key, so the
// controls can be remapped in the player's settings file.
//
// Names in settings files: a key by its name ("UpArrow", "W"), a pad button as "Pad.South", a pad
// axis pushed one way as "Pad.LeftX-" / "Pad.LeftX+" (a stick) or "Pad.RightTrigger" (a trigger,
// which only goes one way).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/input/Input.h"

namespace input {

enum class Action : int {
    Accelerate, Brake, LeanBack, LeanForward, Restart, Pause, Confirm, Back, MenuUp, MenuDown, Count
};
// "accelerate", "brake", "lean_back", "lean_forward", "restart", "pause", "confirm", "back",
// "menu_up", "menu_down".
std::string_view ActionName(Action action);

struct Binding {
    struct Axis {
        PadAxis axis = PadAxis::LeftX;
        float direction = 1;  // +1 or -1
    };
    std::vector<Key> keys;
    std::vector<PadButton> buttons;
    std::vector<Axis> axes;
};

class Bindings {
public:
    // How far a stick or trigger must go to count as pressed.
    static constexpr float kAxisThreshold = 0.5f;

    // The default controls: arrows and WASD, the triggers for throttle and brake, the left stick or
    // the d-pad for lean, R or North to retry, Escape or Start to pause, Enter, Space or South to
    // confirm, Escape or East to go back, and the arrows, Tab, the d-pad or the left stick to move
    // between the buttons of a screen.
    Bindings();

    const Binding& operator[](Action action) const { return m_bindings[static_cast<int>(action)]; }
    Binding& operator[](Action action) { return m_bindings[static_cast<int>(action)]; }

    bool Held(const Input& in, Action action) const;
    // A binding went down this frame (a tap inside one frame counts).
    bool Pressed(const Input& in, Action action) const;
    // A binding went up this frame and none holds the action any more.
    bool Released(const Input& in, Action action) const;

    // Reads {"accelerate": ["UpArrow", "Pad.RightTrigger"], ...}; actions left out keep their
    // defaults. Nothing and `error` naming the member for an unknown action or control name.
    static std::optional<Bindings> FromJson(const nlohmann::ordered_json& json, std::string& error);
    nlohmann::ordered_json ToJson() const;

private:
    std::array<Binding, static_cast<int>(Action::Count)> m_bindings;
};

}  // namespace input
