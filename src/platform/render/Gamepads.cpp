/*
 * Feeds SDL game-controller events into the game's input state and sends rumble back to the pads.
 * Open pads are kept in a map by SDL instance id, and they all drive one shared set of buttons and
 * axes. With a single pad, an event is written straight through; with several, each button or axis
 * event makes Refresh merge the state of all of them. Connecting and disconnecting also update the
 * pad count.
 */
#include "platform/render/Gamepads.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/Log.h"

namespace render {

namespace {

// Count stands for a button with no counterpart here; Refresh tests for it and skips such buttons.
input::PadButton ButtonFromSdl(Uint8 button) {
    using B = input::PadButton;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return B::South;
        case SDL_CONTROLLER_BUTTON_B: return B::East;
        case SDL_CONTROLLER_BUTTON_X: return B::West;
        case SDL_CONTROLLER_BUTTON_Y: return B::North;
        case SDL_CONTROLLER_BUTTON_BACK: return B::Back;
        case SDL_CONTROLLER_BUTTON_GUIDE: return B::Guide;
        case SDL_CONTROLLER_BUTTON_START: return B::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return B::LeftStick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return B::RightStick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return B::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return B::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return B::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return B::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return B::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return B::DpadRight;
        default: return B::Count;
    }
}

input::PadAxis AxisFromSdl(Uint8 axis) {
    using A = input::PadAxis;
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: return A::LeftX;
        case SDL_CONTROLLER_AXIS_LEFTY: return A::LeftY;
        case SDL_CONTROLLER_AXIS_RIGHTX: return A::RightX;
        case SDL_CONTROLLER_AXIS_RIGHTY: return A::RightY;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return A::LeftTrigger;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return A::RightTrigger;
        default: return A::Count;
    }
}

}  // namespace

Gamepads::Gamepads() {
    // SDL counts subsystem starts, so the destructor may quit only what was started here;
    // m_started records that.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        engine::Log::Warning(std::string("Game pads are not available: ") + SDL_GetError());
        return;
    }
    m_started = true;
}

Gamepads::~Gamepads() {
    // The handles belong to the subsystem, so they are closed before it is shut down.
    for (auto& [id, pad] : m_pads) SDL_GameControllerClose(pad);
    if (m_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

float Gamepads::AxisValue(SDL_GameControllerAxis axis, Sint16 raw) {
    // Sint16 reaches -32768, which gives slightly less than -1, hence the clamp.
    const float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
    // Triggers rest at 0 and have no dead zone, so they return before it is applied.
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return std::max(v, 0.0f);
    // With a dead zone of 0.2, a raw 6000 (0.18) gives 0, while 16384 (0.5) gives (0.5 - 0.2) /
    // 0.8 = 0.375. The sign is put back at the end.
    if (std::fabs(v) < kDeadZone) return 0;
    // Rescaled past the dead zone, so a stick still reaches every value from its edge to full.
    return std::copysign((std::fabs(v) - kDeadZone) / (1 - kDeadZone), v);
}

void Gamepads::Open(int deviceIndex, input::Input& in) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        engine::Log::Warning(std::string("A game pad could not be opened: ") + SDL_GetError());
        return;
    }
    // A device index is just a position in SDL's current list and can shift as pads come and go.
    // The instance id stays with the pad while it is connected, so it is the map's key.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // SDL counts opens of one device, so closing here undoes the second open and leaves the stored
    // handle usable.
    if (m_pads.count(id)) {
        SDL_GameControllerClose(pad);  // the same pad reported twice (at start and by its event)
        return;
    }
    m_pads[id] = pad;
    const char* name = SDL_GameControllerName(pad);
    engine::Log::Info(std::string("Game pad connected: ") + (name ? name : "unnamed"));
    in.SetPadCount(static_cast<int>(m_pads.size()));
}

void Gamepads::Close(SDL_JoystickID id, input::Input& in) {
    auto it = m_pads.find(id);
    if (it == m_pads.end()) return;
    SDL_GameControllerClose(it->second);
    // The pad must leave the map before Refresh runs, or Refresh would read a closed handle.
    m_pads.erase(it);
    engine::Log::Info("Game pad disconnected");
    in.SetPadCount(static_cast<int>(m_pads.size()));
    Refresh(in);
}

// Reads every control again from the pads still there, so nothing stays held by a pad pulled out.
void Gamepads::Refresh(input::Input& in) {
    // Everything is released first, because the loop below just adds: a button counts as held if
    // at least one pad holds it.
    for (int b = 0; b < static_cast<int>(input::PadButton::Count); ++b) in.SetPadButton(static_cast<input::PadButton>(b), false);
    for (int a = 0; a < static_cast<int>(input::PadAxis::Count); ++a) in.SetPadAxis(static_cast<input::PadAxis>(a), 0);
    for (auto& [id, pad] : m_pads) {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            const auto button = ButtonFromSdl(static_cast<Uint8>(b));
            if (button != input::PadButton::Count && SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b)))
                in.SetPadButton(button, true);
        }
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
            const auto sdlAxis = static_cast<SDL_GameControllerAxis>(a);
            const float v = AxisValue(sdlAxis, SDL_GameControllerGetAxis(pad, sdlAxis));
            const auto axis = AxisFromSdl(static_cast<Uint8>(a));
            // The largest deflection wins whatever its sign: -0.6 on one pad and 0.4 on another
            // give -0.6. On a tie the earlier pad in the map keeps the axis.
            if (std::fabs(v) > std::fabs(in.padAxis(axis))) in.SetPadAxis(axis, v);
        }
    }
}

bool Gamepads::HandleEvent(const SDL_Event& ev, input::Input& in) {
    switch (ev.type) {
        // In this event `which` is a device index, but in the removal event below it is an
        // instance id; the two are not interchangeable.
        case SDL_CONTROLLERDEVICEADDED: Open(ev.cdevice.which, in); return true;
        case SDL_CONTROLLERDEVICEREMOVED: Close(ev.cdevice.which, in); return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (m_pads.size() > 1) {
                Refresh(in);  // another pad may still hold the same button
            } else {
                in.SetPadButton(ButtonFromSdl(ev.cbutton.button), ev.type == SDL_CONTROLLERBUTTONDOWN);
            }
            return true;
        case SDL_CONTROLLERAXISMOTION:
            // As with buttons, one pad's event cannot be written directly while another pad may be
            // pushing the same axis further.
            if (m_pads.size() > 1)
                Refresh(in);
            else
                in.SetPadAxis(AxisFromSdl(ev.caxis.axis),
                              AxisValue(static_cast<SDL_GameControllerAxis>(ev.caxis.axis), ev.caxis.value));
            return true;
        default: return false;
    }
}

void Gamepads::PlayRumble(input::Input& in) {
    // The request is taken before anything is tested, so this call happens even when no pad is
    // connected.
    const input::Input::Rumble r = in.TakeRumble();
    if (r.seconds <= 0 || r.strength <= 0) return;
    // Strength 0.5 becomes 32767 of 65535 and goes to both motors alike. The duration is capped at
    // 5 seconds, so 8 seconds becomes 5000 ms.
    const auto level = static_cast<Uint16>(std::clamp(r.strength, 0.0f, 1.0f) * 0xFFFF);
    const auto ms = static_cast<Uint32>(std::min(r.seconds, 5.0f) * 1000);
    for (auto& [id, pad] : m_pads) SDL_GameControllerRumble(pad, level, level, ms);  // silently nothing without motors
}

}  // namespace render
