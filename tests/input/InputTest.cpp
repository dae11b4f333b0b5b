// The per-frame input state: held keys and their edges, a press and a release inside one frame,
// focus loss, fingers and the names replays use; and the bindings of actions to keys and pads.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/input/Bindings.h"
#include "platform/input/Input.h"

using input::Input;
using input::Key;

// Each frame runs in one order: BeginFrame drops the edges of the last frame, the key events come
// in, then the queries. Held state passes through BeginFrame untouched.
TEST(Input, EdgesLastOneFrameAndHeldKeysStayDown) {
    Input in;
    in.BeginFrame();
    in.SetKey(Key::UpArrow, true);
    EXPECT_TRUE(in.GetKey(Key::UpArrow));
    EXPECT_TRUE(in.GetKeyDown(Key::UpArrow));
    EXPECT_FALSE(in.GetKeyUp(Key::UpArrow));
    EXPECT_TRUE(in.AnyKey());

    in.BeginFrame();  // still held, no new edge
    EXPECT_TRUE(in.GetKey(Key::UpArrow));
    EXPECT_FALSE(in.GetKeyDown(Key::UpArrow));

    in.BeginFrame();
    in.SetKey(Key::UpArrow, false);
    EXPECT_FALSE(in.GetKey(Key::UpArrow));
    EXPECT_TRUE(in.GetKeyUp(Key::UpArrow));
    in.BeginFrame();
    EXPECT_FALSE(in.GetKeyUp(Key::UpArrow));
    EXPECT_FALSE(in.AnyKey());
}

TEST(Input, APressAndAReleaseInsideOneFrameReportBothEdges) {
    // A tap shorter than a frame must still reach the game: both edges, though the key is up.
    Input in;
    in.BeginFrame();
    in.SetKey(Key::R, true);
    in.SetKey(Key::R, false);
    EXPECT_TRUE(in.GetKeyDown(Key::R));
    EXPECT_TRUE(in.GetKeyUp(Key::R));
    EXPECT_FALSE(in.GetKey(Key::R));
    in.BeginFrame();
    EXPECT_FALSE(in.GetKeyDown(Key::R));
    EXPECT_FALSE(in.GetKeyUp(Key::R));

    // The same for a mouse button; a repeated "down" of a held key is no new press.
    in.SetMouseButton(0, true);
    in.SetMouseButton(0, false);
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    in.BeginFrame();
    in.SetKey(Key::W, true);
    in.BeginFrame();
    // The edge of the first press went with the BeginFrame above, so a true here could come only
    // from the repeat.
    in.SetKey(Key::W, true);
    EXPECT_FALSE(in.GetKeyDown(Key::W));
}

TEST(Input, FocusLossReleasesEverythingWithItsEdges) {
    Input in;
    in.BeginFrame();
    in.SetKey(Key::LeftArrow, true);
    in.SetMouseButton(1, true);
    in.SetTouch(7, {10, 20}, true);
    // A new frame first, so the down edges are gone and what follows comes from ReleaseAll alone.
    in.BeginFrame();
    in.ReleaseAll();
    EXPECT_FALSE(in.GetKey(Key::LeftArrow));
    EXPECT_TRUE(in.GetKeyUp(Key::LeftArrow));
    EXPECT_FALSE(in.GetMouseButton(1));
    EXPECT_TRUE(in.GetMouseButtonUp(1));
    // The finger is checked a frame later than the keys, because a lifted finger is still listed
    // in the frame in which it ends, as the next test shows.
    in.BeginFrame();
    EXPECT_EQ(in.touchCount(), 0);  // the finger ended with the focus
}

