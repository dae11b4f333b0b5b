// Rewarded videos end to end over the house video: what each finished video pays, in which order
// pending requests are paid in either scene, what a video closed early leaves, the retries of a
// failed load, a payout the store cannot write, and the manager's developer controls.

#include <sqlite3.h>

#include "ads/MaxManager.h"
#include "economy/GameKeys.h"
#include "flow/GameFixture.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/services/Analytics.h"
#include "platform/services/HouseVideo.h"
#include "platform/storage/Sqlite.h"
#include "storage/TempFolder.h"

using namespace gametest;
namespace keys = economy::keys;
using Names = std::vector<std::string>;

namespace {

// One second of video keeps the tests short but leaves room to make a second request, press a key
// or close the video while it plays.
services::HouseVideo::Config QuickVideos() {
    services::HouseVideo::Config c;
    c.lengthSeconds = 1;
    c.loadDelaySeconds = 0.1f;
    return c;
}

// Adds the advert manager (over quick house videos) to an engine.
ads::MaxManager& AddAdverts(engine::Engine& e, const services::HouseVideo::Config& config = QuickVideos()) {
    // The service is configured before the manager exists, so the manager's first load already
    // runs with these values.
    e.Service<services::HouseVideo>().Configure(config);
    GameObject& o = e.CreateGameObject("AdvertManager");
    return o.AddComponent<ads::MaxManager>();
}

// Waits for a video to be ready.
void WaitForVideo(engine::Engine& e, ads::MaxManager& ads) {
    // Gives up after 100 frames. The ASSERT below only leaves this helper, not the test that
    // called it, so a failure here is followed by further failures in the caller.
    for (int i = 0; i < 100 && !ads.rewardVideoAvailable(); ++i) e.RunFrames(1);
    ASSERT_TRUE(ads.rewardVideoAvailable());
}

// Shows a video unless the asking screen has just shown one, and waits it out (or closes it
// after `closeAfter` seconds).
void Watch(engine::Engine& e, ads::MaxManager& ads, float closeAfter = -1) {
    auto& video = e.Service<services::HouseVideo>();
    // Requests made through the game's own buttons can show a video at once, and asking for
    // another on top of it would be wrong here.
    if (!video.showing()) {
        WaitForVideo(e, ads);
        ads.ShowRewarded();
    }
    ASSERT_TRUE(video.showing());
    // While a video shows, game time stands still and the sound is off. The video must therefore
    // run on real time, or the waits below would not end it.
    EXPECT_FLOAT_EQ(e.time().timeScale(), 0);
    EXPECT_FLOAT_EQ(audio::AudioListener::volume(), 0);
    EXPECT_TRUE(ads.showingVideo());
    if (closeAfter >= 0) {
        e.RunSeconds(closeAfter);
        video.Close();
    }
    for (int i = 0; i < 200 && video.showing(); ++i) e.RunFrames(1);
    e.RunFrames(2);  // the notices come on the next frame
}

// Fixture with the advert manager added before the scene starts. The recorder exists before SetUp
// runs, so it would also catch events sent there. Tests that compare the full list of names rely
// on the start-up sending none, or clear the list first.
class Rewards : public GameScene {
protected:
    ads::MaxManager* ads = nullptr;
    services::Analytics::Recorder events;

    void SetUp() override {
        // The listener's volume is shared by the whole process, not held by the engine, so it is
        // set to full both before and after each test.
        audio::AudioListener::SetVolume(1);
        ads = &AddAdverts(e);
        StartScene();
        e.RunSeconds(0.5f);  // the level list is built and a video loaded
    }
    void TearDown() override {
        audio::AudioListener::SetVolume(1);
        GameScene::TearDown();
    }
};

}  // namespace

TEST_F(Rewards, PendingRequestsArePaidInPriorityOrderOneAVideo) {
    PlayerPrefs::SetInt(keys::TotalFuelBars, 4);
    const int cash0 = PlayerPrefs::GetInt(keys::TotalCash);
    fuel->WatchRewardVideo();  // shows at once
    ads->cashReward200 = true;  // asked for while the video plays: paid first

    // A finished video pays one request. Cash is looked at before fuel, so cash rises by 200, the
    // bars stay at 4 and the fuel request waits for the next video.
    Watch(e, *ads);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), cash0 + 200);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 4);
    EXPECT_FALSE(ads->cashReward200);
    EXPECT_TRUE(ads->fuelRewardVideo);
    // Nothing is showing now, so Watch loads and shows a second video, which pays the waiting fuel
    // bar: 4 becomes 5.
    Watch(e, *ads);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), cash0 + 200);
    EXPECT_EQ(events.names(), (Names{"WatchedRewardedVideo", "CashRewarded1", "WatchedRewardedVideo", "FuelRewarded1"}));
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
}

