// Crash, finish, pause, restart and next level.

#include "economy/GameKeys.h"
#include "flow/GameFixture.h"
#include "platform/services/Analytics.h"

using namespace gametest;
namespace keys = economy::keys;

namespace {

// Fixture for what can happen to a ride. Every test begins with the scene started and the rate
// prompt switched off; a test that wants other stored values writes them itself before the call
// that reads them.
class Outcomes : public GameScene {
protected:
    void SetUp() override {
        StartScene();
        // The rate prompt was answered for good, so a finish goes straight to the win screen.
        PlayerPrefs::SetInt(keys::NeverRepeat, 1);
    }
    // Runs frames until the crash sequence has shown the crash screen.
    void RunCrashToScreen() {
        // The cap of 600 frames, ten seconds of real time, keeps a sequence that gets stuck from
        // hanging the run. The helper checks nothing itself, so callers have to test for the
        // screen afterwards.
        for (int i = 0; i < 600 && !Shown(manager->_CrashedSubScreen); ++i) e.Tick(1.0f / 60);
    }
};

}  // namespace

TEST_F(Outcomes, CrashSlowsDownToTheCrashScreenOnce) {
    LoadAndRide(5);
    // The record is stored for the level being ridden, so the crash screen is expected to offer
    // the restart at the checkpoint.
    PlayerPrefs::SetString(keys::CheckPoint(5), "CheckPointA");
    services::Analytics::Recorder events;
    manager->Crashed();
    manager->Crashed();  // a second report in the same ride
    EXPECT_TRUE(manager->_Crashed);
    EXPECT_FALSE(Shown(manager->_GameScreen2));
    EXPECT_TRUE(shake->Shaking);
    // No frame has run yet, so the slow-down must take its first step inside Crashed itself.
    EXPECT_LE(e.time().timeScale(), 0.8f);
    RunCrashToScreen();
    EXPECT_TRUE(Shown(manager->_CrashedScreen));
    EXPECT_TRUE(Shown(manager->_CrashedSubScreen));
    EXPECT_TRUE(Shown(manager->restartCheckPointButton));
    EXPECT_TRUE(fuel->fuelBar->activeSelf());
    // The two bounds together pin the final scale to just under or at 0.3, so a slow-down that
    // runs on past its end would fail.
    EXPECT_LE(e.time().timeScale(), 0.3f);
    EXPECT_GT(e.time().timeScale(), 0.28f);
    // The death count, the stored counter and the single pair of events all show that the second
    // report was dropped.
    EXPECT_EQ(manager->_DeathCount, 1);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::CrashedLevelTimes(5)), 1);
    // The event name joins the level and its count without a divider: level 5 and first crash give
    // "51".
    EXPECT_EQ(events.names(), (std::vector<std::string>{"Crashed", "Crashed Level 51"}));
    // The scale stays down until something sets it back.
    e.RunSeconds(1);
    EXPECT_LE(e.time().timeScale(), 0.3f);
}

TEST_F(Outcomes, CrashWhilePausedIsIgnored) {
    LoadAndRide(1);
    manager->PausePressed();
    manager->Crashed();
    EXPECT_FALSE(manager->_Crashed);
    // The scale is still the pause value, so the crash did not start its slow motion either.
    EXPECT_FLOAT_EQ(e.time().timeScale(), 0.0001f);
}

TEST_F(Outcomes, PauseTogglesAndResumesDuringSlowMotion) {
    LoadAndRide(1);
    manager->PausePressed();
    EXPECT_TRUE(Shown(manager->_PausedScreen));
    EXPECT_FALSE(Shown(manager->_GameScreen1));
    EXPECT_FALSE(Shown(manager->pauseCheckPoint));
    EXPECT_FALSE(fuel->fuelBar->activeSelf());
    // Pause uses a tiny scale rather than 0, which is the value a showing video sets.
    EXPECT_FLOAT_EQ(e.time().timeScale(), 0.0001f);
    manager->PausePressed();
    EXPECT_FALSE(Shown(manager->_PausedScreen));
    EXPECT_TRUE(Shown(manager->_GameScreen1));
    EXPECT_TRUE(Shown(manager->_GameScreen2));
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);

    manager->Crashed();
    e.RunFrames(3);
    // The next press only tests the slow-motion case if the scale has dropped below 1 by now, so
    // the test stops here otherwise.
    ASSERT_LT(e.time().timeScale(), 1.0f);
    manager->PausePressed();  // resumes instead of pausing
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
    EXPECT_TRUE(Shown(manager->_GameScreen2));
    EXPECT_FALSE(Shown(manager->_PausedScreen));
}

