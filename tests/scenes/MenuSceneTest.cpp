// The menu scene on a headless engine: the garage with its bikes built from the vehicle files, the
// pager, buying and selecting through the screen's buttons, the wheel screen, and the way into
// the game scene through the loading panel.

#include <gtest/gtest.h>

#include <functional>

#include "ads/AttributionLink.h"
#include "ads/MaxManager.h"
#include "economy/BikeSelectionMenu.h"
#include "economy/BikeStats.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "economy/MobileAndroidNotification.h"
#include "economy/MotorCycleSelection.h"
#include "economy/SpiningManager.h"
#include "flow/MenuManager.h"
#include "flow/Notices.h"
#include "flow/Shell.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/services/LocalNotifications.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "ride/Motorcycle_Controller.h"
#include "scenes/Scenes.h"

using economy::BikeSelectionMenu;
using economy::MotorCycleSelection;
using engine::GameObject;
using storage::PlayerPrefs;
namespace keys = economy::keys;

namespace {

class MenuSceneTest : public ::testing::Test {
protected:
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    engine::Engine e;

    MenuSceneTest() {
        storage::PlayerPrefs::Use(&store);
        services::LocalNotifications::UseInMemory();
        engine::Log::SetStderrEnabled(false);
        flow::Notices::Clear();  // a notice left by an earlier test would cover the garage
        scenes::SetEdition(flow::kDefaultGameName);
        scenes::RegisterScenes(e);
    }
    ~MenuSceneTest() override {
        engine::Log::SetStderrEnabled(true);
        storage::PlayerPrefs::Use(nullptr);
    }
    MotorCycleSelection& OpenGarage() {
        e.LoadScene(scenes::kMenuScene);
        e.RunFrames(3);
        auto* pager = e.FindObjectOfType<MotorCycleSelection>();
        EXPECT_NE(pager, nullptr);
        return *pager;
    }
    GameObject& Named(const std::string& path) {
        GameObject* o = e.Find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    bool Click(const std::string& path) {
        const bool clicked = e.Service<ui::UiSystem>().Click(Named(path));
        e.RunFrames(1);
        return clicked;
    }
    bool Shown(const std::string& path) {
        GameObject* o = e.Find(path);
        return o && o->activeInHierarchy();
    }
};

}  // namespace

TEST_F(MenuSceneTest, TheGarageShowsEveryBikeOfTheFamilyForDisplayOnly) {
    engine::Log::Capture log;
    MotorCycleSelection& pager = OpenGarage();
    for (const auto& line : log.Lines()) EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
    int count = 0;
    const char* const* names = scenes::GarageVehicleNames(scenes::Edition(), count);
    ASSERT_EQ(pager.totalBikes.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i]);
        GameObject& bike = *pager.totalBikes[static_cast<std::size_t>(i)];
        auto* stats = bike.GetComponent<economy::BikeStats>();
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(stats->bikeNumber, i);
        EXPECT_FALSE(stats->bikeName.empty());
        EXPECT_GT(stats->speedF, 0);
        EXPECT_EQ(bike.activeSelf(), i == 0);  // only the bike on show is out
        // Its looks, and nothing that rides or collides.
        EXPECT_FALSE(bike.GetComponentsInChildren<render::MeshRenderer>(true).empty());
        EXPECT_TRUE(bike.GetComponentsInChildren<physics::Rigidbody>(true).empty());
        EXPECT_TRUE(bike.GetComponentsInChildren<physics::Collider>(true).empty());
        EXPECT_TRUE(bike.GetComponentsInChildren<ride::Motorcycle_Controller>(true).empty());
    }
    EXPECT_FALSE(ride::Motorcycle_Controller::Instance);
    // The stand turns.
    const float before = pager.totalBikes[0]->transform().eulerAngles().y;
    e.RunSeconds(0.5f);
    EXPECT_GT(std::abs(pager.totalBikes[0]->transform().eulerAngles().y - before), 5.0f);
}

