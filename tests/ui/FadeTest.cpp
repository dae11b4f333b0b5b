/*
 * Checks how alpha fades advance and how group alpha reaches what is drawn. A fade is started on a
 * CanvasGroup or on a graphic such as Text or Image, then the engine is ticked by hand with fixed
 * steps, so elapsed time is exact and alpha can be compared with plain linear interpolation. The
 * time scale set on the engine decides how much of each step a fade sees unless it was asked to
 * ignore it. The last test reads the draw items produced by a layout update instead of running
 * frames.
 */
#include <gtest/gtest.h>

#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"
#include "UiTestScene.h"

using namespace ui;
using namespace uitest;

namespace {

struct FadeCase {
    const char* name;
    float timeScale;
    bool ignoreTimeScale;
    float duration;
    float alphaAfterHalfSecond;  // fading 1 -> 0.3 after 0.5 s of real time
};

}  // namespace

class GroupFade : public ::testing::TestWithParam<FadeCase> {};

TEST_P(GroupFade, FollowsTheClockItWasAskedFor) {
    const FadeCase& c = GetParam();
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& screen = MakeRect(e, "GameScreen1", canvas.transform(), {0, 0}, {}, {});
    auto& group = screen.gameObject().AddComponent<CanvasGroup>();
    e.time().SetTimeScale(c.timeScale);
    group.FadeAlpha(0.3f, c.duration, c.ignoreTimeScale);
    // Five steps of 0.1 are the half second of real time that alphaAfterHalfSecond refers to.
    for (int i = 0; i < 5; ++i) e.Tick(0.1f);
    EXPECT_NEAR(group.alpha, c.alphaAfterHalfSecond, 1e-4);
    // Another 20 s of real time is far past the end of every case; at half speed it is still 10 s
    // against a 1 s fade.
    for (int i = 0; i < 200; ++i) e.Tick(0.1f);
    EXPECT_FLOAT_EQ(group.alpha, 0.3f) << "ends exactly on the target";
    EXPECT_FALSE(group.fading());
}

// At half speed, 0.5 s real is 0.25 s of a 1 s fade: 1 - 0.7 * 0.25 = 0.825. The paused case
// reaches the same value in real time because its fade lasts 2 s. The names become test name
// suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Clocks, GroupFade,
                         ::testing::Values(FadeCase{"GameTime", 1, false, 1, 0.65f},
                                           FadeCase{"SlowMotionSlowsIt", 0.5f, false, 1, 0.825f},
                                           FadeCase{"RealTimeIgnoresSlowMotion", 0.5f, true, 1, 0.65f},
                                           FadeCase{"PausedGameStillFadesInRealTime", 0.0001f, true, 2, 0.825f},
                                           FadeCase{"ZeroDurationIsImmediate", 1, false, 0, 0.3f}),
                         [](const ::testing::TestParamInfo<FadeCase>& i) { return std::string(i.param.name); });

TEST(GraphicFade, OverlaySetAndFadedOverZeroSecondsIsOpaqueAtOnce) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& overlayRect = MakeRect(e, "Overlay", canvas.transform(), {0, 0}, {}, {});
    auto& overlay = overlayRect.gameObject().AddComponent<Image>();
    overlay.color = engine::Color::Black();
    // SetAlpha is a factor apart from color, whose own alpha stays 1, so the drawn alpha is 1 *
    // 0.01.
    overlay.SetAlpha(0.01f);
    EXPECT_FLOAT_EQ(overlay.DrawColor().a, 0.01f);
    overlay.CrossFadeAlpha(1, 0, false);
    EXPECT_FLOAT_EQ(overlay.GetAlpha(), 1.0f) << "no frame needed";
    EXPECT_EQ(overlay.color, engine::Color::Black()) << "fades leave the colour alone";
}

TEST(GraphicFade, BlinkingTextAndItsEdgeCases) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& r = MakeRect(e, "TapToStart", canvas.transform(), {0, 0}, {}, {});
    auto& text = r.gameObject().AddComponent<Text>("Tap to start");
    text.CrossFadeAlpha(0, 1, false);
    e.RunFrames(30, 1.0f / 60);
    EXPECT_NEAR(text.GetAlpha(), 0.5f, 1e-3);
    // A new fade starts from where the old one stood.
    text.CrossFadeAlpha(1, 0.5f, false);
    e.RunFrames(15, 1.0f / 60);
    EXPECT_NEAR(text.GetAlpha(), 0.75f, 1e-3);
    // Deactivating stops the fade where it is; fading an inactive object sets the value at once.
    r.gameObject().SetActive(false);
    e.RunFrames(60, 1.0f / 60);
    EXPECT_NEAR(text.GetAlpha(), 0.75f, 1e-3);
    text.CrossFadeAlpha(0.2f, 3, false);
    EXPECT_FLOAT_EQ(text.GetAlpha(), 0.2f);
    r.gameObject().SetActive(true);

    // Under the pause time scale the blink practically stops.
    e.time().SetTimeScale(0.0001f);
    text.CrossFadeAlpha(1, 1, false);
    // Two real seconds are only 0.0002 s of game time, moving alpha from 0.2 to about 0.20016,
    // inside the tolerance.
    e.RunFrames(120, 1.0f / 60);
    EXPECT_NEAR(text.GetAlpha(), 0.2f, 1e-3);
}

TEST(GraphicFade, GroupAlphaMultipliesDownTheTree) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& outer = MakeRect(e, "Outer", canvas.transform(), {0, 0}, {100, 100}, {100, 100});
    outer.gameObject().AddComponent<CanvasGroup>().alpha = 0.5f;
    Rect& inner = MakeRect(e, "Inner", outer.transform(), {0, 0}, {}, {50, 50});
    auto& innerGroup = inner.gameObject().AddComponent<CanvasGroup>();
    innerGroup.alpha = 0.4f;
    auto& img = inner.gameObject().AddComponent<Image>();
    img.color.a = 0.5f;
    UiSystem& ui = e.Service<UiSystem>();
    ui.UpdateLayout();
    ASSERT_EQ(ui.items().size(), 1u);
    // The item holds the product of the groups, 0.5 * 0.4 = 0.2. The image's own colour alpha of
    // 0.5 is not part of it, or this would be 0.1.
    EXPECT_NEAR(ui.items()[0].alpha, 0.2f, 1e-6);
    innerGroup.ignoreParentGroups = true;
    ui.UpdateLayout();
    EXPECT_NEAR(ui.items()[0].alpha, 0.4f, 1e-6);
}