TEST_F(Rewards, DoublingPaysTheLevelCashAgainOnceAndOpensTheLevelList) {
    LoadAndRide(1);
    const int cash0 = PlayerPrefs::GetInt(keys::TotalCash);
    cash->TotalAmount(300);
    cash->WatchRewardVideo();
    // The button goes off when the video is asked for, not when it pays, so the same cash can't be
    // asked for twice.
    EXPECT_FALSE(cash->doubleCashButton->interactable);
    Watch(e, *ads);
    // TotalAmount paid 300 and the video pays the same 300 again, which makes 600 in all. The
    // label shows the doubled sum too.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), cash0 + 600);
    EXPECT_EQ(cash->amountEarnedText->text, "600 Coins");
    EXPECT_TRUE(Shown(manager->_LevelSelect));
    EXPECT_EQ(events.names(), (Names{"WatchedRewardedVideo", "DoubleCash1"}));
    // The button stays off until the next level load.
    EXPECT_FALSE(cash->doubleCashButton->interactable);
    LoadAndRide(1);
    EXPECT_TRUE(cash->doubleCashButton->interactable);
}

TEST_F(Rewards, AnUnlockOpensTheLevelOnlyWhenItsButtonIsOnScreen) {
    auto buttons = Buttons();
    ASSERT_GE(buttons.size(), 5u);
    ASSERT_TRUE(buttons[4]->LevelLocked);
    buttons[4]->UnlockLevel();
    Watch(e, *ads);
    EXPECT_FALSE(buttons[4]->LevelLocked);
    // Each unlocked level is stored with a comma in front of it, the form the level list reads
    // back.
    EXPECT_EQ(PlayerPrefs::GetString(keys::RewardLevel), ",5");
    EXPECT_EQ(ads->levelNumRew, 0);
    EXPECT_EQ(events.names(), (Names{"WatchedRewardedVideo", "UnlockLevel1"}));

    // The list is gone: the reward pays nothing, sends nothing and is not kept.
    buttons[6]->UnlockLevel();
    // The container is switched off after the request but before the payout, so the payout finds
    // no button on screen for level 7.
    buttonsContainer->SetActive(false);
    Watch(e, *ads);
    EXPECT_FALSE(ads->UnlockReward);
    EXPECT_EQ(PlayerPrefs::GetString(keys::RewardLevel), ",5");
    // The count is still that of the first unlock: a payout that finds no button doesn't even send
    // the event for a watched video.
    EXPECT_EQ(events.names().size(), 2u);
}

TEST_F(Rewards, WithoutARequestTheLevelRestartsAtItsCheckpointWithItsTime) {
    LoadAndRide(1);
    PlayerPrefs::SetString(keys::CheckPoint(1), "CheckPointB");
    PlayerPrefs::SetFloat(keys::CheckPointTime(1), 33.5f);
    manager->Crashed();
    // Long enough for the slow-motion crash sequence to reach its screen.
    e.RunSeconds(3);
    ASSERT_TRUE(Shown(manager->_CrashedScreen));
    // Drops the events of the crash, so the comparison at the end sees only what the video sent.
    events.Clear();
    manager->WatchRewardCheckPoint();
    Watch(e, *ads);
    e.RunSeconds(2.5f);
    ASSERT_TRUE(RideOnScreen());
    ASSERT_NE(Vehicle(), nullptr);
    // The wide tolerance allows for the vehicle having moved since it was put down at the
    // checkpoint.
    EXPECT_NEAR(Vehicle()->body->position().x, kCheckPointB.x, 3);
    EXPECT_GE(manager->_LevelTimer, 33.5f);
    // The stored 33.5 plus the 2.5 seconds run since the video gives 36 at most.
    EXPECT_LT(manager->_LevelTimer, 36);
    EXPECT_EQ(events.names(), (Names{"WatchedRewardedVideo", "LevelSkippedRewarded1"}));
}

