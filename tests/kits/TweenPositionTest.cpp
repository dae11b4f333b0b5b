/*
 * Tests the tween at three levels: the easing curve as a plain function of progress, the position
 * for a given time through Sample, and the movement of a real object while the engine runs frames.
 * The first two run no frames, so a failure there points at the arithmetic and not at stepping,
 * delay or enabling.
 */
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/kits/TweenPosition.h"

using namespace engine;
using kits::TweenPosition;

TEST(TweenPosition, CurvesRunFromZeroToOneWithTheirShape) {
    struct Case {
        TweenPosition::Ease ease;
        float atQuarter;
    };
    // At t = 0.25: EaseIn is t² = 0.0625, EaseOut is 1 - 0.75² = 0.4375, and EaseInOut is 3t² -
    // 2t³ = 0.1875 - 0.03125 = 0.15625.
    const Case cases[] = {{TweenPosition::Ease::Linear, 0.25f},
                          {TweenPosition::Ease::EaseIn, 0.0625f},
                          {TweenPosition::Ease::EaseOut, 0.4375f},
                          {TweenPosition::Ease::EaseInOut, 0.15625f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_FLOAT_EQ(TweenPosition::Curve(c.ease, 0), 0);
        EXPECT_FLOAT_EQ(TweenPosition::Curve(c.ease, 1), 1);
        EXPECT_FLOAT_EQ(TweenPosition::Curve(c.ease, 0.25f), c.atQuarter);
        EXPECT_FLOAT_EQ(TweenPosition::Curve(c.ease, 2), 1) << "clamped";
    }
}

TEST(TweenPosition, PassesItsPositionsInEvenSharesAndWrapsByStyle) {
    Engine e;
    auto& tween = e.CreateGameObject("Lift").AddComponent<TweenPosition>();
    tween.positions = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}};
    tween.duration = 2;
    struct Case {
        TweenPosition::Style style;
        float seconds;
        Vec3 expected;
    };
    // Two legs share 2 s, so each takes 1 s although the second is twice as long. Loop turns 2.5 s
    // into 0.5 s; PingPong runs back from 2 s, so 2.5 s reads as 1.5 s and 4 s is the start again.
    const Case cases[] = {
        {TweenPosition::Style::Once, 0.5f, {1, 0, 0}},     {TweenPosition::Style::Once, 1.5f, {2, 2, 0}},
        {TweenPosition::Style::Once, 9, {2, 4, 0}},        {TweenPosition::Style::Loop, 2.5f, {1, 0, 0}},
        {TweenPosition::Style::PingPong, 2.5f, {2, 2, 0}}, {TweenPosition::Style::PingPong, 4, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        tween.style = c.style;
        SCOPED_TRACE(c.seconds);
        EXPECT_NEAR(Distance(tween.Sample(c.seconds), c.expected), 0, 1e-4f);
    }
}

TEST(TweenPosition, MovesInFixedStepsOnlyWhileEnabledAfterItsDelay) {
    Engine e;
    auto& obj = e.CreateGameObject("Lift");
    auto& tween = obj.AddComponent<TweenPosition>();
    tween.positions = {{0, 0, 0}, {0, 2, 0}};
    tween.duration = 1;
    tween.delay = 0.5f;
    e.RunFrames(20, 0.02f);  // 0.4 s: still waiting
    EXPECT_FLOAT_EQ(obj.transform().localPosition().y, 0);
    e.RunFrames(30, 0.02f);  // 1 s in: half way
    EXPECT_NEAR(obj.transform().localPosition().y, 1, 0.05f);
    tween.SetEnabled(false);
    // These 50 frames last 1 s, enough to finish the move if disabling did not hold it.
    e.RunFrames(50, 0.02f);
    EXPECT_NEAR(obj.transform().localPosition().y, 1, 0.05f) << "paused while disabled";
    tween.SetEnabled(true);
    // About 0.5 s of movement is left and 0.8 s is run, so the end is reached exactly.
    e.RunFrames(40, 0.02f);
    EXPECT_FLOAT_EQ(obj.transform().localPosition().y, 2);
    EXPECT_TRUE(tween.finished());
}