TEST_F(MenuSceneTest, PagingByButtonsKeysAndSwipes) {
    MotorCycleSelection& pager = OpenGarage();
    auto* name = Named("Canvas/BikeCard/BikeName").GetComponent<ui::Text>();
    const std::string first = name->text;
    EXPECT_EQ(pager.counter(), 0);
    ASSERT_TRUE(Click("Canvas/NextButton"));
    EXPECT_EQ(pager.counter(), 1);
    EXPECT_NE(name->text, first);
    EXPECT_TRUE(pager.totalBikes[1]->activeSelf());
    EXPECT_FALSE(pager.totalBikes[0]->activeSelf());
    ASSERT_TRUE(Click("Canvas/PreviousButton"));
    ASSERT_TRUE(Click("Canvas/PreviousButton"));  // the list does not wrap
    EXPECT_EQ(pager.counter(), 0);

    e.input().SetKey(input::Key::RightArrow, true);
    e.RunFrames(1);
    e.input().BeginFrame();
    e.input().SetKey(input::Key::RightArrow, false);
    e.RunFrames(1);
    EXPECT_EQ(pager.counter(), 1);

    // A swipe to the left brings the next bike; a short or steep drag does nothing.
    const float w = static_cast<float>(e.screenWidth());
    auto drag = [&](engine::Vec2 from, engine::Vec2 to) {
        for (auto [at, down] : {std::pair{from, true}, {to, true}, {to, false}}) {
            e.input().BeginFrame();
            e.input().SetTouch(0, at, down);
            e.RunFrames(1);
        }
    };
    drag({w * 0.5f, 300}, {w * 0.2f, 310});
    EXPECT_EQ(pager.counter(), 2);
    drag({w * 0.5f, 300}, {w * 0.45f, 300});
    drag({w * 0.5f, 200}, {w * 0.35f, 500});
    EXPECT_EQ(pager.counter(), 2);
    drag({w * 0.2f, 300}, {w * 0.5f, 300});
    EXPECT_EQ(pager.counter(), 1);
}

TEST_F(MenuSceneTest, BuySelectAndRideTheBike) {
    PlayerPrefs::SetInt(keys::OneTime2, 1);
    PlayerPrefs::SetInt(keys::TotalCash, 1000);
    MotorCycleSelection& pager = OpenGarage();
    // The starter bike is in use: neither button.
    EXPECT_TRUE(Shown("Canvas/BikeCard/SelectedText"));
    EXPECT_FALSE(Shown("Canvas/BikeCard/BuyButton"));
    EXPECT_FALSE(Shown("Canvas/BikeCard/SelectButton"));

    ASSERT_TRUE(Click("Canvas/NextButton"));
    economy::BikeStats* bike = pager.Current();
    ASSERT_EQ(bike->price, 1000);
    EXPECT_TRUE(Shown("Canvas/BikeCard/BuyButton"));
    EXPECT_EQ(Named("Canvas/BikeCard/Worth/Price").GetComponent<ui::Text>()->text, "1000");
    ASSERT_TRUE(Click("Canvas/BikeCard/BuyButton"));
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 0);
    EXPECT_TRUE(economy::IsBikeUnlocked(1));
    EXPECT_EQ(PlayerPrefs::GetInt(keys::SelectedBike), 0);  // buying does not select
    EXPECT_TRUE(Shown("Canvas/BikeCard/SelectButton"));
    ASSERT_TRUE(Click("Canvas/BikeCard/SelectButton"));
    EXPECT_EQ(PlayerPrefs::GetInt(keys::SelectedBike), 1);
    EXPECT_TRUE(Shown("Canvas/BikeCard/SelectedText"));

    // The next bike costs more than is left: the lacking-coins panel.
    ASSERT_TRUE(Click("Canvas/NextButton"));
    ASSERT_TRUE(Click("Canvas/BikeCard/BuyButton"));
    EXPECT_TRUE(Shown("Canvas/NotEnoughCoins"));
    ASSERT_TRUE(Click("Canvas/NotEnoughCoins/Card/Close"));
    e.RunSeconds(0.3f);
    EXPECT_FALSE(Shown("Canvas/NotEnoughCoins"));

    // PLAY: the loading panel counts up and the game scene spawns the selected bike.
    ASSERT_TRUE(Click("Canvas/PlayButton"));
    EXPECT_TRUE(Shown("Canvas/LoadingPanel"));
    e.RunFrames(10);
    ASSERT_EQ(e.activeSceneIndex(), scenes::kGameScene);
    flow::MenuManager* m = flow::MenuManager::Instance.get();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bikeSelected, 1);
    EXPECT_EQ(m->_MotorCyclePrefab.name(), m->bikes[1].name());
    // The objects that live across scenes exist once.
    EXPECT_EQ(e.FindObjectsOfType<economy::FuelScript>().size(), 1u);
    EXPECT_EQ(e.FindObjectsOfType<ads::MaxManager>().size(), 1u);
    EXPECT_EQ(e.FindObjectsOfType<flow::MusicDontDestroyOnLoad>().size(), 1u);
}