TEST_F(Outcomes, EscapeOnThePauseScreenResumes) {
    LoadAndRide(1);
    auto press = [&](input::Key k) {
        // A new input frame is begun before each key change, so press and release fall into
        // separate frames and the second Escape counts as a fresh press.
        e.input().BeginFrame();
        e.input().SetKey(k, true);
        e.Tick(1.0f / 60);
        e.input().BeginFrame();
        e.input().SetKey(k, false);
        e.Tick(1.0f / 60);
    };
    press(input::Key::Escape);
    EXPECT_TRUE(Shown(manager->_PausedScreen));
    press(input::Key::Escape);
    EXPECT_FALSE(Shown(manager->_PausedScreen));
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
}

TEST_F(Outcomes, FinishUnlocksStoresBestAndShowsTheWin) {
    LoadAndRide(1);
    // Timer and label are set as a pair, as a ride would leave them, because the checks below
    // cover both the stored number and the text on the win screen.
    manager->_LevelTimer = 42.5f;
    manager->_TimeLabel->text = flow::MenuManager::FormatTime(42.5f);
    services::Analytics::Recorder events;
    manager->Finished();
    EXPECT_TRUE(Shown(manager->_WinScreen));
    EXPECT_FALSE(Shown(manager->_GameScreen2));
    // Level 1 was the highest open level, so winning it opens level 2.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::levelMax), 2);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::Best(1)), 42.5f);
    EXPECT_EQ(manager->_WinLabel->text, "YOUR TIME: 00:42:50");
    // "Completed Level 11" is level 1 followed by the count 1, not level 11.
    EXPECT_EQ(events.names(), (std::vector<std::string>{"Complete", "Completed Level 11"}));
}

TEST_F(Outcomes, BestTimeCases) {
    struct Case {
        const char* name;
        float previous;  // < 0: none stored
        float ride;
        float storedAfter;
        const char* label;
    };
    // The label shows the best from before this ride, even when the ride beats it. With 60 stored
    // and a ride of 50, 50 is saved but the label still reads 01:00:00, so the old value must be
    // read before it is overwritten.
    const Case cases[] = {
        {"first win", -1, 50, 50, "YOUR TIME: 00:50:00"},
        {"slower win", 40, 50, 40, "YOUR TIME: 00:50:00\nBEST Time: 00:40:00"},
        {"faster win shows the old best", 60, 50, 50, "YOUR TIME: 00:50:00\nBEST Time: 01:00:00"},
    };
    // One load serves all the cases: unlike Crashed, Finished does its work again on each call in
    // the same ride.
    LoadAndRide(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the best time of the case before would remain, and a case with no previous
        // time depends on the key being absent.
        PlayerPrefs::DeleteKey(keys::Best(3));
        if (c.previous >= 0) PlayerPrefs::SetFloat(keys::Best(3), c.previous);
        manager->_LevelTimer = c.ride;
        manager->_TimeLabel->text = flow::MenuManager::FormatTime(c.ride);
        manager->Finished();
        EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::Best(3)), c.storedAfter);
        EXPECT_EQ(manager->_WinLabel->text, c.label);
    }
}

TEST_F(Outcomes, WinningALowerLevelKeepsLevelMax) {
    // Winning level 4 would open level 5, and writing that over 9 would lock levels the player
    // already has.
    PlayerPrefs::SetInt(keys::levelMax, 9);
    LoadAndRide(4);
    manager->Finished();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::levelMax), 9);
}

TEST_F(Outcomes, CountersOfLevelOneNeverTouchLevelEleven) {
    LoadAndRide(1);
    manager->Finished();
    manager->Finished();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::CompletedLevelTimes(1)), 2);
    // HasKey is asked rather than the value, since a missing counter and a counter of 0 could read
    // the same.
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CompletedLevelTimes(11)));
    manager->Crashed();
    RunCrashToScreen();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::CrashedLevelTimes(1)), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CrashedLevelTimes(11)));
}

