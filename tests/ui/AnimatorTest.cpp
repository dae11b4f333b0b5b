/*
 * Plays animation clips on UI objects and checks the values that reach their rects, colours and
 * group alpha. The fixture gives a panel three clips and ticks once, so its tests begin in Idle;
 * one then plays states by name, the other lets parameters and transitions choose them. The last
 * test builds its own engine for looping and for tracks that address a child. Time passes in
 * frames of 1/60 s, so expected values follow from frame counts.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Log.h"
#include "platform/ui/Animator.h"
#include "platform/ui/CanvasGroup.h"
#include "UiTestScene.h"

using namespace ui;
using namespace uitest;

namespace {

// A panel that slides in from the left ("Show") and out again ("Hide"), fading its group.
class PanelAnimation : public ::testing::Test {
protected:
    // The members below are built from this engine and from each other, so their order of
    // declaration matters.
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& panel = MakeRect(e, "Panel", canvas.transform(), {0.5f, 0.5f}, {-800, 0}, {400, 300});
    CanvasGroup& group = panel.gameObject().AddComponent<CanvasGroup>();
    Animator& anim = panel.gameObject().AddComponent<Animator>();

    void SetUp() override {
        auto idle = std::make_shared<AnimationClip>("Idle");
        idle->Add("", AnimatedProperty::PositionX, Curve::Constant(-800));
        auto show = std::make_shared<AnimationClip>("Show");
        show->Add("", AnimatedProperty::PositionX, Curve::Line(0, -800, 0.5f, 0));
        show->Add("", AnimatedProperty::GroupAlpha, Curve::Line(0, 0, 0.5f, 1));
        auto hide = std::make_shared<AnimationClip>("Hide");
        hide->Add("", AnimatedProperty::PositionX, Curve::Line(0, 0, 0.25f, -800));
        // Idle is added first and is the state the animator starts in without a Play call.
        anim.AddClip(idle);
        anim.AddClip(show);
        anim.AddClip(hide);
        e.Tick(1.0f / 60);
    }
};

}  // namespace

TEST_F(PanelAnimation, ClipMovesTheRectOverTime) {
    EXPECT_TRUE(anim.IsInState("Idle"));
    anim.Play("Show");
    EXPECT_FLOAT_EQ(panel.anchoredPosition.x, -800) << "the first frame applies at once";
    e.RunFrames(15, 1.0f / 60);  // 0.25 s
    EXPECT_NEAR(panel.anchoredPosition.x, -400, 0.5f);
    EXPECT_NEAR(group.alpha, 0.5f, 1e-3);
    e.RunFrames(60, 1.0f / 60);
    EXPECT_FLOAT_EQ(panel.anchoredPosition.x, 0) << "a clip that does not loop holds its last frame";
    EXPECT_FALSE(anim.isPlaying());
    // The clip changed the anchored position; the layout has to be worked out again before the
    // screen position is read.
    e.Service<UiSystem>().UpdateLayout();
    EXPECT_NEAR(panel.screenCenter().x, 640, 1e-3);

    // Half speed, and the Hide state only when Show is current.
    anim.speed = 0.5f;
    if (anim.IsInState("Show")) anim.Play("Hide");
    // A quarter second at half speed is 0.125 s of clip time, half of Hide's 0.25 s, so x is
    // halfway to -800.
    e.RunFrames(15, 1.0f / 60);
    EXPECT_NEAR(panel.anchoredPosition.x, -400, 0.5f);
}

TEST_F(PanelAnimation, ParametersDriveTransitions) {
    anim.AddParameter("Start", Animator::ParameterType::Bool);
    anim.AddParameter("Pop", Animator::ParameterType::Trigger);
    // Each transition names its source, target and conditions. An empty source matches whatever
    // state is current, and an exit time of 1 waits for the whole clip, 0.5 s for Show.
    anim.AddTransition({"Idle", "Show", {{Animator::Condition::Mode::If, "Start"}}});
    anim.AddTransition({"Show", "Hide", {{Animator::Condition::Mode::IfNot, "Start"}}, true, 1.0f});
    anim.AddTransition({"", "Idle", {{Animator::Condition::Mode::If, "Pop"}}});

    anim.SetBool("Start", true);
    e.Tick(1.0f / 60);
    EXPECT_TRUE(anim.IsInState("Show"));
    anim.SetBool("Start", false);
    e.RunFrames(10, 1.0f / 60);
    EXPECT_TRUE(anim.IsInState("Show")) << "waits for the exit time";
    e.RunFrames(30, 1.0f / 60);
    EXPECT_TRUE(anim.IsInState("Hide"));

    anim.SetTrigger("Pop");
    e.Tick(1.0f / 60);
    EXPECT_TRUE(anim.IsInState("Idle"));
    EXPECT_FALSE(anim.GetBool("Pop")) << "a trigger is used up by its transition";

    {
        engine::Log::Capture log;
        anim.SetBool("Missing", true);
        anim.Play("Nowhere");
        EXPECT_TRUE(log.ContainsSubstring("parameter 'Missing' does not exist"));
        EXPECT_TRUE(log.ContainsSubstring("no state named 'Nowhere'"));
    }
    EXPECT_TRUE(anim.IsInState("Idle"));

    // Showing the panel again starts the controller afresh.
    anim.SetBool("Start", true);
    // No frame runs after Start is set, so it is the reactivation that clears it.
    panel.gameObject().SetActive(false);
    panel.gameObject().SetActive(true);
    EXPECT_FALSE(anim.GetBool("Start"));
    EXPECT_TRUE(anim.IsInState("Idle"));
}

TEST(AnimationClipTest, LoopsWrapAndTracksReachChildren) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& wheel = MakeRect(e, "Wheel", canvas.transform(), {0.5f, 0.5f}, {}, {300, 300});
    Rect& glow = MakeRect(e, "Glow", wheel.transform(), {0.5f, 0.5f}, {}, {300, 300});
    glow.gameObject().AddComponent<Image>();
    auto clip = std::make_shared<AnimationClip>("Spin", true);
    clip->Add("", AnimatedProperty::RotationZ, Curve::Line(0, 0, 2, 360));
    clip->Add("Glow", AnimatedProperty::ColorA, Curve({{0, 1}, {1, 0}, {2, 1}}));
    // Constant interpolation holds each key's value until the next key, so the scale stays 1 until
    // second 1.
    clip->Add("Glow", AnimatedProperty::ScaleX, Curve({{0, 1}, {1, 2}}, Curve::Interpolation::Constant));
    auto& anim = wheel.gameObject().AddComponent<Animator>();
    anim.AddClip(clip);
    anim.Play("Spin");
    e.RunFrames(150, 1.0f / 60);  // 2.5 s: half a second into the second loop
    EXPECT_NEAR(wheel.transform().localEulerAngles().z, 90, 0.5f);
    EXPECT_NEAR(glow.GetComponent<Image>()->color.a, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(glow.transform().localScale().x, 1);
    // 2.5 s of a 2 s clip is 1.25: the whole part counts finished loops.
    EXPECT_NEAR(anim.normalizedTime(), 1.25f, 0.01f);
}