TEST_F(MenuSceneTest, TheWheelOpensSpinsForFreeAndPaysThePrizeUnderThePointer) {
    PlayerPrefs::SetInt(keys::OneTime2, 1);
    PlayerPrefs::SetInt(keys::FreeSpin, 1);
    PlayerPrefs::SetInt(keys::TotalCash, 0);
    OpenGarage();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Click("Canvas/Offers/WheelButton"));
        e.RunFrames(2);
        ASSERT_TRUE(Shown("Canvas/Wheel"));
        ASSERT_TRUE(Click("Canvas/Wheel/Card/Side/CloseButton"));
        e.RunSeconds(0.4f);
        EXPECT_FALSE(Shown("Canvas/Wheel"));
    }
    ASSERT_TRUE(Click("Canvas/Offers/WheelButton"));
    e.RunFrames(2);
    auto* wheel = e.FindObjectOfType<economy::SpiningManager>();
    ASSERT_NE(wheel, nullptr);
    EXPECT_TRUE(Shown("Canvas/Wheel/Card/Side/SpinFreeButton"));
    EXPECT_FALSE(Shown("Canvas/Wheel/Card/Side/SpinButtonForCash"));
    ASSERT_TRUE(Click("Canvas/Wheel/Card/Side/SpinFreeButton"));
    EXPECT_TRUE(wheel->spinning());
    EXPECT_EQ(PlayerPrefs::GetInt(keys::FreeSpin), 0);
    e.RunSeconds(8);
    ASSERT_FALSE(wheel->spinning());
    const auto won = economy::SpiningManager::PrizesAt(wheel->Prizes, wheel->finalAngle());
    // Whatever it paid is what the table gives for the stop angle.
    if (!won.empty()) {
        const auto& p = wheel->Prizes[won.front()];
        EXPECT_EQ(Named("Canvas/Wheel/Card/WheelArea/WonPanel/WinText").GetComponent<ui::Text>()->text, p.prizename);
        if (p.cash) {
            EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), p.cashAmount);
        }
    }
    // No coins for a paid spin: the lacking-coins panel shows over the wheel.
    ASSERT_TRUE(Shown("Canvas/Wheel/Card/Side/SpinButtonForCash"));
    PlayerPrefs::SetInt(keys::TotalCash, 0);
    ASSERT_TRUE(Click("Canvas/Wheel/Card/Side/SpinButtonForCash"));
    EXPECT_FALSE(wheel->spinning());
    EXPECT_TRUE(Shown("Canvas/NotEnoughCoins"));
}

