// The scene builders on a headless engine: the game scene with every screen the game manager
// drives, the level list it opens on, a level started from its button, the on-screen controls,
// the menu scene's way into the game, and the message signs' drawing layout.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ads/MaxManager.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "economy/MobileAndroidNotification.h"
#include "economy/RateUs.h"
#include "economy/WinCashAmount.h"
#include "flow/LevelButtonScript.h"
#include "flow/MenuManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/kits/MessageSign.h"
#include "platform/render/Camera.h"
#include "platform/services/HouseVideo.h"
#include "platform/services/LocalNotifications.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "ride/BodyTrigger.h"
#include "ride/CameraController.h"
#include "ride/Motorcycle_Controller.h"
#include "scenes/Scenes.h"
#include "track/MessageSignRenderer.h"

using engine::GameObject;
using flow::MenuManager;

namespace {

// The scenes are run on a real engine whose saved values live in memory, and the checks read back
// which objects are active, what labels say and what was saved. A fixture points the process-wide
// services at per-test stores and registers the scenes. A test then writes any saved values it
// needs, loads a scene, acts through clicks, presses, keys or direct calls on the manager, and
// lets frames pass before it looks. Saved values go in ahead of the scene load so that objects
// starting up find them. The broken-level test builds its own engine, because it must redirect the
// data folder first.
class SceneTest : public ::testing::Test {
protected:
    // Declared before the engine, so it is destroyed after it: members go in reverse order.
    // PlayerPrefs holds a plain pointer to this store, which the destructor body clears before
    // either member goes.
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    engine::Engine e;

    SceneTest() {
        storage::PlayerPrefs::Use(&store);
        services::LocalNotifications::UseInMemory();
        // A static flag outlives the engine, so a finish reached in one test would still be set
        // when the next one starts in the same process.
        ride::BodyTrigger::finish = false;
        // This silences stderr alone. Log::Capture still receives the lines, which the tests that
        // inspect the log depend on.
        engine::Log::SetStderrEnabled(false);
        // The edition is kept outside the engine, so each test sets it again rather than inherit
        // what an earlier one left. The title and subtitle checks depend on it.
        scenes::SetEdition(flow::kDefaultGameName);
        scenes::RegisterScenes(e);
    }
    ~SceneTest() override {
        engine::Log::SetStderrEnabled(true);
        storage::PlayerPrefs::Use(nullptr);
    }

