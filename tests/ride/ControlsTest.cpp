// The control handlers and the keyboard mapping of the game manager.

#include <array>

#include "flow/GameFixture.h"

using namespace gametest;
using input::Key;

namespace {

// Checks the route from handlers, keys and pad axes to the control flags of the live vehicle.
// Set-up starts the game scene, rides level 1 and keeps a pointer to the vehicle. Frame then opens
// an input frame, sets keys and ticks the engine, after which the tests read the flags. The
// pointer is good only while that vehicle lives, so tests that remove or replace it ask Vehicle()
// again.
class Controls : public GameScene {
protected:
    ride::Motorcycle_Controller* bike = nullptr;
    void SetUp() override {
        StartScene();
        LoadAndRide(1);
        bike = Vehicle();
        ASSERT_NE(bike, nullptr);
    }
    // One frame with `down` keys held (pressed or still held) and `up` keys released.
    void Frame(std::initializer_list<Key> down, std::initializer_list<Key> up = {}) {
        // The input frame has to open before the keys are set, so that presses and releases belong
        // to the frame about to tick. Key state carries over: a key passed in `down` stays held
        // through a later Frame({}) until it is passed in `up`.
        e.input().BeginFrame();
        for (Key k : down) e.input().SetKey(k, true);
        for (Key k : up) e.input().SetKey(k, false);
        e.Tick(1.0f / 60);
    }
};

}  // namespace

TEST_F(Controls, HandlersSetTheFlagsOfTheLiveVehicle) {
    struct Case {
        void (flow::MenuManager::*handler)();
        bool ride::Motorcycle_Controller::*flag;
        bool value;
        bool leftORright;
    };
    using M = flow::MenuManager;
    using V = ride::Motorcycle_Controller;
    // leftORright is true while either lean is started and false after either stop; it does not
    // tell the side. For the throttle and brake rows the last column is not checked.
    const Case cases[] = {
        {&M::AccelerateStart, &V::accelerate, true, false}, {&M::AccelerateStop, &V::accelerate, false, false},
        {&M::BrakeStart, &V::brake, true, false},           {&M::BrakeStop, &V::brake, false, false},
        {&M::LeftStart, &V::left, true, true},              {&M::LeftStop, &V::left, false, false},
        {&M::RightStart, &V::right, true, true},            {&M::RightStop, &V::right, false, false},
    };
    flow::MenuManager& m = *manager;
    for (const Case& c : cases) {
        // Both fields start at the opposite of the expected value, so a handler that writes
        // nothing fails. For LeftStop, left and leftORright are both set to true and must both
        // come back false.
        bike->*c.flag = !c.value;
        bike->leftORright = !c.leftORright;
        (m.*c.handler)();
        EXPECT_EQ(bike->*c.flag, c.value);
        if (c.flag == &V::left || c.flag == &V::right) {
            EXPECT_EQ(bike->leftORright, c.leftORright);
        }
    }
}

TEST_F(Controls, HandlersWithoutAVehicleDoNothing) {
    manager->LoadLevelSelect();  // removes the vehicle
    e.RunFrames(2);
    ASSERT_EQ(Vehicle(), nullptr);
    // Capturing starts after the level select has loaded, so only lines logged by the handlers and
    // the two frames after them are judged.
    engine::Log::Capture log;
    using M = flow::MenuManager;
    flow::MenuManager& m = *manager;
    const std::array<void (M::*)(), 8> handlers = {&M::AccelerateStart, &M::AccelerateStop, &M::BrakeStart,
                                                   &M::BrakeStop,       &M::LeftStart,      &M::LeftStop,
                                                   &M::RightStart,      &M::RightStop};
    for (auto handler : handlers) (m.*handler)();
    e.RunFrames(2);
    EXPECT_EQ(Vehicle(), nullptr);  // no vehicle is made for them
    EXPECT_FALSE(RideOnScreen());
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
    for (const auto& line : log.Lines()) EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
}