TEST_F(MenuSceneTest, TheGaragesVideoButtonsPayCoinsAndFuelAndTheFuelButtonSpendsABar) {
    PlayerPrefs::SetInt(keys::OneTime2, 1);
    PlayerPrefs::SetInt(keys::OneTime10, 1);
    PlayerPrefs::SetInt(keys::TotalCash, 50);
    PlayerPrefs::SetInt(keys::TotalFuelBars, 5);
    OpenGarage();
    ASSERT_TRUE(Click("Canvas/Offers/SpendFuelButton"));
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 4);
    e.RunSeconds(3);  // a video loads
    // In the menu scene a video without a request flag pays 200 coins; the fuel video a bar.
    ASSERT_TRUE(Click("Canvas/Offers/CoinsVideoButton"));
    e.RunSeconds(20);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 250);
    e.RunSeconds(3);
    ASSERT_TRUE(Click("Canvas/Offers/FuelVideoButton"));
    e.RunSeconds(20);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 250);
}

TEST_F(MenuSceneTest, BackReloadsTheGarageBehindTheLoadingPanel) {
    MotorCycleSelection& pager = OpenGarage();
    pager.Next();
    pager.Back();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::Garage), 1);
    EXPECT_TRUE(Shown("Canvas/LoadingPanel"));
    e.RunFrames(10);
    EXPECT_EQ(e.activeSceneIndex(), scenes::kMenuScene);
    MotorCycleSelection* fresh = e.FindObjectOfType<MotorCycleSelection>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->counter(), 0);  // from "SelectedBike" again
    EXPECT_FALSE(Shown("Canvas/LoadingPanel"));
}

TEST_F(MenuSceneTest, TheObjectsThatOutliveASceneExistOnceAndCopiesGo) {
    OpenGarage();
    for (int scene : {scenes::kGameScene, scenes::kMenuScene, scenes::kGameScene, scenes::kMenuScene}) {
        e.LoadScene(scene);
        e.RunFrames(3);
    }
    auto counts = [&] {
        return std::vector<std::size_t>{e.FindObjectsOfType<ads::MaxManager>(true).size(),
                                        e.FindObjectsOfType<ads::AttributionLink>(true).size(),
                                        e.FindObjectsOfType<economy::FuelPanelSingleTon>(true).size(),
                                        e.FindObjectsOfType<economy::MobileAndroidNotification>(true).size(),
                                        e.FindObjectsOfType<flow::MusicDontDestroyOnLoad>(true).size()};
    };
    EXPECT_EQ(counts(), std::vector<std::size_t>(5, 1));
    // Copies made by hand destroy themselves; the first ones stay.
    const auto* ads = ads::MaxManager::_instance.get();
    const auto* music = flow::MusicDontDestroyOnLoad::instance.get();
    e.CreateGameObject("Ads2").AddComponent<ads::MaxManager>();
    e.CreateGameObject("Link2").AddComponent<ads::AttributionLink>();
    e.CreateGameObject("Fuel2").AddComponent<economy::FuelPanelSingleTon>();
    e.CreateGameObject("Reminders2").AddComponent<economy::MobileAndroidNotification>();
    e.CreateGameObject("Music2").AddComponent<flow::MusicDontDestroyOnLoad>();
    e.RunFrames(2);
    EXPECT_EQ(counts(), std::vector<std::size_t>(5, 1));
    EXPECT_EQ(ads::MaxManager::_instance.get(), ads);
    EXPECT_EQ(flow::MusicDontDestroyOnLoad::instance.get(), music);
}

