// The shell components: the music that survives scene loads once, Persistent, the blinking text,
// the turning picture, the panel animations and the loading screen with its store buttons.

#include <gtest/gtest.h>

#include "flow/LoadingScreen.h"
#include "flow/Shell.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Text.h"

using engine::GameObject;

namespace {

// Two scenes that each bring a music object, as the game's do.
void MusicScenes(engine::Engine& e) {
    // Both scenes get the same build step, and it runs on every load. Each load therefore creates
    // one more music object, which has to give way to the one already there.
    for (int index : {0, 1}) {
        engine::SceneDefinition def;
        def.steps.push_back([](engine::Engine& en) {
            GameObject& music = en.CreateGameObject("Music");
            music.AddComponent<flow::MusicDontDestroyOnLoad>();
            auto& source = music.AddComponent<audio::AudioSource>(audio::AudioClip::LoadNamed("music_menu"));
            source.loop = true;
            source.playOnAwake = true;
        });
        e.RegisterScene(index, def);
    }
}

}  // namespace

TEST(Music, ASecondMusicObjectGoesWithoutRestartingTheMusic) {
    engine::Engine e;
    MusicScenes(e);
    e.LoadScene(0);
    e.RunSeconds(1.0f);
    // The instance is static, so it can be read without searching the scene. The plain pointer
    // stays usable below only because this object survives the loads.
    flow::MusicDontDestroyOnLoad* first = flow::MusicDontDestroyOnLoad::instance.get();
    ASSERT_NE(first, nullptr);
    audio::AudioSource* source = first->GetComponent<audio::AudioSource>();
    ASSERT_TRUE(source->isPlaying());
    const float playedBefore = source->time();
    EXPECT_GT(playedBefore, 0.5f);
    // The loads go to the other scene and back again, so a copy is met both in a new scene and in
    // the one the music came from.
    for (int scene : {1, 0, 1}) {
        e.LoadScene(scene);
        e.RunFrames(3);
        EXPECT_EQ(e.FindObjectsOfType<flow::MusicDontDestroyOnLoad>(true).size(), 1u);
        // A count of one is not enough: the survivor must be the first object, since a newer one
        // would start its music from the beginning.
        EXPECT_EQ(flow::MusicDontDestroyOnLoad::instance.get(), first);
    }
    EXPECT_TRUE(source->isPlaying());
    EXPECT_GT(source->time(), playedBefore);  // played on, not from the start
}

TEST(Persistent, TheFirstObjectSurvivesAndNoLaterCopyEver) {
    // The flag is static and outlasts the engine, so it is cleared before the test and again at
    // its end. Left set, it would make the first object of a later test remove itself.
    flow::Persistent::m_created = false;
    engine::Engine e;
    engine::SceneDefinition def;
    def.steps.push_back([](engine::Engine& en) { en.CreateGameObject("Keeper").AddComponent<flow::Persistent>(); });
    e.RegisterScene(0, def);
    e.LoadScene(0);
    e.RunFrames(1);
    GameObject* first = e.Find("Keeper");
    ASSERT_NE(first, nullptr);
    // Loading the same scene again creates a second Keeper, which must be gone after one frame
    // while the first stays.
    e.LoadScene(0);
    e.RunFrames(1);
    EXPECT_EQ(e.Find("Keeper"), first);
    EXPECT_EQ(e.FindObjectsOfType<flow::Persistent>(true).size(), 1u);
    // Once it is gone, a new copy does not take its place.
    e.Destroy(first);
    e.RunFrames(1);
    e.LoadScene(0);
    e.RunFrames(1);
    // The flag remembers that an object was once made, not that one is still there, so even the
    // only copy removes itself.
    EXPECT_EQ(e.Find("Keeper"), nullptr);
    flow::Persistent::m_created = false;
}

TEST(TextFader, BlinksOnGameTimeAndAlmostStopsInPause) {
    for (const float scale : {1.0f, 0.0001f}) {
        SCOPED_TRACE(scale);
        engine::Engine e;
        e.time().SetTimeScale(scale);
        GameObject& o = e.CreateGameObject("Blink");
        auto& text = o.AddComponent<ui::Text>();
        // The duration is that of one fade, not of a full blink: the text is gone after 0.5 s,
        // back at 1 s and gone again at 1.5 s.
        o.AddComponent<flow::TextFader>()._Duration = 0.5f;
        e.RunSeconds(0.5f);
        if (scale == 1.0f) {
            EXPECT_NEAR(text.GetAlpha(), 0.0f, 0.05f);
            e.RunSeconds(0.5f);
            EXPECT_NEAR(text.GetAlpha(), 1.0f, 0.05f);
            e.RunSeconds(0.5f);
            EXPECT_NEAR(text.GetAlpha(), 0.0f, 0.05f);
        } else {
            // Half a second of real time is only 0.00005 s of game time at this scale, so the text
            // is still almost fully visible.
            EXPECT_GT(text.GetAlpha(), 0.99f);
        }
    }
}

