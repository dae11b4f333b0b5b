// The per-frame input state: held keys and their edges, a press and a release inside one frame,
// focus loss, fingers and the names replays use.

#include <gtest/gtest.h>

#include "platform/input/Input.h"

using input::Input;
using input::Key;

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
    in.SetKey(Key::W, true);
    EXPECT_FALSE(in.GetKeyDown(Key::W));
}

TEST(Input, FocusLossReleasesEverythingWithItsEdges) {
    Input in;
    in.BeginFrame();
    in.SetKey(Key::LeftArrow, true);
    in.SetMouseButton(1, true);
    in.SetTouch(7, {10, 20}, true);
    in.BeginFrame();
    in.ReleaseAll();
    EXPECT_FALSE(in.GetKey(Key::LeftArrow));
    EXPECT_TRUE(in.GetKeyUp(Key::LeftArrow));
    EXPECT_FALSE(in.GetMouseButton(1));
    EXPECT_TRUE(in.GetMouseButtonUp(1));
    in.BeginFrame();
    EXPECT_EQ(in.touchCount(), 0);  // the finger ended with the focus
}

TEST(Input, FingersBeginMoveEndAndOnlyTheFirstCountsWithoutMultiTouch) {
    Input in;
    in.BeginFrame();
    in.SetTouch(1, {5, 5}, true);
    in.SetTouch(2, {50, 5}, true);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].fingerId, 1);
    EXPECT_EQ(in.touches()[0].phase, input::TouchPhase::Began);

    in.SetMultiTouchEnabled(true);
    in.BeginFrame();
    in.SetTouch(1, {6, 5}, true);
    in.SetTouch(2, {50, 5}, true);
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touches()[0].phase, input::TouchPhase::Moved);
    EXPECT_EQ(in.touches()[0].position.x, 6);

    in.BeginFrame();
    in.SetTouch(1, {6, 5}, false);
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touches()[0].phase, input::TouchPhase::Ended);
    EXPECT_EQ(in.touches()[1].phase, input::TouchPhase::Stationary);
    in.BeginFrame();
    ASSERT_EQ(in.touchCount(), 1);  // the lifted finger is gone the frame after
    EXPECT_EQ(in.touches()[0].fingerId, 2);
}

TEST(Input, KeyNamesReadBack) {
    for (int k = 1; k < static_cast<int>(Key::Count); ++k) {
        const Key key = static_cast<Key>(k);
        SCOPED_TRACE(std::string(input::KeyName(key)));
        EXPECT_FALSE(input::KeyName(key).empty());
        EXPECT_EQ(input::KeyFromName(input::KeyName(key)), key);
    }
    EXPECT_EQ(input::KeyFromName("NoSuchKey"), Key::Unknown);
}