TEST_F(Rewards, AVideoClosedEarlyPaysNothingAndGivesBackTimeAndSound) {
    LoadAndRide(1);
    // A volume other than 1 shows that the earlier level is given back, rather than the sound
    // simply being turned up to full.
    audio::AudioListener::SetVolume(0.6f);
    PlayerPrefs::SetInt(keys::TotalFuelBars, 2);
    fuel->WatchRewardVideo();
    const float timer = manager->_LevelTimer;
    ASSERT_TRUE(ads->showingVideo());
    // The keyboard does not reach the ride under the video.
    for (bool down : {true, false}) {
        e.input().BeginFrame();
        e.input().SetKey(input::Key::Escape, down);
        e.Tick(1.0f / 60);
    }
    EXPECT_FALSE(Shown(manager->_PausedScreen));
    // Closed after half of its one second, so the video does not count as watched.
    Watch(e, *ads, 0.5f);
    EXPECT_NEAR(manager->_LevelTimer, timer, 0.1f);  // the ride stood still while the video showed
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
    EXPECT_FLOAT_EQ(audio::AudioListener::volume(), 0.6f);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 2);
    // The request outlives the closed video, so the next one watched to its end can still pay it.
    EXPECT_TRUE(ads->fuelRewardVideo);
    EXPECT_TRUE(events.names().empty());
    // From the pause screen a video gives the pause back.
    manager->PausePressed();
    ASSERT_FLOAT_EQ(e.time().timeScale(), 0.0001f);
    // The scale from before the video comes back, here the pause value of 0.0001. Setting it to 1
    // would let the ride run behind the pause screen.
    Watch(e, *ads, 0.2f);
    EXPECT_FLOAT_EQ(e.time().timeScale(), 0.0001f);
}

TEST(MenuSceneRewards, AVideoWithoutAFuelRequestPaysTwoHundredCoins) {
    // There is no fixture here, so the test brings its own store. The engine lives in an inner
    // block and is gone before the store is detached at the end.
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    PlayerPrefs::Use(&store);
    engine::Log::SetStderrEnabled(false);
    {
        engine::Engine e;
        e.RegisterScene(0, engine::SceneDefinition{"main menu", {}});
        e.LoadScene(0);
        ads::MaxManager& ads = AddAdverts(e);
        GameObject& panel = e.CreateGameObject("FuelPanel");
        auto& fuel = panel.AddComponent<economy::FuelScript>();
        services::Analytics::Recorder events;
        e.RunFrames(1);
        PlayerPrefs::SetInt(keys::TotalCash, 10);
        PlayerPrefs::SetInt(keys::TotalFuelBars, 3);

        ads.cashRewardVideo = true;  // not looked at in the menu scene
        Watch(e, ads);
        // In the menu scene a video without a fuel request pays 200 coins by default: 10 becomes
        // 210.
        EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 210);
        EXPECT_TRUE(ads.cashRewardVideo);
        fuel.WatchRewardVideo();
        // Whether or not a video is already showing after this frame, Watch copes with both.
        e.RunFrames(1);
        Watch(e, ads);
        EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 4);
        EXPECT_FALSE(ads.fuelRewardVideo);
        EXPECT_EQ(events.names(),
                  (Names{"WatchedRewardedVideo", "CashRewarded1", "WatchedRewardedVideo", "FuelRewarded1"}));
    }
    engine::Log::SetStderrEnabled(true);
    PlayerPrefs::Use(nullptr);
}