TEST(Input, FingersBeginMoveEndAndOnlyTheFirstCountsWithoutMultiTouch) {
    Input in;
    in.BeginFrame();
    in.SetTouch(1, {5, 5}, true);
    in.SetTouch(2, {50, 5}, true);
    // Multi-touch is off in a new Input, so finger 2 is ignored. ASSERT stops the test on a wrong
    // count, before touches() is indexed past its end.
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].fingerId, 1);
    EXPECT_EQ(in.touches()[0].phase, input::TouchPhase::Began);

    in.SetMultiTouchEnabled(true);
    in.BeginFrame();
    in.SetTouch(1, {6, 5}, true);
    // Finger 2 was ignored before the switch; its next report adds it.
    in.SetTouch(2, {50, 5}, true);
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touches()[0].phase, input::TouchPhase::Moved);
    EXPECT_EQ(in.touches()[0].position.x, 6);

    in.BeginFrame();
    // Finger 2 sends nothing in this frame, yet stays listed as Stationary: a finger needs no
    // repeat to stay down.
    in.SetTouch(1, {6, 5}, false);
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touches()[0].phase, input::TouchPhase::Ended);
    EXPECT_EQ(in.touches()[1].phase, input::TouchPhase::Stationary);
    in.BeginFrame();
    ASSERT_EQ(in.touchCount(), 1);  // the lifted finger is gone the frame after
    EXPECT_EQ(in.touches()[0].fingerId, 2);
}

TEST(Input, KeyNamesReadBack) {
    // Each value from 1 up to Count needs a name of its own, since two keys sharing one could not
    // both read back. A key added before Count is checked without a change here.
    for (int k = 1; k < static_cast<int>(Key::Count); ++k) {
        const Key key = static_cast<Key>(k);
        SCOPED_TRACE(std::string(input::KeyName(key)));
        EXPECT_FALSE(input::KeyName(key).empty());
        EXPECT_EQ(input::KeyFromName(input::KeyName(key)), key);
    }
    EXPECT_EQ(input::KeyFromName("NoSuchKey"), Key::Unknown);
}

// ---- bindings: the player's controls ---------------------------------------------------------

using input::Action;
using input::Bindings;
using input::PadAxis;
using input::PadButton;

