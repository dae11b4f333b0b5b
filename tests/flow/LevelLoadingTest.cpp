// Start-up, level loading, the time format and the out-of-fuel gate.

#include "economy/GameKeys.h"
#include "flow/GameFixture.h"

using namespace gametest;
namespace keys = economy::keys;

TEST(TimeFormat, MinutesSecondsHundredths) {
    struct Case {
        float seconds;
        const char* text;
    };
    // The value is rounded to whole milliseconds, then cut to hundredths: 59.999 s is 59,999 ms
    // and shows 99, 61.005 s loses its 5 ms, while 0.9996 s becomes 1,000 ms and carries into the
    // seconds. A negative time counts as zero.
    const Case cases[] = {
        {0.0f, "00:00:00"},     {3725.5f, "02:05:50"},  // one hour, two minutes, 5.5 s: hours dropped
        {59.999f, "00:59:99"},  {61.005f, "01:01:00"},
        {0.994f, "00:00:99"},   {0.9996f, "00:01:00"},  // rounded to the millisecond first
        {754.25f, "12:34:25"},  {-3.0f, "00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(flow::MenuManager::FormatTime(c.seconds), c.text);
    }
}

// Only x and z count. The second pair is 3 and 4 apart on the ground, so 5; with the height
// difference of 9 it would be about 10. 10.6 goes to the nearest whole number, 11.
TEST(DistanceToFinish, IgnoresHeightAndRounds) {
    EXPECT_EQ(flow::MenuManager::DistanceToFinish({120, 0, 0}, {0, 50, 0}), 120);
    EXPECT_EQ(flow::MenuManager::DistanceToFinish({3, 7, 4}, {0, -2, 0}), 5);
    EXPECT_EQ(flow::MenuManager::DistanceToFinish({10.6f, 0, 0}, {0, 0, 0}), 11);
}

using ManagerStartUp = GameScene;

TEST_F(ManagerStartUp, FirstLaunchCreatesLevelMaxAndOpensTheList) {
    StartScene();
    EXPECT_TRUE(PlayerPrefs::HasKey(keys::levelMax));
    EXPECT_EQ(PlayerPrefs::GetInt(keys::levelMax), 1);
    EXPECT_TRUE(Shown(manager->_LevelSelect));
    // The fixture creates this screen and cashcoin shown, so opening the list has to hide them.
    EXPECT_FALSE(Shown(manager->_WinScreen));
    EXPECT_FALSE(Shown(manager->cashcoin));
    e.RunFrames(10);
    EXPECT_EQ(Buttons().size(), 14u);
}

TEST_F(ManagerStartUp, KeepsAStoredLevelMax) {
    // Stored before the scene starts, because the manager looks for the key in its first frames
    // and creates it with 1 only if it is absent.
    PlayerPrefs::SetInt(keys::levelMax, 7);
    StartScene();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::levelMax), 7);
}

TEST_F(ManagerStartUp, EditionPicksTitleVehicleAndSubtitle) {
    // BuildScene alone runs no frame, so the fields set below are in place when the manager
    // starts.
    BuildScene();
    manager->_GameName = flow::GameName::BrenkMotoTrials2;  // even: motorbike
    manager->bikes.clear();
    e.RunFrames(2);
    EXPECT_TRUE(Shown(manager->_BrenkTitle));
    EXPECT_FALSE(Shown(manager->_RavikTitle));
    // The shipped editions table: edition 2 has version 2 (badge shown) and its own subtitle.
    EXPECT_TRUE(Shown(manager->_TwoImage));
    ASSERT_EQ(manager->_SubTitles.size(), 20u);
    EXPECT_EQ(manager->_SubTitleText->text, manager->_SubTitles[2]);
}