TEST_F(Controls, EitherKeyOfAPairDrivesItsControl) {
    struct Case {
        Key a, b;
        bool ride::Motorcycle_Controller::*flag;
    };
    const Case cases[] = {{Key::UpArrow, Key::W, &ride::Motorcycle_Controller::accelerate},
                          {Key::DownArrow, Key::S, &ride::Motorcycle_Controller::brake},
                          {Key::LeftArrow, Key::A, &ride::Motorcycle_Controller::left},
                          {Key::RightArrow, Key::D, &ride::Motorcycle_Controller::right}};
    for (const Case& c : cases) {
        for (Key k : {c.a, c.b}) {
            SCOPED_TRACE(std::string(input::KeyName(k)));
            Frame({k});
            EXPECT_TRUE(bike->*c.flag);
            // Held: the Start handler runs again every frame.
            bike->*c.flag = false;
            Frame({});
            EXPECT_TRUE(bike->*c.flag);
            // Released: Stop in that frame only.
            Frame({}, {k});
            EXPECT_FALSE(bike->*c.flag);
            // Set by hand with no key down: if Stop ran again in the next frame, it would clear
            // the flag.
            bike->*c.flag = true;
            Frame({});
            EXPECT_TRUE(bike->*c.flag);
            // Leaves the flag clear for the next key, whose press must set it by itself.
            bike->*c.flag = false;
        }
    }
}

TEST_F(Controls, KeysActOnlyWhileTheRideIsOnScreen) {
    manager->PausePressed();
    Frame({Key::UpArrow});
    EXPECT_FALSE(bike->accelerate);
}

TEST_F(Controls, RRestartsTheLevel) {
    // The handle turns empty when the object is destroyed, so it can still be tested after the
    // restart, when `bike` must no longer be used.
    Handle<GameObject> vehicle = &bike->gameObject();
    Frame({Key::R});
    Frame({}, {Key::R});
    EXPECT_FALSE(vehicle);
    EXPECT_FALSE(RideOnScreen());
    e.RunSeconds(0.3f);  // the level on screen restarts at once, without the loading screen
    EXPECT_TRUE(RideOnScreen());
    ASSERT_NE(Vehicle(), nullptr);
    EXPECT_NE(&Vehicle()->gameObject(), vehicle.get());
}

TEST_F(Controls, APadRidesAndRemappedKeysReplaceTheDefaults) {
    // Axis values carry over between frames like keys, so each call changes one axis and leaves
    // the other as it was. That is why the throttle is still on while the stick leans.
    auto padFrame = [&](input::PadAxis axis, float value) {
        e.input().BeginFrame();
        e.input().SetPadAxis(axis, value);
        e.Tick(1.0f / 60);
    };
    padFrame(input::PadAxis::RightTrigger, 1);
    EXPECT_TRUE(bike->accelerate);
    padFrame(input::PadAxis::LeftX, -0.9f);
    EXPECT_TRUE(bike->left);
    EXPECT_TRUE(bike->accelerate);  // still held
    padFrame(input::PadAxis::RightTrigger, 0);
    EXPECT_FALSE(bike->accelerate);
    padFrame(input::PadAxis::LeftX, 0);
    EXPECT_FALSE(bike->left);

    std::string error;
    // The JSON names only accelerate, and its list takes the place of the default keys instead of
    // adding to them.
    auto remapped = input::Bindings::FromJson(nlohmann::ordered_json::parse(R"({"accelerate": ["Space"]})"), error);
    ASSERT_TRUE(remapped) << error;
    e.bindings() = *remapped;
    Frame({Key::UpArrow});
    EXPECT_FALSE(bike->accelerate);
    // The up arrow is released in the same frame as Space is pressed; being unbound now, its
    // release must not stop the throttle.
    Frame({Key::Space}, {Key::UpArrow});
    EXPECT_TRUE(bike->accelerate);
    Frame({}, {Key::Space});
    EXPECT_FALSE(bike->accelerate);
}

TEST_F(Controls, ACrashRumblesThePads) {
    // Taking the rumble also clears it, so this drains anything left from set-up and the next take
    // can only return what the crash asked for.
    e.input().TakeRumble();
    manager->Crashed();
    const input::Input::Rumble r = e.input().TakeRumble();
    EXPECT_GT(r.strength, 0);
    EXPECT_GT(r.seconds, 0);
    EXPECT_EQ(e.input().TakeRumble().seconds, 0);  // once
}
