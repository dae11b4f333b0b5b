// The pause, crash and win screens of the real game scene answer to the keyboard and a pad as they
// do to the mouse: a main action, retry, back, and a focus moved over every button. Notices of save
// problems show over them and take the keys that answer them.

#include <gtest/gtest.h>

#include <functional>

#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "flow/MenuManager.h"
#include "flow/Notices.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/services/LocalNotifications.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/ButtonNavigation.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "ride/BodyTrigger.h"
#include "scenes/NoticeBoard.h"
#include "scenes/Scenes.h"

using flow::MenuManager;
using input::Key;
using input::PadButton;

namespace {

class ScreenKeys : public ::testing::Test {
protected:
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    engine::Engine e;
    MenuManager* m = nullptr;

    void SetUp() override {
        flow::Notices::Clear();  // what earlier tests left
        storage::PlayerPrefs::Use(&store);
        services::LocalNotifications::UseInMemory();
        ride::BodyTrigger::finish = false;
        engine::Log::SetStderrEnabled(false);
        scenes::SetEdition(flow::kDefaultGameName);
        scenes::RegisterScenes(e);
        storage::PlayerPrefs::SetInt(economy::keys::NeverRepeat, 1);  // a finish goes straight to the win screen
        e.LoadScene(scenes::kGameScene);
        e.RunSeconds(0.3f);
        m = MenuManager::Instance.get();
        ASSERT_NE(m, nullptr);
        m->LoadLevel(1);
        e.RunSeconds(2.3f);
        ASSERT_TRUE(m->_GameScreen2->activeSelf());
    }
    void TearDown() override {
        flow::Notices::Clear();
        engine::Log::SetStderrEnabled(true);
        storage::PlayerPrefs::Use(nullptr);
    }
    // One frame with the control down, one with it up.
    void Tap(const std::function<void(input::Input&, bool)>& set) {
        e.input().BeginFrame();
        set(e.input(), true);
        e.Tick(1.0f / 60);
        e.input().BeginFrame();
        set(e.input(), false);
        e.Tick(1.0f / 60);
    }
    void Key_(Key k) {
        Tap([k](input::Input& in, bool down) { in.SetKey(k, down); });
    }
    void Pad(PadButton b) {
        Tap([b](input::Input& in, bool down) { in.SetPadButton(b, down); });
    }
    void CrashToScreen() {
        m->Crashed();
        for (int i = 0; i < 600 && !m->_CrashedSubScreen->activeSelf(); ++i) e.Tick(1.0f / 60);
        ASSERT_TRUE(m->_CrashedSubScreen->activeSelf());
    }
};

}  // namespace

TEST_F(ScreenKeys, PauseResumesWithConfirmBackOrThePadsStart) {
    for (const auto& resume : std::vector<std::function<void()>>{[&] { Key_(Key::Return); }, [&] { Key_(Key::Escape); },
                                                                 [&] { Pad(PadButton::East); }}) {
        Pad(PadButton::Start);
        ASSERT_TRUE(m->_PausedScreen->activeSelf());
        resume();
        EXPECT_FALSE(m->_PausedScreen->activeSelf());
        EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
    }
}

TEST_F(ScreenKeys, TheCrashScreenRetriesWithEnterOrRAndLeavesWithEscape) {
    for (Key retry : {Key::Return, Key::R, Key::Space}) {
        SCOPED_TRACE(std::string(input::KeyName(retry)));
        CrashToScreen();
        Key_(retry);
        EXPECT_FALSE(m->_CrashedScreen->activeSelf());
        e.RunSeconds(2.3f);  // the level loads again
        ASSERT_TRUE(m->_GameScreen2->activeSelf());
        EXPECT_FALSE(m->_Crashed);
    }
    CrashToScreen();
    Key_(Key::Escape);
    e.RunSeconds(0.3f);
    EXPECT_TRUE(m->_LevelSelect->activeSelf());
}

TEST_F(ScreenKeys, TheWinScreenGoesOnRetriesOrLeaves) {
    m->Finished();
    ASSERT_TRUE(m->_WinScreen->activeSelf());
    Pad(PadButton::South);  // NEXT LEVEL
    e.RunSeconds(2.3f);
    EXPECT_EQ(m->_LevelNumber, 2);
    EXPECT_TRUE(m->_GameScreen2->activeSelf());

    m->Finished();
    Key_(Key::R);  // REPLAY
    e.RunSeconds(2.3f);
    EXPECT_EQ(m->_LevelNumber, 2);
    EXPECT_TRUE(m->_GameScreen2->activeSelf());

    m->Finished();
    Key_(Key::Escape);  // LEVELS
    e.RunSeconds(0.3f);
    EXPECT_TRUE(m->_LevelSelect->activeSelf());
}