// The garage's own panels (the wheel, the lacking-coins panel) cover the fuel gauge that the
// garage shows above its canvas: it fades under their shade and cannot be pressed through them.
TEST_F(MenuSceneTest, TheGaragesPanelsCoverTheFuelGauge) {
    PlayerPrefs::SetInt(keys::OneTime2, 1);
    PlayerPrefs::SetInt(keys::TotalCash, 0);
    OpenGarage();
    GameObject& gauge = Named("FuelPanel/FuelBar");
    auto gaugeAlpha = [&] {
        const auto* group = gauge.GetComponent<ui::CanvasGroup>();
        return group ? group->alpha : 1.0f;
    };
    ASSERT_TRUE(gauge.activeInHierarchy());
    EXPECT_FLOAT_EQ(gaugeAlpha(), 1);

    ASSERT_TRUE(Click("Canvas/Offers/WheelButton"));
    e.RunSeconds(0.5f);
    ASSERT_TRUE(Shown("Canvas/Wheel"));
    EXPECT_NEAR(gaugeAlpha(), 0.2f, 0.01f);
    EXPECT_FALSE(e.Service<ui::UiSystem>().Click(gauge));
    ASSERT_TRUE(Click("Canvas/Wheel/Card/Side/CloseButton"));
    e.RunSeconds(0.5f);
    EXPECT_FLOAT_EQ(gaugeAlpha(), 1);

    // No coins for the next bike: the lacking-coins panel opens.
    e.input().SetKey(input::Key::RightArrow, true);
    e.RunFrames(1);
    e.input().SetKey(input::Key::RightArrow, false);
    ASSERT_TRUE(Click("Canvas/BikeCard/BuyButton"));
    e.RunSeconds(0.5f);
    ASSERT_TRUE(Shown("Canvas/NotEnoughCoins"));
    EXPECT_NEAR(gaugeAlpha(), 0.2f, 0.01f);
    EXPECT_FALSE(e.Service<ui::UiSystem>().Click(gauge));
    EXPECT_FALSE(Shown("FuelPanel/FuelShop"));
    ASSERT_TRUE(Click("Canvas/NotEnoughCoins/Card/Close"));
    e.RunSeconds(0.5f);
    EXPECT_FLOAT_EQ(gaugeAlpha(), 1);
    EXPECT_TRUE(e.Service<ui::UiSystem>().Click(gauge));  // uncovered, it opens the fuel station
    e.RunFrames(1);
    EXPECT_TRUE(Shown("FuelPanel/FuelShop"));
}

// Escape or a pad's back closes the garage's own panels, the top one first: the lacking-coins
// panel over the wheel, then the wheel. Meanwhile the keys do not page the bikes beneath.
TEST_F(MenuSceneTest, BackClosesTheGaragesPanelsTopFirst) {
    PlayerPrefs::SetInt(keys::OneTime2, 1);
    PlayerPrefs::SetInt(keys::FreeSpin, 0);
    PlayerPrefs::SetInt(keys::TotalCash, 0);
    MotorCycleSelection& pager = OpenGarage();
    // One frame with the control down, one with it up.
    auto tap = [&](const std::function<void(bool)>& set) {
        for (bool down : {true, false}) {
            e.input().BeginFrame();
            set(down);
            e.RunFrames(1);
        }
    };
    auto key = [&](input::Key k) { tap([&](bool down) { e.input().SetKey(k, down); }); };
    ASSERT_TRUE(Click("Canvas/Offers/WheelButton"));
    e.RunSeconds(0.5f);
    ASSERT_TRUE(Click("Canvas/Wheel/Card/Side/SpinButtonForCash"));  // no coins for a paid spin
    e.RunSeconds(0.5f);
    ASSERT_TRUE(Shown("Canvas/NotEnoughCoins"));
    key(input::Key::RightArrow);
    EXPECT_EQ(pager.counter(), 0);
    key(input::Key::Escape);
    e.RunSeconds(0.5f);
    EXPECT_FALSE(Shown("Canvas/NotEnoughCoins"));
    ASSERT_TRUE(Shown("Canvas/Wheel"));
    tap([&](bool down) { e.input().SetPadButton(input::PadButton::East, down); });
    e.RunSeconds(0.5f);
    EXPECT_FALSE(Shown("Canvas/Wheel"));
    key(input::Key::RightArrow);
    EXPECT_EQ(pager.counter(), 1);
}