TEST(Bindings, DefaultsDriveTheBikeFromKeysTriggersSticksAndTheDpad) {
    const Bindings b;
    Input in;
    struct Case {
        const char* name;
        std::function<void(Input&)> press;
        Action action;
    };
    // An axis needs the right sign as well as enough travel: -0.7 on LeftX leans back.
    const std::vector<Case> cases = {
        {"W", [](Input& i) { i.SetKey(Key::W, true); }, Action::Accelerate},
        {"right trigger", [](Input& i) { i.SetPadAxis(PadAxis::RightTrigger, 0.8f); }, Action::Accelerate},
        {"left trigger", [](Input& i) { i.SetPadAxis(PadAxis::LeftTrigger, 1); }, Action::Brake},
        {"stick left", [](Input& i) { i.SetPadAxis(PadAxis::LeftX, -0.7f); }, Action::LeanBack},
        {"d-pad right", [](Input& i) { i.SetPadButton(PadButton::DpadRight, true); }, Action::LeanForward},
        {"North", [](Input& i) { i.SetPadButton(PadButton::North, true); }, Action::Restart},
        {"Start", [](Input& i) { i.SetPadButton(PadButton::Start, true); }, Action::Pause},
        {"South", [](Input& i) { i.SetPadButton(PadButton::South, true); }, Action::Confirm},
        {"Tab", [](Input& i) { i.SetKey(Key::Tab, true); }, Action::MenuDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One Input serves all the cases. The last one's controls are let go and their edges
        // expire, so a Pressed below can come only from this case's control.
        in.ReleaseAll();
        in.BeginFrame();
        in.BeginFrame();
        c.press(in);
        EXPECT_TRUE(b.Held(in, c.action));
        EXPECT_TRUE(b.Pressed(in, c.action));
        // The control may hold no other action, so a default that comes to share one of these
        // controls fails here. Back is left out, so a control that also holds Back passes.
        for (int a = 0; a < static_cast<int>(Action::Count); ++a) {
            if (static_cast<Action>(a) != c.action && static_cast<Action>(a) != Action::Back) {
                EXPECT_FALSE(b.Held(in, static_cast<Action>(a))) << input::ActionName(static_cast<Action>(a));
            }
        }
        in.BeginFrame();
        EXPECT_TRUE(b.Held(in, c.action));
        EXPECT_FALSE(b.Pressed(in, c.action));  // an edge lasts one frame, axes too
        // Sticks and triggers return to rest too, and that counts as a release just like a key
        // going up.
        in.ReleaseAll();
        EXPECT_TRUE(b.Released(in, c.action));
    }
}

TEST(Bindings, AnAxisCountsPastHalfAndAReleaseWaitsForTheLastControl) {
    const Bindings b;
    Input in;
    in.BeginFrame();
    in.SetPadAxis(PadAxis::RightTrigger, 0.4f);
    EXPECT_FALSE(b.Held(in, Action::Accelerate));
    in.SetPadAxis(PadAxis::LeftX, 0.4f);
    EXPECT_FALSE(b.Held(in, Action::LeanForward));

    // Trigger and arrow key both hold the throttle: letting go of one does not release it.
    in.BeginFrame();
    in.SetPadAxis(PadAxis::RightTrigger, 1);
    in.SetKey(Key::UpArrow, true);
    in.BeginFrame();
    // The key has its own up edge here, but the trigger at 1 still holds the action, and Released
    // looks at the action as a whole.
    in.SetKey(Key::UpArrow, false);
    EXPECT_TRUE(b.Held(in, Action::Accelerate));
    EXPECT_FALSE(b.Released(in, Action::Accelerate));
    in.BeginFrame();
    // Falling below half is enough for a release; the trigger need not reach 0. The key went up a
    // frame earlier, so this is the last control.
    in.SetPadAxis(PadAxis::RightTrigger, 0.1f);
    EXPECT_TRUE(b.Released(in, Action::Accelerate));
}

TEST(Bindings, ReadFromSettingsWithClearErrors) {
    std::string error;
    // A list replaces all of an action's default controls; actions not named keep theirs.
    auto json = nlohmann::ordered_json::parse(R"({"accelerate": ["Space", "Pad.South", "Pad.RightTrigger"],
                                                  "lean_back": ["Q", "Pad.LeftX-"]})");
    auto b = Bindings::FromJson(json, error);
    ASSERT_TRUE(b) << error;
    Input in;
    in.BeginFrame();
    in.SetKey(Key::UpArrow, true);
    // Checked before Space goes down, which would hold the action and hide an arrow binding left
    // behind.
    EXPECT_FALSE(b->Held(in, Action::Accelerate));  // remapped away
    in.SetKey(Key::Space, true);
    EXPECT_TRUE(b->Held(in, Action::Accelerate));
    EXPECT_EQ((*b)[Action::Brake].keys, (std::vector<Key>{Key::DownArrow, Key::S}));  // left as it was
    // Written back, the same controls read again.
    auto again = Bindings::FromJson(b->ToJson(), error);
    ASSERT_TRUE(again) << error;
    // ordered_json compares members in order, so ToJson must keep the order of the actions too.
    EXPECT_EQ(again->ToJson(), b->ToJson());
    EXPECT_EQ(b->ToJson()["lean_back"], nlohmann::ordered_json::parse(R"(["Q", "Pad.LeftX-"])"));

    struct Case {
        const char* text;
        const char* error;
    };
    // Indexes count from 0, so the 5 in ["S", 5] is brake[1]. A trailing minus reads for the LeftX
    // stick above, but not for a trigger.
    const Case cases[] = {
        {R"({"jump": ["Space"]})", "jump: unknown action"},
        {R"({"brake": "S"})", "brake: expected a list of up to 16 keys or pad controls"},
        {R"({"brake": ["Pad.Turbo"]})", "brake[0]: unknown key or pad control \"Pad.Turbo\""},
        {R"({"brake": ["S", 5]})", "brake[1]: unknown key or pad control 5"},
        {R"({"brake": ["Pad.LeftTrigger-"]})", "brake[0]: unknown key or pad control \"Pad.LeftTrigger-\""},
        {R"([])", "expected an object of actions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(Bindings::FromJson(nlohmann::ordered_json::parse(c.text), error));
        // Searching at position 0 only makes this a prefix check, so a message may go on after the
        // expected part. The cases share error: a refusal that did not set it would show the
        // message of the case before.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}