TEST_F(Outcomes, FinishDeletesTheCheckpointRecord) {
    LoadAndRide(2);
    PlayerPrefs::SetString(keys::CheckPoint(2), "CheckPointA");
    PlayerPrefs::SetFloat(keys::CheckPointTime(2), 3);
    manager->Finished();
    // Name and time have to go together, or a later ride of the level could pick up half a record.
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CheckPoint(2)));
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CheckPointTime(2)));
}

TEST_F(Outcomes, NextLevelAfterTheLastOpensTheListBehindTheOverlay) {
    // With 14 as the highest open level, this finish stores 15, one more than there are levels.
    // The level number itself must stay at 14.
    PlayerPrefs::SetInt(keys::levelMax, 14);
    LoadAndRide(14);
    manager->Finished();
    manager->LoadNextLevelButtonPress();
    e.RunFrames(20);
    EXPECT_EQ(manager->_LevelNumber, 14);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::levelMax), 15);
    EXPECT_TRUE(Shown(manager->_LevelSelect));
    EXPECT_FALSE(Shown(manager->_WinScreen));
    // Stops the test before the overlay is dereferenced below.
    ASSERT_TRUE(manager->_Overlay);
    EXPECT_TRUE(manager->_Overlay->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(manager->_Overlay->GetAlpha(), 1);
}

TEST_F(Outcomes, NextLevelLoadsTheFollowingLevel) {
    LoadAndRide(6);
    manager->Finished();
    manager->LoadNextLevelButtonPress();
    // The win screen goes at once, while the next ride needs the two seconds that follow to load.
    EXPECT_FALSE(Shown(manager->_WinScreen));
    e.RunSeconds(2.2f);
    EXPECT_EQ(manager->_LevelNumber, 7);
    EXPECT_TRUE(RideOnScreen());
}

TEST_F(Outcomes, NextLevelWithoutFuelKeepsTheScreens) {
    LoadAndRide(6);
    manager->Finished();
    // The bars are emptied only after the finish, so the ride itself could start and the shortage
    // is met by the next level alone.
    PlayerPrefs::SetInt(keys::TotalFuelBars, 0);
    manager->LoadNextLevel(true);
    // The number has already moved on to 7 when the fuel check stops the load. The win screen
    // stays up and the fuel panel opens over it.
    EXPECT_EQ(manager->_LevelNumber, 7);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::levelMax), 7);
    EXPECT_TRUE(Shown(manager->_WinScreen));
    EXPECT_TRUE(fuel->activePanel->activeSelf());
}

TEST_F(Outcomes, RestartRemovesTheVehicleAndReloads) {
    LoadAndRide(2);
    // The reload brings a new vehicle, so the handle is what tells the old one from its
    // replacement.
    Handle<GameObject> vehicle = &Vehicle()->gameObject();
    manager->Restart();
    e.RunFrames(1);
    EXPECT_FALSE(vehicle);
    e.RunSeconds(2.2f);
    EXPECT_TRUE(RideOnScreen());
    EXPECT_NE(Vehicle(), nullptr);
}

TEST_F(Outcomes, RewardedCheckpointRestartContinuesFromTheCheckpoint) {
    LoadAndRide(3);
    PlayerPrefs::SetString(keys::CheckPoint(3), "CheckPointA");
    PlayerPrefs::SetFloat(keys::CheckPointTime(3), 17.25f);
    manager->Crashed();
    RunCrashToScreen();
    // What the advert manager does when the checkpoint video pays out.
    manager->DontDeleteCheckPoints();
    // The call just before is what sets this apart from a plain restart, which begins at the start
    // of the course, so the two must keep this order.
    manager->Restart();
    RunUntilRiding();
    ASSERT_TRUE(RideOnScreen());
    EXPECT_FALSE(manager->_Crashed);
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
    EXPECT_NEAR(Vehicle()->transform().position().x, kCheckPointA.x, 1e-3);
    // The vehicle is put down 2 units above the checkpoint.
    EXPECT_NEAR(Vehicle()->transform().position().y, kCheckPointA.y + 2, 1e-3);
    // The clock goes on from the stored 17.25 seconds; the tolerance covers the few frames ridden
    // before this check.
    EXPECT_NEAR(manager->_LevelTimer, 17.25f, 0.2f);
}