TEST_F(ManagerStartUp, SelectedBikeReplacesTheEditionDefault) {
    PlayerPrefs::SetInt(keys::SelectedBike, 1);
    BuildScene();
    // Both fixture bikes are named TestBike, so a distinct name is needed to tell which was
    // picked. A bare object will do, as no level is loaded.
    manager->bikes[1] = engine::Template("Bike1", [](engine::Engine& en) -> GameObject& {
        return en.CreateGameObject("Bike1");
    });
    e.RunFrames(2);
    EXPECT_EQ(manager->bikeSelected, 1);
    EXPECT_EQ(manager->_MotorCyclePrefab.name(), "Bike1");
}

using LevelLoading = GameScene;

TEST_F(LevelLoading, PlacesLevelAndVehicleAndRevealsTheRide) {
    StartScene();
    engine::Log::Capture log;
    LoadAndRide(3);
    EXPECT_TRUE(RideOnScreen());
    EXPECT_EQ(manager->_LevelNumber, 3);
    ASSERT_NE(Vehicle(), nullptr);
    // The root has no rigid body of its own, only its children do, so this compares the place the
    // load chose.
    EXPECT_NEAR(Vehicle()->transform().position().x, kStart.x, 1e-4);
    EXPECT_NEAR(Vehicle()->transform().position().y, kStart.y, 1e-4);
    EXPECT_EQ(manager->_LevelLabel->text, "Level 3");
    EXPECT_FALSE(Shown(manager->_LoadScreen));
    EXPECT_FALSE(Shown(manager->_LevelSelect));
    EXPECT_FALSE(Shown(manager->_LogOutButton));
    ASSERT_TRUE(camera->_CameraSpline);
    EXPECT_EQ(camera->_CameraSpline->gameObject().name(), "CameraSpline");
    EXPECT_TRUE(manager->_FinishTransform);
    EXPECT_TRUE(manager->_PlayerTransform);
    // The loader's diagnostics, in order.
    std::vector<std::string> wanted = {"Level Not Locked2", "Level Not Locked3", "Deleting Checkpoints",
                                       "Level Number Select 3"};
    // Advances only when the next wanted line turns up: other lines may stand between, but a
    // missing or misplaced one leaves next short of the size.
    std::size_t next = 0;
    for (const auto& line : log.Lines())
        if (next < wanted.size() && line.text == wanted[next]) ++next;
    EXPECT_EQ(next, wanted.size());
    // The first ride screen has faded towards 0.3.
    e.RunSeconds(1.0f);
    auto* group = manager->_GameScreen1->GetComponent<ui::CanvasGroup>();
    EXPECT_GT(group->alpha, 0.3f);
    EXPECT_LT(group->alpha, 0.35f);
}

TEST_F(LevelLoading, TimerRunsOnlyWhileTheRideIsOnScreen) {
    StartScene();
    LoadAndRide(1);
    // The ride appears before LoadAndRide returns, so the timer is already above zero and only the
    // difference counts.
    const float before = manager->_LevelTimer;
    e.RunSeconds(1.0f);
    EXPECT_NEAR(manager->_LevelTimer - before, 1.0f, 0.05f);
    // Holds only if the label is written after the timer has advanced in the same frame.
    EXPECT_EQ(manager->_TimeLabel->text, flow::MenuManager::FormatTime(manager->_LevelTimer));
    EXPECT_EQ(manager->_DistanceLabel->text.back(), 'M');
    manager->PausePressed();
    const float paused = manager->_LevelTimer;
    e.RunSeconds(1.0f);
    EXPECT_EQ(manager->_LevelTimer, paused);
}

TEST_F(LevelLoading, ANewLoadReplacesTheVehicleAndTheLevel) {
    StartScene();
    LoadAndRide(1);
    // Handles turn false once their object is destroyed, where plain pointers would dangle.
    Handle<GameObject> firstVehicle = &Vehicle()->gameObject();
    Handle<GameObject> firstLevel = e.FindWithTag("Level");
    manager->PlayAgain();
    e.RunSeconds(2.2f);
    EXPECT_FALSE(firstVehicle);
    EXPECT_FALSE(firstLevel);
    ASSERT_NE(Vehicle(), nullptr);
    int roots = 0;
    for (GameObject* o : e.FindGameObjectsWithTag("Level"))
        if (!o->transform().parent()) ++roots;
    EXPECT_EQ(roots, 1);
}