TEST_F(ScreenKeys, TheFocusReachesEveryButtonAndConfirmClicksIt) {
    m->Finished();
    auto* nav = m->_WinScreen->GetComponent<ui::ButtonNavigation>();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->focused(), nullptr);  // nothing focused until the player moves the focus
    std::vector<std::string> reached;
    for (int i = 0; i < 8; ++i) {
        Key_(Key::Tab);
        ASSERT_NE(nav->focused(), nullptr);
        EXPECT_TRUE(nav->focused()->focused);
        EXPECT_EQ(nav->focused()->currentState(), ui::Button::State::Highlighted);
        reached.push_back(nav->focused()->gameObject().name());
    }
    for (const char* name : {"NextButton", "PlayAgainButton", "LevelsButton"})
        EXPECT_NE(std::find(reached.begin(), reached.end(), name), reached.end()) << name;

    // Up from the first wraps to the last; confirm clicks what is focused, not the main action.
    while (nav->focused()->gameObject().name() != "LevelsButton") Key_(Key::UpArrow);
    ui::Button* levels = nav->focused();
    EXPECT_FLOAT_EQ(levels->transform().localScale().x, ui::ButtonNavigation::kFocusScale);
    Key_(Key::Return);
    e.RunSeconds(0.3f);
    EXPECT_TRUE(m->_LevelSelect->activeSelf());
    EXPECT_EQ(m->_LevelNumber, 1);
    EXPECT_EQ(nav->focused(), nullptr);  // leaving the screen clears the focus
    EXPECT_FLOAT_EQ(levels->transform().localScale().x, 1);
}

TEST_F(ScreenKeys, NoticesShowOneAtATimeOverTheRideAndTheirKeysDoNothingElse) {
    scenes::NoticeBoard* board = scenes::NoticeBoard::instance.get();
    ASSERT_NE(board, nullptr);
    EXPECT_FALSE(board->showing());
    flow::Notices::Post("Progress could not be saved", "disk full");
    flow::Notices::Post("Progress could not be saved", "disk full");  // told once
    flow::Notices::Post("Level 3 could not be loaded", "broken");
    EXPECT_EQ(flow::Notices::Waiting(), 2u);
    e.RunFrames(2);
    ASSERT_TRUE(board->showing());
    auto* title = e.Find("NoticeBoard/Notice/Card/Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetComponent<ui::Text>()->text, "Progress could not be saved");

    // Escape answers the notice: the ride is not paused by it.
    Key_(Key::Escape);
    EXPECT_FALSE(m->_PausedScreen->activeSelf());
    e.RunFrames(2);
    ASSERT_TRUE(board->showing());
    EXPECT_EQ(title->GetComponent<ui::Text>()->text, "Level 3 could not be loaded");
    // Its OK button answers it too; then the board goes and the keys are the game's again.
    auto* ok = e.Find("NoticeBoard/Notice/Card/OkButton");
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(ok->GetComponent<ui::Button>()->Click());
    e.RunFrames(2);
    EXPECT_FALSE(board->showing());
    EXPECT_EQ(flow::Notices::Waiting(), 0u);
    Key_(Key::Escape);
    EXPECT_TRUE(m->_PausedScreen->activeSelf());
}

// A notice over a ride holds it still, as the pause screen does, until the last one is
// dismissed; over the pause screen, dismissing it leaves the game paused.
TEST_F(ScreenKeys, NoticesHoldTheRideAndItsTimerStillUntilDismissed) {
    ASSERT_TRUE(m->_PlayerTransform);
    engine::Transform& vehicle = m->_PlayerTransform->transform();  // the chassis
    e.input().SetKey(Key::UpArrow, true);  // the throttle stays held throughout
    e.RunSeconds(0.5f);
    flow::Notices::Post("Progress could not be saved", "disk full");
    flow::Notices::Post("Your save was damaged", "moved aside");
    e.RunFrames(2);
    ASSERT_TRUE(scenes::NoticeBoard::instance->showing());
    const float timer = m->_LevelTimer;
    const engine::Vec3 at = vehicle.position();
    e.RunSeconds(2);
    EXPECT_FLOAT_EQ(m->_LevelTimer, timer);
    EXPECT_LT(engine::Distance(vehicle.position(), at), 1e-4f);
    // No play between two notices.
    Key_(Key::Return);
    e.RunFrames(1);
    EXPECT_FLOAT_EQ(m->_LevelTimer, timer);
    e.RunFrames(2);
    ASSERT_TRUE(scenes::NoticeBoard::instance->showing());
    Key_(Key::Return);
    e.RunSeconds(1);
    EXPECT_FALSE(scenes::NoticeBoard::instance->showing());
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
    EXPECT_NEAR(m->_LevelTimer, timer + 1, 0.1f);
    EXPECT_GT(engine::Distance(vehicle.position(), at), 0.1f);
    e.input().SetKey(Key::UpArrow, false);

    Key_(Key::Escape);
    ASSERT_TRUE(m->_PausedScreen->activeSelf());
    const float paused = e.time().timeScale();
    flow::Notices::Post("Progress could not be saved", "disk full");
    e.RunFrames(2);
    EXPECT_FLOAT_EQ(e.time().timeScale(), 0);
    Key_(Key::Escape);  // answers the notice, not the pause screen
    e.RunFrames(2);
    EXPECT_TRUE(m->_PausedScreen->activeSelf());
    EXPECT_FLOAT_EQ(e.time().timeScale(), paused);
}

TEST_F(ScreenKeys, OnScreenControlsLightWhileHeldAndTheRestartRingFillsOverTheHold) {
    engine::GameObject* throttle = e.Find("Canvas/GameScreen1/ThrottleButton");
    ASSERT_NE(throttle, nullptr);
    engine::Transform* litAt = throttle->transform().Find("Lit");  // inactive until held
    ASSERT_NE(litAt, nullptr);
    engine::GameObject* lit = &litAt->gameObject();
    EXPECT_FALSE(lit->activeSelf());
    e.input().BeginFrame();
    e.input().SetPadAxis(input::PadAxis::RightTrigger, 1);  // a pad holds the throttle
    e.Tick(1.0f / 60);
    EXPECT_TRUE(lit->activeSelf());
    e.input().BeginFrame();
    e.input().SetPadAxis(input::PadAxis::RightTrigger, 0);
    e.Tick(1.0f / 60);
    EXPECT_FALSE(lit->activeSelf());

    // The hint says what the button does, on a backdrop that keeps it readable over the sky.
    auto* hint = e.Find("Canvas/GameScreen2/RestartHint/Text");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->GetComponent<ui::Text>()->text, "R / tap: restart   hold: new course");
    EXPECT_NE(e.Find("Canvas/GameScreen2/RestartHint")->GetComponent<ui::Image>(), nullptr);

    // Holding the restart button fills its ring; at half a second it is half full.
    auto& ui = e.Service<ui::UiSystem>();
    engine::GameObject* restart = e.Find("Canvas/GameScreen2/RestartButton");
    ASSERT_NE(restart, nullptr);
    auto* ring = e.Find("Canvas/GameScreen2/RestartButton/HoldRing")->GetComponent<ui::Image>();
    EXPECT_FLOAT_EQ(ring->fillAmount, 0);
    ASSERT_TRUE(ui.Press(*restart, 0));
    e.RunSeconds(0.5f);
    EXPECT_NEAR(ring->fillAmount, 0.5f, 0.05f);
    ui.Release(0);
    e.RunFrames(2);
    EXPECT_FLOAT_EQ(ring->fillAmount, 0);
}