    // Loads the game scene and gives it 0.3 s to start before handing out the manager. The check
    // is an EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns one.
    MenuManager& OpenGame() {
        e.LoadScene(scenes::kGameScene);
        e.RunSeconds(0.3f);
        MenuManager* m = MenuManager::Instance.get();
        EXPECT_NE(m, nullptr);
        return *m;
    }
    // Looks an object up by its slash-separated path from the root, and prints the path on
    // failure, so a renamed or moved object can be told from the message.
    GameObject& Named(const std::string& path) {
        GameObject* o = e.Find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    ui::UiSystem& Ui() { return e.Service<ui::UiSystem>(); }
    std::vector<flow::LevelButtonScript*> LevelButtons(MenuManager& m) {
        std::vector<flow::LevelButtonScript*> out;
        // Takes the direct children in their order in the container and skips those without the
        // script. Index 0 is therefore the card of level 1, index 1 that of level 2.
        for (engine::Transform* c : m._LevelButtonsContainer->transform().children())
            if (auto* b = c->gameObject().GetComponent<flow::LevelButtonScript>()) out.push_back(b);
        return out;
    }
};

}  // namespace

TEST_F(SceneTest, TheGameSceneSetsEveryScreenOfTheManager) {
    // Starts recording before the scene is loaded, so errors written while it is being built are
    // caught too.
    engine::Log::Capture log;
    MenuManager& m = OpenGame();
    // The level list writes its scroll position to the error log; nothing else may be an error.
    for (const auto& line : log.Lines()) {
        // Skips lines made up of digits and dots. "0.75" has no other character, so the search
        // gives npos and the line is passed over; "bad 0.75" stops at the "b" and is checked. A
        // minus sign or an exponent would also make a line count.
        if (line.text.find_first_not_of("0123456789.") == std::string::npos) continue;
        EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
    }

    // The table holds pointers to the manager's own fields, paired with their names. A field added
    // to the manager is not covered until it gets a row here.
    const std::pair<const char*, const MenuManager::ObjectRef*> objects[] = {
        {"_LevelButtonsContainer", &m._LevelButtonsContainer}, {"_BrenkTitle", &m._BrenkTitle},
        {"_RavikTitle", &m._RavikTitle}, {"_MainMenu", &m._MainMenu}, {"_LevelSelect", &m._LevelSelect},
        {"_LoadScreen", &m._LoadScreen}, {"_PausedScreen", &m._PausedScreen}, {"_WinScreen", &m._WinScreen},
        {"_CrashedScreen", &m._CrashedScreen}, {"_GameScreen1", &m._GameScreen1}, {"_GameScreen2", &m._GameScreen2},
        {"_CrashedSubScreen", &m._CrashedSubScreen}, {"_SkipLevel", &m._SkipLevel}, {"_TwoImage", &m._TwoImage},
        {"_LoadingImage", &m._LoadingImage}, {"_LoginPanel", &m._LoginPanel}, {"_CreditsPanel", &m._CreditsPanel},
        {"_LogOutButton", &m._LogOutButton}, {"_HighScoresButton", &m._HighScoresButton}, {"_FBButton", &m._FBButton},
        {"_FBButton2", &m._FBButton2}, {"_PleaseWaitText", &m._PleaseWaitText}, {"_MarloButton", &m._MarloButton},
        {"_KovraButton", &m._KovraButton}, {"loadingPanel", &m.loadingPanel},
        {"restartCheckPointButton", &m.restartCheckPointButton}, {"wheelObject", &m.wheelObject},
        {"shopObject", &m.shopObject}, {"selectBike", &m.selectBike}, {"pauseCheckPoint", &m.pauseCheckPoint},
        {"loadingBG", &m.loadingBG}, {"StoreObject", &m.StoreObject}, {"cashcoin", &m.cashcoin},
        {"horizontalScrollbar", &m.horizontalScrollbar},
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run names every field left unset.
    for (const auto& [name, ref] : objects) EXPECT_TRUE(*ref) << name;
    const std::pair<const char*, const MenuManager::TextRef*> labels[] = {
        {"_SubTitleText", &m._SubTitleText}, {"_TimeLabel", &m._TimeLabel}, {"_DistanceLabel", &m._DistanceLabel},
        {"_LevelLabel", &m._LevelLabel}, {"_WinLabel", &m._WinLabel}, {"_SoundLabel", &m._SoundLabel},
        {"_CrashedLabel", &m._CrashedLabel}, {"_TapToStartLabel", &m._TapToStartLabel},
        {"_PauseInfoLabel", &m._PauseInfoLabel}, {"_UserText", &m._UserText}, {"_UserText2", &m._UserText2},
        {"_LoadingLabel", &m._LoadingLabel},
    };
    for (const auto& [name, ref] : labels) EXPECT_TRUE(*ref) << name;
    EXPECT_TRUE(m._Overlay);
    EXPECT_TRUE(m.scrollRect);
    EXPECT_TRUE(m._ScrollRect);
    EXPECT_TRUE(m._CameraShake);
    EXPECT_TRUE(m._SFXSource);
    EXPECT_TRUE(m._MusicAudioSource);
    for (const auto* clip : {&m._CrashedClip, &m._WinClip, &m._ButtonClip, &m._BoostClip, &m._CountDownClip})
        EXPECT_TRUE(*clip);
    EXPECT_TRUE(m._PlayButton);
    EXPECT_TRUE(m._LevelButtonPrefab);
    for (const auto* t : {&m._MotorCyclePrefab, &m._MotoPrefab, &m._RavikPrefab}) EXPECT_TRUE(*t);
    // The bike prefabs are indexed by the saved bike choice, so their number matters as well as
    // each being set.
    ASSERT_EQ(m.bikes.size(), 4u);
    for (const auto& bike : m.bikes) EXPECT_TRUE(bike);
    EXPECT_EQ(m._SubTitles.size(), 20u);
    ASSERT_TRUE(m._GameScreen1->GetComponent<ui::CanvasGroup>());

    // The screens' own components and the objects that outlive the scene.
    ASSERT_TRUE(economy::FuelScript::instance);
    const auto& fuel = *economy::FuelScript::instance;
    EXPECT_EQ(fuel.fuelBars.size(), 10u);
    // One condition for all the fields: a failure says that something is unset but not which, so
    // look through the list in turn.
    EXPECT_TRUE(fuel.FillBar && fuel.percentageFuel && fuel.textShow && fuel.fuelBar && fuel.activePanel &&
                fuel.fuelPanel && fuel.fuelAdding && fuel.rewardVideoFuel && fuel.shopAmount);
    ASSERT_TRUE(economy::WinCashAmount::instance);
    EXPECT_TRUE(economy::WinCashAmount::instance->amountEarnedText && economy::WinCashAmount::instance->doubleCashButton &&
                economy::WinCashAmount::instance->winCashObject);
    ASSERT_TRUE(economy::RateUs::instance);
    // The panel has to exist yet start hidden, as it would otherwise lie over the level list.
    EXPECT_FALSE(economy::RateUs::instance->RateUsPanel->activeSelf());
    EXPECT_TRUE(ads::MaxManager::_instance);
    EXPECT_TRUE(economy::MobileAndroidNotification::instance);
    GameObject* camera = e.FindWithTag("MainCamera");
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(camera->GetComponent<ride::CameraController>(), nullptr);
    EXPECT_EQ(render::Camera::main(e), camera->GetComponent<render::Camera>());

    // A quad-bike edition: its title, its quads in the garage.
    EXPECT_TRUE(m._RavikTitle->activeSelf());
    EXPECT_FALSE(m._BrenkTitle->activeSelf());
    // The subtitle is picked from the list by the edition's index, so the order of the twenty
    // entries must match the order that ToIndex gives.
    EXPECT_EQ(m._SubTitleText->text, m._SubTitles[flow::ToIndex(m._GameName)]);
}

TEST_F(SceneTest, OpensOnTheLevelListAndStartsALevelFromItsButton) {
    MenuManager& m = OpenGame();
    EXPECT_TRUE(m._LevelSelect->activeSelf());
    auto buttons = LevelButtons(m);
    ASSERT_EQ(buttons.size(), 14u);
    EXPECT_FALSE(buttons[0]->LevelLocked);
    EXPECT_EQ(buttons[0]->scoreText->text, "Play");
    EXPECT_FALSE(buttons[0]->rewardButton->activeSelf());
    EXPECT_TRUE(buttons[1]->LevelLocked);
    EXPECT_TRUE(buttons[1]->rewardButton->activeSelf());
    EXPECT_TRUE(buttons[0]->gameObject().CompareTag("LevelNum"));

    // A locked level's card does nothing; level 1's starts the ride.
    EXPECT_TRUE(Ui().Click(buttons[1]->gameObject()));
    // The click on the locked card returned true because it reached a button; that says nothing
    // about its effect. The frames give a wrongly started load time to show before the list is
    // checked.
    e.RunFrames(2);
    EXPECT_TRUE(m._LevelSelect->activeSelf());
    EXPECT_TRUE(Ui().Click(buttons[0]->gameObject()));
    // Long enough for the load screen to come and go and the ride to be set up. Checking sooner
    // could find the load screen still up.
    e.RunSeconds(3.5f);
    EXPECT_EQ(m._LevelNumber, 1);
    ASSERT_NE(e.FindWithTag("Level"), nullptr);
    ASSERT_TRUE(ride::Motorcycle_Controller::Instance);
    EXPECT_TRUE(m._GameScreen2->activeSelf());
    EXPECT_FALSE(m._LoadScreen->activeSelf());
    // The spline belongs to the level and the camera to the scene, so this shows that the two were
    // joined during loading.
    EXPECT_TRUE(ride::CameraController::Instance->_CameraSpline);
    EXPECT_EQ(m._LevelLabel->text, "Level 1");

    // The on-screen throttle holds the flag while pressed; lean back likewise.
    GameObject& throttle = Named("Canvas/GameScreen1/ThrottleButton");
    GameObject& lean = Named("Canvas/GameScreen1/LeanBackButton");
    // The second argument is the pointer's id. Ids 0 and 1 act as two fingers held down together,
    // and each is lifted by its own id, so one control must not cancel the other.
    ASSERT_TRUE(Ui().Press(throttle, 0));
    ASSERT_TRUE(Ui().Press(lean, 1));
    e.RunFrames(2);
    EXPECT_TRUE(ride::Motorcycle_Controller::Instance->accelerate);
    EXPECT_TRUE(ride::Motorcycle_Controller::Instance->left);
    Ui().Release(0);
    Ui().Release(1);
    e.RunFrames(2);
    EXPECT_FALSE(ride::Motorcycle_Controller::Instance->accelerate);
    EXPECT_FALSE(ride::Motorcycle_Controller::Instance->left);

    // Pause and resume from the screens.
    ASSERT_TRUE(Ui().Click(Named("Canvas/GameScreen2/PauseButton")));
    e.RunFrames(1);
    EXPECT_TRUE(m._PausedScreen->activeSelf());
    // Pausing slows time to a ten-thousandth instead of stopping it: one real second advances
    // scaled time by 0.0001 s. The resume button has to work at that scale, and must put it back
    // to 1.
    EXPECT_FLOAT_EQ(e.time().timeScale(), 0.0001f);
    ASSERT_TRUE(Ui().Click(Named("Canvas/PausedScreen/Card/ResumeButton")));
    e.RunFrames(1);
    EXPECT_FALSE(m._PausedScreen->activeSelf());
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);

    // Back to the list from the pause screen.
    ASSERT_TRUE(Ui().Click(Named("Canvas/GameScreen2/PauseButton")));
    e.RunFrames(1);
    ASSERT_TRUE(Ui().Click(Named("Canvas/PausedScreen/Card/LevelsButton")));
    e.RunSeconds(0.3f);
    EXPECT_TRUE(m._LevelSelect->activeSelf());
    EXPECT_FALSE(m._GameScreen2->activeSelf());
    // Leaving for the list must also remove the bike, not just hide the ride's screens; a leftover
    // would be found by its tag here.
    EXPECT_EQ(e.FindWithTag("Player"), nullptr);
}

TEST(BrokenContent, ABrokenLevelFileIsReportedAndTheGameGoesOn) {
    // A data folder like the real one, but with a Level1 that is not valid.
    namespace fs = std::filesystem;
    // Taken before the environment variable is changed, since the links below must point at the
    // original folder.
    const fs::path real = engine::DataDir();
    // The process id keeps test processes running at the same time from sharing, and deleting, one
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("ravik-broken-" + std::to_string(::getpid()));
    fs::create_directories(dir / "levels");
    // Everything but the levels is linked rather than copied. The links to the two JSON files work
    // through the same call because POSIX does not distinguish file links from directory links.
    for (const char* item : {"vehicles", "audio", "editions.json", "settings.json"})
        fs::create_directory_symlink(real / item, dir / item);
    // This parses as JSON but has no object tagged as the finish, so it fails in the level checks
    // rather than in the parser. The temporary stream closes at the end of the statement, so the
    // file is complete before it is loaded.
    std::ofstream(dir / "levels" / "Level1.json") << R"({"name": "Level1", "children": [{"name": "StartPosition"}]})";
    const char* previous = std::getenv("RAVIK_DATA_DIR");
    // Copied into a string because setenv may invalidate the pointer from getenv. Later the
    // pointer is just compared with null, to tell an unset variable from an empty one.
    const std::string restore = previous ? previous : "";
    ::setenv("RAVIK_DATA_DIR", dir.c_str(), 1);
    {
        // The inner block ends the engine and the store before the variable is restored and the
        // folder deleted.
        storage::KeyValueStore store = storage::KeyValueStore::InMemory();
        storage::PlayerPrefs::Use(&store);
        services::LocalNotifications::UseInMemory();
        engine::Log::SetStderrEnabled(false);
        engine::Engine e;
        scenes::RegisterScenes(e);
        e.LoadScene(scenes::kGameScene);
        e.RunSeconds(0.3f);
        // Recording begins after the scene is up, so the message found below comes from loading
        // the level.
        engine::Log::Capture log;
        MenuManager::Instance->LoadLevel(1);
        e.RunSeconds(3);
        EXPECT_TRUE(log.ContainsSubstring("levels/Level1.json: no object tagged \"Finish\""));
        EXPECT_EQ(e.FindWithTag("Player"), nullptr);
        EXPECT_TRUE(MenuManager::Instance->_LevelSelect->activeSelf()) << "back on the level list";
        engine::Log::SetStderrEnabled(true);
        storage::PlayerPrefs::Use(nullptr);
    }
    if (previous) ::setenv("RAVIK_DATA_DIR", restore.c_str(), 1); else ::unsetenv("RAVIK_DATA_DIR");
    // Removing the tree deletes the links themselves and does not follow them, so the real data
    // stays in place.
    fs::remove_all(dir);
}

TEST_F(SceneTest, TheMenuScenePlayButtonOpensTheGameScene) {
    e.LoadScene(scenes::kMenuScene);
    e.RunFrames(2);
    EXPECT_EQ(e.activeSceneIndex(), scenes::kMenuScene);
    ASSERT_TRUE(Ui().Click(Named("Canvas/PlayButton")));
    e.RunFrames(5);
    EXPECT_EQ(e.activeSceneIndex(), scenes::kGameScene);
    EXPECT_TRUE(MenuManager::Instance);
    // The persistent objects were carried over, not made twice.
    EXPECT_EQ(e.FindObjectsOfType<economy::FuelScript>().size(), 1u);
    EXPECT_EQ(e.FindObjectsOfType<ads::MaxManager>().size(), 1u);
}

TEST_F(SceneTest, CheckpointSignsAreLaidOutOnTheirBoards) {
    OpenGame();
    const engine::Template* level = e.resources().Load("Level1");
    ASSERT_NE(level, nullptr);
    // The level is placed directly, without the manager, so no ride is started and no fuel is
    // needed.
    e.Instantiate(*level);
    e.RunFrames(2);
    GameObject& sign = Named("CheckPoint1/Sign");
    // Look at the first checkpoint's sign from the ride camera's usual place.
    GameObject* cam = e.FindWithTag("MainCamera");
    const engine::Vec3 at = sign.transform().position();
    // One unit below the sign and eleven in front of it on the z axis. No frame runs from here to
    // the end of the test, so no script moves the camera before the layout is read.
    cam->transform().SetPosition(at + engine::Vec3(0, -1, -11));
    cam->transform().LookAt(at);
    auto& renderer = e.Service<track::MessageSignRenderer>();
    auto items = renderer.Layout();
    ASSERT_FALSE(items.empty());
    const auto& item = items.front();
    EXPECT_EQ(item.lines, (std::vector<std::string>{"Check", "Point"}));
    EXPECT_EQ(item.color, track::MessageSignRenderer::kIdleColor);
    // The camera looks straight at the sign's position, so its centre must project to the middle
    // of the screen, give or take two pixels.
    EXPECT_NEAR(item.center.x, e.screenWidth() / 2.0f, 2);
    EXPECT_NEAR(item.center.y, e.screenHeight() / 2.0f, 2);
    EXPECT_GT(item.lineHeight, 10);
    // Two lines of text have to fit the board with room to spare: at a line height of 20 the board
    // must be more than 40 high.
    EXPECT_LT(item.lineHeight * 2, item.height);

    sign.GetComponent<kits::MessageSign>()->CheckPointActive();
    // The layout is worked out anew on each call, so the sign's new state shows without a frame in
    // between. The earlier list is not updated.
    items = renderer.Layout();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().lines, (std::vector<std::string>{"Check", "Point", "Active"}));
    EXPECT_EQ(items.front().color, track::MessageSignRenderer::kActiveColor);

