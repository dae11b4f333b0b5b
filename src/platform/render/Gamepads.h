#pragma once
// Game pads for the window's input back end, through SDL's game-controller interface (any pad SDL
// knows a mapping for, in the common layout), hot-plugged: a pad plugged in while the game runs
// plays at once, and one pulled out releases what it held.
//
// Supported: buttons, both sticks (with a dead zone), both triggers, rumble where the pad has it.
// Not supported: touch pads, gyroscopes, lights.

#include <SDL.h>

#include <map>

#include "platform/input/Input.h"

namespace render {

class Gamepads {
public:
    // Starts SDL's game-controller subsystem; without it (no joystick support) pads stay silent.
    Gamepads();
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Takes the pad events of SDL's queue; false for any other event.
    bool HandleEvent(const SDL_Event& ev, input::Input& in);
    // Plays the rumble the game asked for since the last call on every pad that can.
    void PlayRumble(input::Input& in);

    // Sticks closer to the centre than this read as 0, so a worn stick does not lean the bike.
    static constexpr float kDeadZone = 0.2f;
    // The axis value of an SDL reading: sticks -1..1 outside the dead zone, triggers 0..1.
    static float AxisValue(SDL_GameControllerAxis axis, Sint16 raw);

private:
    void Open(int deviceIndex, input::Input& in);
    void Close(SDL_JoystickID id, input::Input& in);
    void Refresh(input::Input& in);

    bool m_started = false;
    std::map<SDL_JoystickID, SDL_GameController*> m_pads;
};

}  // namespace render
