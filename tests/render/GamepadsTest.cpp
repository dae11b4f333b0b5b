// The window's pad back end against a virtual pad of SDL's own: plugged in, pressed, pulled out,
// as a real pad arrives through SDL's game-controller events.

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/input/Input.h"
#include "platform/render/Gamepads.h"

using input::PadAxis;
using input::PadButton;
using render::Gamepads;

namespace {

// Calls the static conversion directly, so it needs neither a device nor SDL's event queue.
TEST(Gamepads, AxisReadingsTable) {
    struct Case {
        SDL_GameControllerAxis axis;
        Sint16 raw;
        float expected;
    };
    // The 0.6 row fixes the size of the dead zone: (0.6 - d) / (1 - d) = 0.5 gives d = 0.2, which
    // is why a tenth of the range reads 0 on a stick but 0.1 on a trigger.
    const Case cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 0, 0},
        {SDL_CONTROLLER_AXIS_LEFTX, 32767 / 10, 0},  // inside the dead zone
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, -1},     // the stick's far edge reads full, not past it
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, 1},
        {SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(32767 * 0.6f), 0.5f},  // rescaled past the dead zone
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767 / 10, 0.1f},                   // triggers have no dead zone
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -100, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Gamepads::AxisValue(c.axis, c.raw), c.expected, 1e-3f) << "axis " << c.axis << " raw " << c.raw;
}

// gtest builds a new fixture for each test, so pads and input state start fresh. The fixture does
// not initialise SDL itself, hence the SDL_WasInit check at the top of each test.
class VirtualPad : public ::testing::Test {
protected:
    Gamepads pads;
    input::Input in;

    // Feeds what SDL's queue holds to the back end.
    void Pump() {
        // Setting a virtual axis or button only stores the value; this update compares it with the
        // last state and queues the events that the loop below drains.
        SDL_JoystickUpdate();
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) pads.HandleEvent(ev, in);
    }
    // Pumps until `done` holds, within a bound.
    bool PumpUntil(const std::function<bool()>& done) {
        // At most 200 rounds with a delay of 1 ms each. `done` is tested before the first pump, so
        // a condition that already holds returns without handling any event, and it runs several
        // times, so it must have no side effects.
        for (int round = 0; round < 200 && !done(); ++round) {
            Pump();
            if (!done()) SDL_Delay(1);
        }
        return done();
    }
};

TEST_F(VirtualPad, PluggedInItPlaysAndPulledOutItLetsGo) {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) GTEST_SKIP() << "no game-controller support here";
    // Sized by SDL's own controller enums, so that a controller axis or button constant can serve
    // directly as the index in the virtual setters below. The result is a device index, not an
    // instance id.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    ASSERT_TRUE(PumpUntil([&] { return in.padCount() == 1; })) << "the plugged-in pad was not opened";

    // SDL finds a joystick by instance id only while it is open, so this lookup has to follow the
    // wait in which the back end opened the pad.
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    // One wait covers all three inputs, since each arrives as an event of its own.
    EXPECT_TRUE(PumpUntil([&] {
        return in.padAxis(PadAxis::RightTrigger) > 0.99f && in.padAxis(PadAxis::LeftX) < -0.99f &&
               in.GetPadButton(PadButton::South);
    })) << "throttle " << in.padAxis(PadAxis::RightTrigger) << ", lean " << in.padAxis(PadAxis::LeftX);

    // Pulled out while held: nothing stays pressed, so the bike does not ride on by itself.
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    EXPECT_TRUE(PumpUntil([&] { return in.padCount() == 0; }));
    // The test never let go of the trigger, stick or button, so these zeros can come only from the
    // handling of the removal.
    EXPECT_EQ(in.padAxis(PadAxis::RightTrigger), 0);
    EXPECT_EQ(in.padAxis(PadAxis::LeftX), 0);
    EXPECT_FALSE(in.GetPadButton(PadButton::South));
}

TEST_F(VirtualPad, WithTwoPadsAButtonIsHeldWhileEitherHoldsIt) {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) GTEST_SKIP() << "no game-controller support here";
    const int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(first, 0) << SDL_GetError();
    ASSERT_GE(second, 0) << SDL_GetError();
    ASSERT_TRUE(PumpUntil([&] { return in.padCount() == 2; }));
    SDL_Joystick* a = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(first));
    SDL_Joystick* b = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(second));
    ASSERT_TRUE(a && b);

    SDL_JoystickSetVirtualButton(a, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(b, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(a, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    ASSERT_TRUE(PumpUntil([&] { return in.GetPadButton(PadButton::South) && in.padAxis(PadAxis::LeftTrigger) > 0.99f; }));
    SDL_JoystickSetVirtualButton(b, SDL_CONTROLLER_BUTTON_A, 0);  // the other pad still holds it
    SDL_JoystickSetVirtualAxis(b, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    // PumpUntil would be no use here: the button already reads as held, so it would return before
    // handling the release. Fixed rounds give the release time to arrive and do harm.
    for (int frame = 0; frame < 5; ++frame) Pump();
    EXPECT_TRUE(in.GetPadButton(PadButton::South));
    EXPECT_GT(in.padAxis(PadAxis::LeftTrigger), 0.99f);

    SDL_JoystickSetVirtualButton(a, SDL_CONTROLLER_BUTTON_A, 0);
    EXPECT_TRUE(PumpUntil([&] { return !in.GetPadButton(PadButton::South); }));
    // The later pad goes first, because removing a device shifts the indices of those after it and
    // `first` would otherwise leave `second` stale.
    SDL_JoystickDetachVirtual(second);
    SDL_JoystickDetachVirtual(first);
    EXPECT_TRUE(PumpUntil([&] { return in.padCount() == 0; }));
}

}  // namespace