TEST_F(Outcomes, PlainRestartAfterACheckpointStartsAtTheStart) {
    LoadAndRide(3);
    PlayerPrefs::SetString(keys::CheckPoint(3), "CheckPointA");
    // A timer well above 0 makes the reset visible: after the restart it must be below half a
    // second.
    manager->_LevelTimer = 20;
    manager->Restart();
    RunUntilRiding();
    EXPECT_NEAR(Vehicle()->transform().position().x, kStart.x, 1e-3);
    EXPECT_LT(manager->_LevelTimer, 0.5f);
}

TEST_F(Outcomes, HoldToRestartForgetsTheCheckpointAfterOneSecond) {
    LoadAndRide(2);
    PlayerPrefs::SetString(keys::CheckPoint(2), "CheckPointA");
    PlayerPrefs::SetFloat(keys::CheckPointTime(2), 5);
    // The hold fires after one second. At 0.5 s the record is still there, and at 1.1 s the
    // restart has happened while the button is still down.
    manager->RestartButtonStart();
    e.RunSeconds(0.5f);
    EXPECT_TRUE(PlayerPrefs::HasKey(keys::CheckPointTime(2)));
    e.RunSeconds(0.6f);
    EXPECT_FLOAT_EQ(manager->_RestartTimer, -1);
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CheckPointTime(2)));  // the course restarted
    manager->RestartButtonEnd();
    // The value -1 means that no hold is running. Letting go after the hold has fired must leave
    // it so.
    EXPECT_FLOAT_EQ(manager->_RestartTimer, -1);
    e.RunSeconds(2.2f);
    EXPECT_TRUE(RideOnScreen());
}

TEST_F(Outcomes, ShortRestartPressIsAPlainRestart) {
    LoadAndRide(2);
    PlayerPrefs::SetFloat(keys::CheckPointTime(2), 5);
    manager->RestartButtonStart();
    // At 0.3 seconds the hold is short of its one second, so it is the release that restarts the
    // level.
    e.RunSeconds(0.3f);
    manager->RestartButtonEnd();
    EXPECT_FLOAT_EQ(manager->_RestartTimer, -1);
    EXPECT_TRUE(PlayerPrefs::HasKey(keys::CheckPointTime(2)));  // a plain restart keeps the time key
}

TEST_F(Outcomes, RatePromptComesFirstUntilAnswered) {
    // Undoes what SetUp stored, so the prompt is due again.
    PlayerPrefs::SetInt(keys::NeverRepeat, 0);
    LoadAndRide(1);
    manager->Finished();
    EXPECT_TRUE(rate->RateUsPanel->activeSelf());
    EXPECT_FALSE(Shown(manager->_WinScreen));
    // While the prompt is up the finish is held back as a whole: the win is not recorded and
    // levelMax stays at 1 until the prompt is answered.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::levelMax), 1);

    rate->RemindLater();  // lets this finish through
    EXPECT_FALSE(rate->RateUsPanel->activeSelf());
    EXPECT_TRUE(Shown(manager->_WinScreen));
    EXPECT_EQ(PlayerPrefs::GetInt(keys::levelMax), 2);
    EXPECT_FALSE(rate->rateusBool);

    manager->Finished();  // the next finish prompts again
    EXPECT_TRUE(rate->RateUsPanel->activeSelf());
    // Unlike RemindLater, this answer is stored, so the finish after it goes by without a prompt.
    rate->NoThanks();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::NeverRepeat), 1);
    manager->Finished();
    EXPECT_FALSE(rate->RateUsPanel->activeSelf());
}

TEST_F(Outcomes, LoadMainMenuRemovesTheVehicle) {
    LoadAndRide(1);
    Handle<GameObject> vehicle = &Vehicle()->gameObject();
    // Leaving from the pause screen means that the menu must also clear that screen and set the
    // time scale back to 1.
    manager->PausePressed();
    manager->LoadMainMenu();
    e.RunFrames(1);
    EXPECT_FALSE(vehicle);
    EXPECT_TRUE(Shown(manager->_MainMenu));
    EXPECT_FALSE(Shown(manager->_PausedScreen));
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
}