TEST_F(LevelLoading, RestartingTheLevelOnScreenSkipsTheLoadingScreenAndItsWaits) {
    StartScene();
    LoadAndRide(2);
    Handle<GameObject> firstLevel = e.FindWithTag("Level");
    // Lets the timer grow first: without a reset it would read about 0.8 s or more after the ticks
    // below, above the 0.5 s limit.
    e.RunSeconds(0.5f);
    engine::Log::Capture log;
    manager->Restart();
    bool loadingShown = false;
    for (int i = 0; i < 18; ++i) {  // 0.3 s, against the 2 s of a load
        e.Tick(1.0f / 60);
        // Looked at after each tick, since a brief flash of the loading screen would be gone by
        // the end.
        loadingShown = loadingShown || Shown(manager->_LoadScreen);
    }
    EXPECT_TRUE(RideOnScreen());
    EXPECT_FALSE(loadingShown);
    EXPECT_FALSE(firstLevel);  // a fresh copy of the level, as a load places it
    ASSERT_NE(Vehicle(), nullptr);
    EXPECT_NEAR(Vehicle()->transform().position().x, kStart.x, 1e-3);
    EXPECT_LT(manager->_LevelTimer, 0.5f);
    int roots = 0;
    for (GameObject* o : e.FindGameObjectsWithTag("Level"))
        if (!o->transform().parent()) ++roots;
    EXPECT_EQ(roots, 1);
    // The same steps as a load, in the same order.
    std::vector<std::string> wanted = {"Deleting Checkpoints", "Level Number Select 2"};
    std::size_t next = 0;
    for (const auto& line : log.Lines())
        if (next < wanted.size() && line.text == wanted[next]) ++next;
    EXPECT_EQ(next, wanted.size());

    // Another level is a real load again.
    manager->LoadLevel(3);
    e.RunSeconds(0.5f);
    EXPECT_TRUE(Shown(manager->_LoadScreen));
    e.RunSeconds(1.8f);
    EXPECT_TRUE(RideOnScreen());
}

TEST_F(LevelLoading, ALoadDeletesOrKeepsTheStoredCheckpoint) {
    struct Case {
        const char* name;
        bool keep;        // DontDeleteCheckPoints before the load
        int loadLevel;    // the current level is 2
        bool nameKept;    // "CheckPoint2"
        bool timeKept;    // "CheckPointTime2"
    };
    // A plain load of the same level drops the name but keeps the time. Loading another level
    // drops both, and the keys concerned are those of the level being left, 2, not of the one
    // being loaded, 5.
    const Case cases[] = {
        {"same level, plain load", false, 2, false, true},
        {"same level, kept", true, 2, true, true},
        {"another level", false, 5, false, false},
    };
    StartScene();
    LoadAndRide(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->_LevelNumber = 2;
        PlayerPrefs::SetString(keys::CheckPoint(2), "CheckPointA");
        PlayerPrefs::SetFloat(keys::CheckPointTime(2), 9.5f);
        PlayerPrefs::SetString(keys::CheckPoint(7), "CheckPointB");  // another level's record stays
        if (c.keep) manager->DontDeleteCheckPoints();
        manager->LoadLevel(c.loadLevel);
        e.RunSeconds(2.2f);
        EXPECT_EQ(PlayerPrefs::HasKey(keys::CheckPoint(2)), c.nameKept);
        EXPECT_EQ(PlayerPrefs::HasKey(keys::CheckPointTime(2)), c.timeKept);
        EXPECT_TRUE(PlayerPrefs::HasKey(keys::CheckPoint(7)));
        // The load has used up the flag, so keeping does not carry over into the next case.
        EXPECT_FALSE(manager->deleteCheckPoints);
    }
}