    // Turned away, nothing is drawn.
    cam->transform().LookAt(at + engine::Vec3(0, 0, -40));
    // The camera stands at z - 11 and now looks towards z - 40, so the sign is 11 units behind it.
    EXPECT_TRUE(renderer.Layout().empty());
}

TEST_F(SceneTest, TheOutOfFuelPanelLeadsToTheFuelStationThatSellsABar) {
    // Saved before the scene loads, so the fuel and cash scripts start with no bars and 120 coins.
    storage::PlayerPrefs::SetInt(economy::keys::OneTime10, 1);
    storage::PlayerPrefs::SetInt(economy::keys::TotalFuelBars, 0);
    storage::PlayerPrefs::SetInt(economy::keys::OneTime2, 1);
    storage::PlayerPrefs::SetInt(economy::keys::TotalCash, 120);
    MenuManager& m = OpenGame();
    // With no bars left, asking for a level brings up the out-of-fuel panel in place of a ride.
    m.LoadLevel(1);
    e.RunFrames(2);
    auto* fuel = economy::FuelScript::instance.get();
    ASSERT_NE(fuel, nullptr);
    ASSERT_TRUE(Named("FuelPanel/OutOfFuel").activeSelf());
    ASSERT_TRUE(Ui().Click(Named("FuelPanel/OutOfFuel/Card/FuelStation")));
    e.RunFrames(2);
    EXPECT_FALSE(fuel->activePanel->activeSelf());
    ASSERT_TRUE(Named("FuelPanel/FuelShop").activeSelf());
    EXPECT_TRUE(Named("FuelPanel/FuelShop/Card/Adding/RewardVideo").activeSelf());
    ASSERT_TRUE(Ui().Click(Named("FuelPanel/FuelShop/Card/Adding/BuyWithCoins")));
    e.RunFrames(1);
    EXPECT_EQ(storage::PlayerPrefs::GetInt(economy::keys::TotalFuelBars), 1);
    // A bar costs 50 coins: 120 - 50 leaves 70 here, a second purchase leaves 20, and 20 is too
    // little for a third.
    EXPECT_EQ(storage::PlayerPrefs::GetInt(economy::keys::TotalCash), 70);
    ASSERT_TRUE(Ui().Click(Named("FuelPanel/FuelShop/Card/Adding/BuyWithCoins")));  // 70 coins: one more
    // The click still returns true when the purchase is refused, as the button did receive it; the
    // refusal shows in the totals and the panel below.
    ASSERT_TRUE(Ui().Click(Named("FuelPanel/FuelShop/Card/Adding/BuyWithCoins")));  // 20 coins: refused
    e.RunFrames(1);
    EXPECT_EQ(storage::PlayerPrefs::GetInt(economy::keys::TotalFuelBars), 2);
    EXPECT_EQ(storage::PlayerPrefs::GetInt(economy::keys::TotalCash), 20);
    EXPECT_TRUE(Named("FuelPanel/FuelShop/Card/Adding/NotEnoughCoins").activeSelf());
    ASSERT_TRUE(Ui().Click(Named("FuelPanel/FuelShop/Card/Close")));
    e.RunFrames(1);
    EXPECT_FALSE(fuel->fuelPanel->activeSelf());
}