TEST(RotateRect, TurnsThirtyDegreesASecondOfGameTime) {
    engine::Engine e;
    GameObject& o = e.CreateGameObject("Spinner");
    o.AddComponent<ui::Rect>();
    o.AddComponent<flow::RotateRect>();
    // Sixty frames of a sixtieth make one second, so 30 degrees. The next sixty run at half speed
    // and add 15, which gives 45.
    e.RunFrames(60, 1.0f / 60.0f);
    EXPECT_NEAR(o.transform().localEulerAngles().z, 30.0f, 1.0f);
    e.time().SetTimeScale(0.5f);
    e.RunFrames(60, 1.0f / 60.0f);
    EXPECT_NEAR(o.transform().localEulerAngles().z, 45.0f, 1.0f);
}

TEST(AnimatorHelper, ShowHideAndHideIfShown) {
    engine::Engine e;
    GameObject& panel = e.CreateGameObject("Panel");
    auto& animator = panel.AddComponent<ui::Animator>();
    // Both clips are short, so the hide is still playing when it is looked at after 0.2 seconds
    // and has ended half a second later.
    auto clip = [](const char* name) {
        auto c = std::make_shared<ui::AnimationClip>(name);
        c->Add("", ui::AnimatedProperty::ScaleX, ui::Curve::Line(0, 1, 0.5f, 0.5f));
        return c;
    };
    animator.AddClip(clip("Show"));
    animator.AddClip(clip("Hide"));
    auto& helper = panel.AddComponent<flow::AnimatorHelper>();
    e.RunFrames(1);
    // Nobody called Show: the panel plays it by itself when it comes up.
    EXPECT_TRUE(animator.IsInState("Show"));
    helper.HideIfShown();
    EXPECT_TRUE(animator.IsInState("Hide"));
    e.RunSeconds(0.2f);
    // The time within the state is kept because the state's name alone would not reveal a hide
    // that had started over from 0.
    const float into = animator.stateTime();
    helper.HideIfShown();  // already hiding: nothing happens
    EXPECT_TRUE(animator.IsInState("Hide"));
    EXPECT_FLOAT_EQ(animator.stateTime(), into);
    e.RunSeconds(0.5f);
    EXPECT_FALSE(panel.activeSelf());  // off once the hide has played
    // The finished hide switched the panel off, so it must be switched on before the helper is
    // used again.
    panel.SetActive(true);
    helper.Hide();
    // No frame runs between the two calls, so the later one must win and the panel must not stay
    // in its hide.
    helper.Show();
    EXPECT_TRUE(animator.IsInState("Show"));
}

TEST(LoadingScreen, CountsTheBackgroundLoadUpAndOpensTheStorePagesFromTheSettings) {
    EXPECT_EQ(flow::LoadingScreen::Caption(0), "LOADING\n0 %");
    // The percentage is rounded, not cut off: 45.6 becomes 46.
    EXPECT_EQ(flow::LoadingScreen::Caption(0.456f), "LOADING\n46 %");
    EXPECT_EQ(flow::LoadingScreen::Caption(1), "LOADING\n100 %");

    engine::Engine e;
    engine::SceneDefinition slow;
    // The steps do nothing. They only spread the load over several frames, so that the captions in
    // between can be read.
    for (int i = 0; i < 4; ++i) slow.steps.push_back([](engine::Engine&) {});
    e.RegisterScene(1, slow);
    GameObject& panel = e.CreateGameObject("LoadingPanel");
    // A handle: the panel goes with the scene it belongs to once the new one has loaded.
    const engine::Handle<flow::LoadingScreen> loader = &panel.AddComponent<flow::LoadingScreen>();
    loader->_LoadingLabel = &e.CreateGameObject("Label", &panel.transform()).AddComponent<ui::Text>();
    std::vector<std::string> captions;
    // Ends when the new scene is active, or after ten frames if the load gets stuck, which the
    // check below then reports.
    for (int frame = 0; frame < 10 && e.activeSceneIndex() != 1; ++frame) {
        e.RunFrames(1);
        if (loader && loader->_LoadingLabel) captions.push_back(loader->_LoadingLabel->text);
    }
    EXPECT_EQ(e.activeSceneIndex(), 1);
    // The second caption is read below, so the test must stop here if too few were gathered.
    ASSERT_GE(captions.size(), 3u);
    EXPECT_EQ(captions.front(), "LOADING\n0 %");
    EXPECT_NE(captions[1], captions.front());

    std::vector<std::string> opened;
    // While this object is in scope it takes the place of the real launcher, so no browser opens.
    // The lambda holds a reference to the list above, which therefore has to be declared first.
    services::ScopedUrlLauncher launcher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // The buttons are tried on a component without a label and without running a frame, so opening
    // a page must depend on neither.
    engine::Engine e2;
    auto& buttons = e2.CreateGameObject("Buttons").AddComponent<flow::LoadingScreen>();
    buttons.PelgoButton();
    buttons.AppStoreButton();
    buttons.GooglePlayButton();
    const services::Settings& s = services::Settings::Current();
    // The addresses are compared with the current settings rather than fixed texts, so changing a
    // store page doesn't break the test. The order is that of the three presses: studio page, App
    // Store, Google Play.
    EXPECT_EQ(opened, (std::vector<std::string>{s.studioStorePage, s.appStorePage, s.storePage}));
}