TEST_F(LevelLoading, KeptCheckpointSpawnsTwoUnitsUpWithTheStoredTime) {
    StartScene();
    // Makes level 4 the current one without riding it, so the load below counts as a reload of the
    // same level.
    manager->_LevelNumber = 4;
    PlayerPrefs::SetString(keys::CheckPoint(4), "CheckPointB");
    PlayerPrefs::SetFloat(keys::CheckPointTime(4), 12.5f);
    manager->DontDeleteCheckPoints();
    manager->LoadLevel(4);
    // Just past the 2 s wait, so the timer has hardly moved on from the stored 12.5.
    e.RunSeconds(2.05f);
    ASSERT_TRUE(RideOnScreen());
    ASSERT_NE(Vehicle(), nullptr);
    const Vec3 placed = Vehicle()->transform().position();
    EXPECT_NEAR(placed.x, kCheckPointB.x, 1e-3);
    EXPECT_NEAR(placed.y, kCheckPointB.y + 2, 0.05);
    EXPECT_NEAR(manager->_LevelTimer, 12.5f, 0.1f);
    EXPECT_EQ(PlayerPrefs::GetString(keys::CurrentCheckpoint), "CheckPointB");
    GameObject* cp = e.Find("CheckPointB");
    ASSERT_NE(cp, nullptr);
    // With its box off, the gate cannot be triggered again by the vehicle placed on it.
    EXPECT_FALSE(cp->GetComponent<physics::BoxCollider>()->enabled());
    EXPECT_EQ(cp->GetComponent<flow::CheckPointController>()->_MessageSign->text(), kits::MessageSign::kActiveText);
}

TEST_F(LevelLoading, AStaleCheckpointNameFallsBackToTheStart) {
    StartScene();
    manager->_LevelNumber = 4;
    PlayerPrefs::SetString(keys::CheckPoint(4), "NoSuchGate");
    PlayerPrefs::SetFloat(keys::CheckPointTime(4), 30);
    PlayerPrefs::SetString(keys::CurrentCheckpoint, "Old");
    // Without this the load would delete the name itself and the fallback would not be tried.
    manager->DontDeleteCheckPoints();
    engine::Log::Capture log;
    manager->LoadLevel(4);
    e.RunSeconds(2.2f);
    ASSERT_NE(Vehicle(), nullptr);
    EXPECT_NEAR(Vehicle()->transform().position().x, kStart.x, 1e-3);
    EXPECT_LT(manager->_LevelTimer, 0.5f);
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CheckPoint(4)));
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CurrentCheckpoint));
    EXPECT_TRUE(log.ContainsSubstring("NoSuchGate"));
}

TEST_F(LevelLoading, WithoutFuelOnlyTheOutOfFuelPanelOpens) {
    StartScene();
    LoadAndRide(2);
    // Emptied only after the first ride has started, as a load without fuel is refused.
    PlayerPrefs::SetInt(keys::TotalFuelBars, 0);
    PlayerPrefs::SetString(keys::CheckPoint(2), "CheckPointA");
    Handle<GameObject> vehicle = &Vehicle()->gameObject();
    manager->LoadLevel(5);
    e.RunSeconds(2.5f);
    EXPECT_TRUE(fuel->activePanel->activeSelf());
    EXPECT_EQ(manager->_LevelNumber, 2);
    EXPECT_TRUE(vehicle);
    EXPECT_TRUE(RideOnScreen());
    // A load of another level deletes this key, so its survival shows that the fuel check comes
    // before the delete.
    EXPECT_TRUE(PlayerPrefs::HasKey(keys::CheckPoint(2)));
}

TEST_F(LevelLoading, AMissingLevelReturnsToTheList) {
    StartScene();
    // The fixture adds levels 1 to 14, so there is no template for 99.
    manager->LoadLevel(99);
    e.RunSeconds(2.5f);
    EXPECT_TRUE(Shown(manager->_LevelSelect));
    EXPECT_FALSE(Shown(manager->_LoadScreen));
    // No ride came before, so null shows that the failed load left no vehicle behind.
    EXPECT_EQ(Vehicle(), nullptr);
}
