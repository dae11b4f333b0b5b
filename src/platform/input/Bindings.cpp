/*
 * Maps game actions to keys, pad buttons and pad axes, and answers whether an action is held, was
 * just pressed or was just released. The constructor fills in default controls, and FromJson lays
 * a user's choices over them, while ToJson writes the table back in the same notation. The queries
 * keep no state of their own: edges come from the key and button edges and the previous axis
 * values that Input supplies, so they are meaningful only for the step Input currently describes.
 */
#include "platform/input/Bindings.h"

#include <algorithm>

namespace input {

namespace {

// Indexed by Action's numeric value, so the order must follow the enum. The assertion below checks
// only the count: two swapped names would still compile and would exchange their actions in the
// JSON.
constexpr std::string_view kActionNames[] = {"accelerate", "brake",   "lean_back", "lean_forward", "restart",
                                             "pause",      "confirm", "back",      "menu_up",      "menu_down"};
static_assert(std::size(kActionNames) == static_cast<std::size_t>(Action::Count), "every action needs a name");

constexpr std::string_view kPadPrefix = "Pad.";

bool IsTrigger(PadAxis axis) { return axis == PadAxis::LeftTrigger || axis == PadAxis::RightTrigger; }

// Multiplying by the direction lets one comparison serve both ways: a stick at -0.9 bound with
// direction -1 gives 0.9, while the same stick bound with +1 gives -0.9.
bool AxisHeld(float value, const Binding::Axis& a) { return value * a.direction >= Bindings::kAxisThreshold; }

// Writes an axis in the form AddControl reads. Triggers get no sign, and AddControl takes a
// missing sign as positive.
std::string ControlName(const Binding::Axis& a) {
    std::string name = std::string(kPadPrefix) + std::string(PadAxisName(a.axis));
    if (!IsTrigger(a.axis)) name += a.direction < 0 ? "-" : "+";
    return name;
}

// Adds the control named `name` to `b`; false for an unknown name.
bool AddControl(std::string_view name, Binding& b) {
    if (name.substr(0, kPadPrefix.size()) != kPadPrefix) {
        const Key key = KeyFromName(name);
        if (key == Key::Unknown) return false;
        b.keys.push_back(key);
        return true;
    }
    name.remove_prefix(kPadPrefix.size());
    // Buttons are tried on the full name, before a trailing sign is cut off for the axis lookup.
    if (const PadButton button = PadButtonFromName(name); button != PadButton::Count) {
        b.buttons.push_back(button);
        return true;
    }
    float direction = 1;
    if (!name.empty() && (name.back() == '-' || name.back() == '+')) {
        direction = name.back() == '-' ? -1.0f : 1.0f;
        name.remove_suffix(1);
    }
    const PadAxis axis = PadAxisFromName(name);
    if (axis == PadAxis::Count) return false;
    if (IsTrigger(axis) && direction < 0) return false;  // a trigger only goes one way
    b.axes.push_back({axis, direction});
    return true;
}

}  // namespace

// Gives an empty view for a value outside the table, Action::Count included.
std::string_view ActionName(Action action) {
    const auto i = static_cast<std::size_t>(action);
    return i < std::size(kActionNames) ? kActionNames[i] : std::string_view();
}

// One control may serve several actions: Escape is both Pause and Back, and the up arrow both
// Accelerate and MenuUp. A single press is then reported for each of them, so the caller must ask
// only for the actions that fit its current screen.
Bindings::Bindings() {
    auto set = [&](Action a, Binding b) { m_bindings[static_cast<int>(a)] = std::move(b); };
    set(Action::Accelerate, {{Key::UpArrow, Key::W}, {}, {{PadAxis::RightTrigger, 1}}});
    set(Action::Brake, {{Key::DownArrow, Key::S}, {}, {{PadAxis::LeftTrigger, 1}}});
    set(Action::LeanBack, {{Key::LeftArrow, Key::A}, {PadButton::DpadLeft}, {{PadAxis::LeftX, -1}}});
    set(Action::LeanForward, {{Key::RightArrow, Key::D}, {PadButton::DpadRight}, {{PadAxis::LeftX, 1}}});
    set(Action::Restart, {{Key::R}, {PadButton::North}, {}});
    set(Action::Pause, {{Key::Escape}, {PadButton::Start}, {}});
    set(Action::Confirm, {{Key::Return, Key::Space}, {PadButton::South}, {}});
    set(Action::Back, {{Key::Escape}, {PadButton::East}, {}});
    set(Action::MenuUp, {{Key::UpArrow}, {PadButton::DpadUp}, {{PadAxis::LeftY, -1}}});
    set(Action::MenuDown, {{Key::DownArrow, Key::Tab}, {PadButton::DpadDown}, {{PadAxis::LeftY, 1}}});
}

bool Bindings::Held(const Input& in, Action action) const {
    const Binding& b = (*this)[action];
    return std::any_of(b.keys.begin(), b.keys.end(), [&](Key k) { return in.GetKey(k); }) ||
           std::any_of(b.buttons.begin(), b.buttons.end(), [&](PadButton p) { return in.GetPadButton(p); }) ||
           std::any_of(b.axes.begin(), b.axes.end(), [&](const Binding::Axis& a) { return AxisHeld(in.padAxis(a.axis), a); });
}

// Looks at each control separately, so pressing W while the up arrow already holds Accelerate
// counts as a new press.
bool Bindings::Pressed(const Input& in, Action action) const {
    const Binding& b = (*this)[action];
    return std::any_of(b.keys.begin(), b.keys.end(), [&](Key k) { return in.GetKeyDown(k); }) ||
           std::any_of(b.buttons.begin(), b.buttons.end(), [&](PadButton p) { return in.GetPadButtonDown(p); }) ||
           std::any_of(b.axes.begin(), b.axes.end(), [&](const Binding::Axis& a) {
               // An axis has no down event, so a press is the step in which it crosses the
               // threshold: held now, not held before.
               return AxisHeld(in.padAxis(a.axis), a) && !AxisHeld(in.previousPadAxis(a.axis), a);
           });
}

bool Bindings::Released(const Input& in, Action action) const {
    const Binding& b = (*this)[action];
    const bool edge =
        std::any_of(b.keys.begin(), b.keys.end(), [&](Key k) { return in.GetKeyUp(k); }) ||
        std::any_of(b.buttons.begin(), b.buttons.end(), [&](PadButton p) { return in.GetPadButtonUp(p); }) ||
        std::any_of(b.axes.begin(), b.axes.end(), [&](const Binding::Axis& a) {
            return !AxisHeld(in.padAxis(a.axis), a) && AxisHeld(in.previousPadAxis(a.axis), a);
        });
    // Letting go of one control is not a release while another still holds the action: with W and
    // the up arrow both down, only lifting the last one reports it.
    return edge && !Held(in, action);
}

// Reads an object of action names, each with a list of controls. The first problem fills error and
// returns nullopt, so a partly read table never reaches the caller; on success error is left
// untouched.
std::optional<Bindings> Bindings::FromJson(const nlohmann::ordered_json& json, std::string& error) {
    if (!json.is_object()) {
        error = "expected an object of actions";
        return std::nullopt;
    }
    // Starts from the defaults, so an action absent from the JSON keeps its default controls.
    Bindings result;
    for (const auto& [name, controls] : json.items()) {
        const auto* it = std::find(std::begin(kActionNames), std::end(kActionNames), name);
        if (it == std::end(kActionNames)) {
            // The known names are spelled out here, so a change to kActionNames has to be repeated
            // in this message.
            error = name + ": unknown action (known: accelerate, brake, lean_back, lean_forward, restart, pause, confirm, back, menu_up, menu_down)";
            return std::nullopt;
        }
        if (!controls.is_array() || controls.size() > 16) {
            error = name + ": expected a list of up to 16 keys or pad controls";
            return std::nullopt;
        }
        Binding b;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (!controls[i].is_string() || !AddControl(controls[i].get<std::string>(), b)) {
                error = name + "[" + std::to_string(i) + "]: unknown key or pad control " + controls[i].dump();
                return std::nullopt;
            }
        }
        // Replaces the action's whole binding instead of adding to it; an empty list leaves the
        // action with no controls.
        result.m_bindings[it - std::begin(kActionNames)] = std::move(b);
    }
    return result;
}

nlohmann::ordered_json Bindings::ToJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (int i = 0; i < static_cast<int>(Action::Count); ++i) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        // Controls are grouped by kind, so a list that mixed pad controls and keys comes back with
        // its keys first.
        for (Key k : m_bindings[i].keys) list.push_back(std::string(KeyName(k)));
        for (PadButton p : m_bindings[i].buttons) list.push_back(std::string(kPadPrefix) + std::string(PadButtonName(p)));
        for (const auto& a : m_bindings[i].axes) list.push_back(ControlName(a));
        out[std::string(kActionNames[i])] = std::move(list);
    }
    return out;
}

}  // namespace input