TEST_F(SceneTest, F9OpensTheMediationDashboardListingTheVideoProvider) {
    OpenGame();
    for (bool down : {true, false}) {
        // Opens a new input frame before the key changes, so the press and the release fall in
        // separate ticks.
        e.input().BeginFrame();
        e.input().SetKey(input::Key::F9, down);
        e.Tick(1.0f / 60);
    }
    e.RunFrames(1);
    GameObject& dashboard = Named("HouseVideoScreen/MediationDashboard");
    const std::string& text = Named("HouseVideoScreen/MediationDashboard/Card/State").GetComponent<ui::Text>()->text;
    // The line break is part of the search, so the provider's name must end there.
    EXPECT_NE(text.find("Provider: House video\n"), std::string::npos) << text;
    // Just the label is matched, since what follows depends on how far the video has loaded.
    EXPECT_NE(text.find("Rewarded video: "), std::string::npos) << text;
    ASSERT_TRUE(Ui().Click(Named("HouseVideoScreen/MediationDashboard/Card/CloseButton")));
    e.RunFrames(2);
    EXPECT_FALSE(dashboard.activeSelf());
}

TEST_F(SceneTest, TheGaragesVideoButtonsPayCoinsAndFuelInTheMenuScene) {
    services::HouseVideo::Config quick;
    quick.lengthSeconds = 1;
    quick.loadDelaySeconds = 0.1f;
    // Set before the scene loads, so that the first video already uses the short times: ready
    // after 0.1 s, over after 1 s.
    e.Service<services::HouseVideo>().Configure(quick);
    storage::PlayerPrefs::SetInt(economy::keys::OneTime10, 1);
    storage::PlayerPrefs::SetInt(economy::keys::TotalFuelBars, 5);
    e.LoadScene(scenes::kMenuScene);
    e.RunSeconds(0.5f);
    // Read once the scene is running, because starting up may itself change the total; the check
    // at the end looks at the difference.
    const int cash = storage::PlayerPrefs::GetInt(economy::keys::TotalCash);
    auto& video = e.Service<services::HouseVideo>();
    for (const char* button : {"Offers/CoinsVideoButton", "Offers/FuelVideoButton"}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(Ui().Click(Named(button)));
        e.RunFrames(1);
        ASSERT_TRUE(video.showing());
        // Runs past the video's one second, so it ends by itself and its reward is paid.
        e.RunSeconds(1.2f);
        EXPECT_FALSE(video.showing());
        e.RunSeconds(0.3f);  // the next video loads
    }
    // The 200 coins come from the first video. The second pays a bar, 5 to 6, and must add no
    // coins, so a mix-up of the two rewards shows in one total or the other.
    EXPECT_EQ(storage::PlayerPrefs::GetInt(economy::keys::TotalCash), cash + 200);
    EXPECT_EQ(storage::PlayerPrefs::GetInt(economy::keys::TotalFuelBars), 6);
}