TEST_F(ScreenKeys, BackClosesThePanelsOverTheLevelList) {
    m->LoadLevelSelect();
    e.RunSeconds(0.5f);
    const struct {
        const char* name;
        void (MenuManager::*open)();
        MenuManager::ObjectRef panel;
    } cases[] = {
        {"credits", &MenuManager::CreditsButton, m->_CreditsPanel},
        {"store", &MenuManager::ActivateStoreNow, m->StoreObject},
        {"wheel", &MenuManager::WheelOfFortuneActivate, m->wheelObject},
    };
    // Called through a named manager: GCC's sanitizers misread a member-pointer call through the
    // fixture's pointer inside this loop.
    MenuManager& manager = *m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (manager.*c.open)();
        e.RunSeconds(0.5f);
        ASSERT_TRUE(c.panel && c.panel->activeInHierarchy());
        Key_(Key::Escape);
        e.RunSeconds(1);
        EXPECT_FALSE(c.panel->activeInHierarchy());
        EXPECT_FALSE(m->_PausedScreen->activeSelf());
    }

    // Panels over panels: back closes the top one alone. The lacking-coins panel over the wheel,
    // then the wheel; the fuel station (opened from the gauge) over the store, then the store.
    auto* fuel = economy::FuelScript::instance.get();
    ASSERT_NE(fuel, nullptr);
    const struct {
        const char* name;
        std::function<void()> open;
        MenuManager::ObjectRef top, under;
    } stacks[] = {
        {"lacking coins over the wheel", [&] {
             manager.WheelOfFortuneActivate();
             e.RunSeconds(0.5f);
             manager.lackingCoinsPanel->SetActive(true);
         }, m->lackingCoinsPanel, m->wheelObject},
        {"fuel station over the store", [&] {
             manager.ActivateStoreNow();
             e.RunSeconds(0.5f);
             ASSERT_TRUE(e.Service<ui::UiSystem>().Click(*fuel->fuelBar));
         }, fuel->fuelPanel, m->StoreObject},
    };
    for (const auto& c : stacks) {
        SCOPED_TRACE(c.name);
        c.open();
        e.RunSeconds(0.5f);
        ASSERT_TRUE(c.top->activeInHierarchy());
        ASSERT_TRUE(c.under->activeInHierarchy());
        Key_(Key::Escape);
        e.RunSeconds(1);
        EXPECT_FALSE(c.top->activeInHierarchy());
        EXPECT_TRUE(c.under->activeInHierarchy());
        Pad(PadButton::East);
        e.RunSeconds(1);
        EXPECT_FALSE(c.under->activeInHierarchy());
        EXPECT_FALSE(m->_PausedScreen->activeSelf());
    }
}
