// The game in its real window (SDL's offscreen driver when there is no display): a player out of
// fuel presses the fuel video button, watches the house video to its end and has a bar.

#include <SDL.h>
#include <gtest/gtest.h>

#include "ads/MaxManager.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "flow/MenuManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/render/Window.h"
#include "platform/services/HouseVideo.h"
#include "platform/services/LocalNotifications.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "scenes/Scenes.h"
#include "support/GraphicsDriver.h"

using storage::PlayerPrefs;
namespace keys = economy::keys;

namespace {

// Plays the game in a real window and feeds it mouse clicks through SDL's event queue, so that a
// click takes the same road as a player's. SetUp lends the fixture's own store to the preferences
// and obtains the window; the test then seeds the preferences, configures the video and loads the
// scene, in that order. From there ClickOn and Frames advance everything, because game time moves
// only when a frame is ticked.
class VideoWindow : public ::testing::Test {
protected:
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    engine::Engine e;
    render::Window* window = nullptr;

    void SetUp() override {
        PlayerPrefs::Use(&store);
        services::LocalNotifications::UseInMemory();
        engine::Log::SetStderrEnabled(false);
        // A machine without a usable context skips the test instead of failing it. The skip leaves
        // SetUp at once with window still null, and the test body does not run, but TearDown still
        // does.
        try {
            window = &e.Service<render::Window>();
        } catch (const render::WindowError& err) {
            GTEST_SKIP() << "No OpenGL 3.3 context can be created on this machine: " << err.what();
        }
        testsupport::PinGraphicsDriver();
        window->SetSize(640, 360);
        // Frames are stepped at a fixed 1/60 s, so waiting for the display would only slow the
        // run.
        window->SetVSync(false);
    }
    void TearDown() override {
        engine::Log::SetStderrEnabled(true);
        // The preferences hold a pointer to a member of this fixture, so it is withdrawn before
        // the store is destroyed.
        PlayerPrefs::Use(nullptr);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            e.input().BeginFrame();
            // Events are pumped before the tick, so a queued click is handled in the same frame.
            window->PumpEvents();
            e.Tick(1.0f / 60.0f);
        }
    }

    // A left click where `path` is drawn, through SDL's event queue as a player's mouse would.
    void ClickOn(const std::string& path) {
        engine::GameObject* target = e.Find(path);
        ASSERT_NE(target, nullptr) << path;
        auto point = e.Service<ui::UiSystem>().ScreenPointOf(*target);
        ASSERT_TRUE(point) << path << " is not on screen";
        const Uint32 id = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        // Each event gets a frame of its own: the pointer arrives first, then the button goes
        // down, then up. One click therefore takes three frames.
        for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event ev{};
            ev.type = type;
            if (type == SDL_MOUSEMOTION) {
                ev.motion.windowID = id;
                ev.motion.x = static_cast<int>(point->x);
                ev.motion.y = static_cast<int>(point->y);
            } else {
                ev.button.windowID = id;
                ev.button.button = SDL_BUTTON_LEFT;
                ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                ev.button.clicks = 1;
                ev.button.x = static_cast<int>(point->x);
                ev.button.y = static_cast<int>(point->y);
            }
            // SDL returns 1 when the event is queued, 0 when a filter drops it and a negative
            // number on error.
            ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
            Frames(1);
        }
    }
};

}  // namespace

TEST_F(VideoWindow, TheFuelVideoButtonWithNoFuelPaysABarAfterTheVideo) {
    PlayerPrefs::SetInt(keys::OneTime10, 1);
    // With no bars stored before the level loads, the out-of-fuel panel comes up.
    PlayerPrefs::SetInt(keys::TotalFuelBars, 0);
    services::HouseVideo::Config quick;
    // About 0.2 s of loading and 2 s of video make some 132 frames, well within the 300 allowed
    // below.
    quick.lengthSeconds = 2;
    quick.loadDelaySeconds = 0.2f;
    e.Service<services::HouseVideo>().Configure(quick);
    scenes::RegisterScenes(e);
    e.LoadScene(scenes::kGameScene);
    Frames(30);
    flow::MenuManager* manager = flow::MenuManager::Instance.get();
    ASSERT_NE(manager, nullptr);
    manager->LoadLevel(1);
    Frames(2);
    auto* fuel = economy::FuelScript::instance.get();
    ASSERT_NE(fuel, nullptr);
    ASSERT_TRUE(fuel->activePanel->activeInHierarchy()) << "the out-of-fuel panel is not shown";

    ClickOn("FuelPanel/OutOfFuel/Card/WatchVideo");
    auto& video = e.Service<services::HouseVideo>();
    ASSERT_TRUE(video.showing());
    EXPECT_FLOAT_EQ(e.time().timeScale(), 0);
    Frames(2);
    // The video covers the game: the sky of its promotion fills the top of the frame, and a press
    // on the panel's close button lands on the video instead.
    const render::Image frame = window->CaptureFrame();
    ASSERT_FALSE(frame.empty());
    // In a 640 by 360 frame this is pixel (32, 90). Blue must exceed red by more than 60: a red of
    // 100 needs a blue of at least 161.
    const std::uint8_t* sky = frame.Pixel(frame.width / 20, frame.height / 4);
    EXPECT_GT(sky[2], sky[0] + 60) << "r " << int(sky[0]) << " b " << int(sky[2]);
    engine::GameObject* close = e.Find("FuelPanel/OutOfFuel/Card/Close");
    ASSERT_NE(close, nullptr);
    auto& ui = e.Service<ui::UiSystem>();
    engine::GameObject* hit = ui.Raycast(*ui.ScreenPointOf(*close));
    ASSERT_NE(hit, nullptr);
    // The ray may hit any child of the video's screen, so the root's name is compared.
    EXPECT_EQ(hit->transform().root().gameObject().name(), "HouseVideoScreen");
    // Starting the video pays nothing; the bar comes only after its end.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 0);

    // The bound turns a video that never closes into a failure instead of an endless loop.
    for (int i = 0; i < 300 && video.showing(); ++i) Frames(1);
    Frames(3);
    EXPECT_FALSE(video.showing());
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 1);
    EXPECT_EQ(fuel->percentageFuel->text, "10%");
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
    EXPECT_FALSE(e.Find("HouseVideoScreen/HouseVideo"));
}