// The fuel gauge sits on a canvas above the scene's: the panels over the level list cover it (it
// fades under their shade and a press on it lands on the panel), but the store offers it: a press
// there opens the fuel station over the store.
TEST_F(SceneTest, PanelsOverTheLevelListCoverTheFuelGaugeButTheStoreOffersIt) {
    storage::PlayerPrefs::SetInt(economy::keys::OneTime2, 1);
    MenuManager& m = OpenGame();
    m.LoadLevelSelect();
    e.RunSeconds(0.5f);
    GameObject& gauge = Named("FuelPanel/FuelBar");
    ASSERT_NE(economy::FuelScript::instance.get(), nullptr);
    GameObject& shop = *economy::FuelScript::instance->fuelPanel;
    // A gauge without a canvas group has nothing to fade it, so it counts as fully opaque.
    auto gaugeAlpha = [&] {
        const auto* group = gauge.GetComponent<ui::CanvasGroup>();
        return group ? group->alpha : 1.0f;
    };
    ASSERT_TRUE(gauge.activeInHierarchy());
    EXPECT_FLOAT_EQ(gaugeAlpha(), 1);

    // Each row pairs the manager's methods for opening and closing a panel with the panel itself,
    // so both go through the same checks. A new covering panel needs just a row.
    const struct {
        const char* name;
        void (MenuManager::*open)();
        void (MenuManager::*close)();
        MenuManager::ObjectRef panel;
    } covers[] = {
        {"credits", &MenuManager::CreditsButton, &MenuManager::BackFromCredits, m._CreditsPanel},
        {"wheel", &MenuManager::WheelOfFortuneActivate, &MenuManager::WheelOfFortuneDeactivate, m.wheelObject},
    };
    for (const auto& c : covers) {
        SCOPED_TRACE(c.name);
        (m.*c.open)();
        // Leaves the fade time to finish; read too early, the alpha would lie between 1 and its
        // final value.
        e.RunSeconds(0.5f);
        ASSERT_TRUE(c.panel->activeInHierarchy());
        EXPECT_NEAR(gaugeAlpha(), 0.2f, 0.01f);  // as much as the 80 % shade lets through
        EXPECT_FALSE(Ui().Click(gauge));          // the panel's shade is on top there
        // The refused click must also have had no effect: the fuel station stays closed.
        EXPECT_FALSE(shop.activeSelf());
        (m.*c.close)();
        e.RunSeconds(0.5f);
        // Closing must undo the fade in full, which also gives the next row a clean start.
        EXPECT_FLOAT_EQ(gaugeAlpha(), 1);
    }

    m.ActivateStoreNow();
    e.RunSeconds(0.5f);
    EXPECT_FLOAT_EQ(gaugeAlpha(), 1);
    ASSERT_TRUE(Ui().Click(gauge));
    e.RunFrames(1);
    EXPECT_TRUE(shop.activeSelf());
    ASSERT_TRUE(Ui().Click(Named("FuelPanel/FuelShop/Card/Close")));
    e.RunFrames(1);
    EXPECT_FALSE(shop.activeSelf());
    // Closing the fuel station must leave the store beneath it open.
    EXPECT_TRUE(m.StoreObject->activeSelf());
    // Closed, the store leaves the level list its gauge.
    m.DeactivateStoreNow();
    e.RunFrames(1);
    EXPECT_TRUE(gauge.activeInHierarchy());
}