TEST(AdvertLoading, FailedLoadsAreRetriedAfterGrowingWaitsOnRealTime) {
    engine::Log::SetStderrEnabled(false);
    engine::Engine e;
    auto config = QuickVideos();
    config.loadDelaySeconds = 0;
    // Eight failures and then a success make nine loads, with eight waits between them to measure.
    config.forcedLoadFailures = 8;
    ads::MaxManager& ads = AddAdverts(e, config);
    auto& video = e.Service<services::HouseVideo>();
    e.time().SetTimeScale(0);  // the retries do not wait on the game's clock
    std::vector<double> loads;
    // The cap is 300 seconds of real time in steps of 0.05. The expected waits add up to 254
    // seconds, so it leaves some room.
    for (int frame = 0; frame < 20 * 300 && !ads.rewardVideoAvailable(); ++frame) {
        const int before = video.loadsRequested();
        e.RunFrames(1, 0.05f);
        if (video.loadsRequested() != before) loads.push_back(e.time().unscaledTime());
    }
    ASSERT_EQ(loads.size(), 9u);
    // The wait doubles with each failure and stops growing at 64 seconds: the sixth failure gives
    // 64, and the seventh gives 64 again instead of 128.
    const double expected[] = {2, 4, 8, 16, 32, 64, 64, 64};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(loads[i + 1] - loads[i], expected[i], 0.2) << "wait " << i + 1;
    EXPECT_TRUE(ads.rewardVideoAvailable());
    // A load that works clears the count of failures, so a later failure starts again from the
    // shortest wait.
    EXPECT_EQ(ads.failedLoadsInARow(), 0);
    engine::Log::SetStderrEnabled(true);
}

TEST_F(Rewards, APayoutTheStoreCannotWriteIsLoggedAndNotCounted) {
    // A second connection can only lock a store that lives in a file. The folder is declared first
    // so that it outlives the store inside it.
    storage::test::TempFolder folder;
    storage::KeyValueStore fileStore(folder / "prefs.sqlite");
    PlayerPrefs::Use(&fileStore);
    PlayerPrefs::SetInt(keys::TotalCash, 100);
    engine::Log::Capture log;
    ads->cashReward200 = true;
    {
        // Another process holding the write lock makes every write fail.
        storage::sqlite::Connection blocker((folder / "prefs.sqlite").string(), SQLITE_OPEN_READWRITE);
        // BEGIN IMMEDIATE takes SQLite's write lock right away instead of at the first write, and
        // it is held through the whole video.
        blocker.Execute("BEGIN IMMEDIATE");
        Watch(e, *ads);
        blocker.Execute("ROLLBACK");
    }
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 100);
    // The request is used up although nothing was paid, so it has to be set again below for the
    // second try.
    EXPECT_FALSE(ads->cashReward200);
    EXPECT_TRUE(log.ContainsSubstring("could not be stored"));
    // No event goes out for the failed payout, not even the one for a watched video.
    EXPECT_TRUE(events.names().empty());
    ads->cashReward200 = true;
    Watch(e, *ads);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 300);
    // The count in the name is 1, so the failed payout was not counted: 100 plus a single 200
    // gives the 300 above.
    EXPECT_EQ(events.names(), (Names{"WatchedRewardedVideo", "CashRewarded1"}));
    // PlayerPrefs holds only a pointer, so it must go back to the fixture's store before the file
    // store leaves scope.
    PlayerPrefs::Use(&store);
}

TEST_F(Rewards, DeveloperControlsCountListAndPause) {
    ads->Working("Digger");
    ads->Working("Digger");
    ads->Working("Bulldozer");
    ads->Working("Crane");
    // Each name has its own count, so the second Digger gives 2 while Crane starts at 1. Bulldozer
    // sends nothing.
    EXPECT_EQ(events.names(), (Names{"DiggerClicked", "DiggerWorking1", "DiggerClicked", "DiggerWorking2", "CraneClicked",
                                     "CraneWorking1"}));
    ads::GettingPriority priority;
    EXPECT_EQ(priority.ReturnPriority(2), "PartnerNetwork");
    EXPECT_EQ(priority.ReturnPriority(7), "Nothing");

    ads->ShowMediationDashboard();
    auto& video = e.Service<services::HouseVideo>();
    EXPECT_TRUE(video.dashboardOpen());
    const auto state = video.DebugState();
    // The first entry is read below, which an empty list would not allow.
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(state[0], (std::pair<std::string, std::string>{"Provider", "House video"}));

    auto& music = e.CreateGameObject("Music").AddComponent<audio::AudioSource>(
        audio::AudioClip::FromSamples("tone", std::vector<std::int16_t>(44100, 1000), 1, 44100));
    // The clip is one second long; looping keeps it from ending by itself and passing for a stop.
    music.loop = true;
    music.Play();
    ads->StopMusic("Stop");
    EXPECT_FALSE(music.isPlaying());
    ads->StopMusic("Play");
    EXPECT_TRUE(music.isPlaying());
}
