// The garage's rules (ownership, buying, selecting, gauge colours, bad stored values and bike files)
// and the wheel of fortune's (prize by stop angle, spin price, payments, free spin), each on a small
// hand-made fixture.

#include <gtest/gtest.h>

#include <chrono>

#include "economy/BikeSelectionMenu.h"
#include "economy/BikeStats.h"
#include "economy/GameKeys.h"
#include "economy/MotorCycleSelection.h"
#include "economy/SpiningManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/ObjectData.h"
#include "platform/services/LocalNotifications.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "content/Content.h"

using economy::BikeSelectionMenu;
using economy::BikeStats;
using economy::MotorCycleSelection;
using economy::SpiningManager;
using engine::GameObject;
using storage::PlayerPrefs;
namespace keys = economy::keys;

namespace {

// Base for the garage and wheel tests. The store is declared before the engine, so the engine is
// destroyed first, and the destructor body has detached PlayerPrefs before either goes. The raw
// pointers refer to objects created in the engine and are null until Open sets them.
struct Garage : ::testing::Test {
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    engine::Engine e;
    BikeSelectionMenu* menu = nullptr;
    MotorCycleSelection* pager = nullptr;
    GameObject* buy = nullptr;
    GameObject* select = nullptr;

    Garage() {
        PlayerPrefs::Use(&store);
        services::LocalNotifications::UseInMemory();
        // The setting is shared by the whole process, so the destructor has to switch it back on
        // for the tests that follow.
        engine::Log::SetStderrEnabled(false);
    }
    ~Garage() override {
        engine::Log::SetStderrEnabled(true);
        PlayerPrefs::Use(nullptr);
    }
    // Bikes priced as given; bike 0 is never locked.
    void Open(std::vector<int> prices) {
        // A test may call Open several times. Each call builds a new screen and pager in the same
        // engine and repoints the fixture's pointers to them; the earlier objects are not
        // destroyed here.
        GameObject& screen = e.CreateGameObject("Screen");
        menu = &screen.AddComponent<BikeSelectionMenu>();
        buy = &e.CreateGameObject("Buy", &screen.transform());
        select = &e.CreateGameObject("Select", &screen.transform());
        menu->buyButton = buy;
        menu->selectButton = select;
        menu->shop = &e.CreateGameObject("Shop", &screen.transform());
        // The shop starts hidden, so finding it active later means that a purchase was turned
        // down.
        menu->shop->SetActive(false);
        GameObject& worth = e.CreateGameObject("Worth", &screen.transform());
        worth.AddComponent<ui::Text>();
        menu->worthText = &worth;
        // The first letter picks the menu field for each gauge: S for speed, A for air rotation,
        // anything else for brakes.
        for (const char* g : {"Speed", "Air", "Brakes"}) {
            GameObject& gauge = e.CreateGameObject(g, &screen.transform());
            gauge.AddComponent<ui::Image>();
            (g[0] == 'S' ? menu->speedFill : g[0] == 'A' ? menu->airRotationFill : menu->brakesFill) = &gauge;
        }
        pager = &e.CreateGameObject("Pager").AddComponent<MotorCycleSelection>();
        {
            // The bikes wake once their figures are set, as a bike file's do.
            engine::Engine::ConstructionScope scope(e);
            for (std::size_t i = 0; i < prices.size(); ++i) {
            GameObject& bike = e.CreateGameObject("Bike" + std::to_string(i));
            auto& s = bike.AddComponent<BikeStats>();
            // The bike number equals the position in totalBikes, so the pager's index and the
            // numbers in the stored list mean the same bike.
            s.bikeNumber = static_cast<int>(i);
            s.price = prices[i];
            s.locked = i > 0;
            s.speed = 63;
            pager->totalBikes.emplace_back(&bike);
            }
        }
        // Tests read the buttons and gauges straight after Open, so one frame has to pass once
        // everything is wired up.
        e.RunFrames(1);
    }
};

}  // namespace

TEST_F(Garage, BuyingWithExactlyThePriceLeavesNothingAndChargesOnce) {
    PlayerPrefs::SetInt(keys::TotalCash, 1000);
    // Cash equal to the price is enough here: 1000 - 1000 leaves 0. The wheel's paid spin differs
    // and wants more than its price.
    Open({0, 1000});
    pager->Next();
    EXPECT_TRUE(buy->activeSelf());
    pager->BuyBike();
    pager->BuyBike();  // a second press on an owned bike costs nothing
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 0);
    EXPECT_EQ(PlayerPrefs::GetString(keys::BikesUnlocked), "0 1");
    // The count stays at 1 after two presses, so the second one neither charges nor counts as an
    // unlock.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::BikeUnlockedCount(1)), 1);
    EXPECT_FALSE(buy->activeSelf());
    EXPECT_TRUE(select->activeSelf());
    // Buying does not select. The stored selection stays at bike 0 until SelectBike is called.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::SelectedBike), 0);
    pager->SelectBike();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::SelectedBike), 1);
    EXPECT_FALSE(buy->activeSelf());
    EXPECT_FALSE(select->activeSelf());  // the selected bike shows neither button
}

TEST_F(Garage, TooFewOrNegativeCoinsOpenTheShopAndChargeNothing) {
    // 999 is one coin short of the price. A negative balance must be refused in the same way and
    // left as it is, not reset to 0.
    for (int cash : {999, -50}) {
        SCOPED_TRACE(cash);
        PlayerPrefs::SetInt(keys::TotalCash, cash);
        Open({0, 1000});
        pager->Next();
        pager->BuyBike();
        EXPECT_TRUE(menu->shop->activeSelf());
        EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), cash);
        EXPECT_FALSE(economy::IsBikeUnlocked(1));
        EXPECT_TRUE(buy->activeSelf());
    }
}

TEST_F(Garage, OwnershipFollowsTheLockFlagAndTheStoredList) {
    struct Case {
        const char* stored;
        bool owned1, owned2;
    };
    // Junk and repeats in the list are read safely; bike 0 (never locked) is always owned.
    for (const Case& c : {Case{"0 2", false, true}, Case{"x 2 2 junk 9", false, true}, Case{"", false, false},
                         Case{"1", true, false}}) {
        SCOPED_TRACE(c.stored);
        // With the first-run flag already set, the stored list is used as written. Otherwise the
        // first run would add bike 0 to it and the cases would no longer test the given text.
        PlayerPrefs::SetInt(keys::OneTime, 1);
        PlayerPrefs::SetString(keys::BikesUnlocked, c.stored);
        Open({0, 500, 800});
        // The garage opens on bike 0, which shows no buy button even when the list is empty or
        // names only bike 1.
        EXPECT_FALSE(buy->activeSelf());
        for (int i = 1; i <= 2; ++i) {
            pager->Next();
            // The buy button and found() must agree for each bike. With "x 2 2 junk 9", bike 1 can
            // be bought and bike 2 is owned; the 9 matches no bike in this garage and has no
            // effect.
            EXPECT_EQ(!buy->activeSelf(), i == 1 ? c.owned1 : c.owned2) << "bike " << i;
            EXPECT_EQ(pager->found(), i == 1 ? c.owned1 : c.owned2);
        }
    }
}

TEST_F(Garage, AStoredBikeOutsideTheGarageOpensOnTheFirst) {
    // With two bikes the valid positions are 0 and 1, so 7 lies past the end and -2 before the
    // start. Both must fall back to 0 and leave a line in the log.
    for (int stored : {7, -2}) {
        PlayerPrefs::SetInt(keys::SelectedBike, stored);
        // The capture has to exist before Open, because the bad value is reported while the garage
        // opens.
        engine::Log::Capture log;
        Open({0, 100});
        EXPECT_EQ(pager->counter(), 0);
        EXPECT_TRUE(pager->totalBikes[0]->activeSelf());
        EXPECT_FALSE(log.Lines().empty());
    }
}

TEST(GaugeColor, ThresholdsAndTheSpeedGauge) {
    // Below 0.6 is low, 0.6 up to and including 0.75 is middle, and anything above is high, even
    // past a full gauge. The values 0.5999 and 0.7501 sit just outside the middle band.
    const std::pair<float, engine::Color> cases[] = {
        {0.0f, BikeSelectionMenu::kLow},     {0.5999f, BikeSelectionMenu::kLow},  {0.6f, BikeSelectionMenu::kMiddle},
        {0.75f, BikeSelectionMenu::kMiddle}, {0.7501f, BikeSelectionMenu::kHigh}, {0.9f, BikeSelectionMenu::kHigh},
        {1.4f, BikeSelectionMenu::kHigh},
    };
    for (const auto& [f, color] : cases) {
        SCOPED_TRACE(f);
        EXPECT_EQ(BikeSelectionMenu::GaugeColor(f), color);
    }
    // Colour channels run from 0 to 1, hence the division of 235 and 4 by 255.
    EXPECT_EQ(BikeSelectionMenu::kMiddle, (engine::Color{1, 235 / 255.0f, 4 / 255.0f, 1}));
}

TEST_F(Garage, ASpeedOf63ShowsGreenWhateverTheOtherStats) {
    Open({0});
    const ui::Image* speed = menu->speedFill->GetComponent<ui::Image>();
    // A speed of 63 fills the gauge to 0.9, which is above 0.75 and so gets the high colour. Open
    // sets no brakes figure, and that gauge stays low: each colour follows its own stat.
    EXPECT_NEAR(speed->fillAmount, 0.9f, 1e-6);
    EXPECT_EQ(speed->color, BikeSelectionMenu::kHigh);
    EXPECT_EQ(menu->brakesFill->GetComponent<ui::Image>()->color, BikeSelectionMenu::kLow);
}

TEST(BikeStatsFile, AMissingStatIsReportedAndReadAsItsSafeValue) {
    // The text leaves out speed and locked and gives a negative price, so one file covers both
    // missing and out-of-range figures.
    const std::string text = R"({"name": "Bike", "components": [
        {"type": "BikeStats", "bikeNumber": 2, "bikeName": "ODD", "airRotationSpeed": 4000, "brakes": 50, "price": -5}]})";
    std::string error;
    auto t = engine::ParseObjectTree("Bike", "vehicles/Bike.json", text, content::Registry(), error);
    ASSERT_TRUE(t) << error;
    engine::Engine e;
    engine::Log::Capture log;
    GameObject& bike = e.Instantiate(*t);
    auto* s = bike.GetComponent<BikeStats>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->speed, 0);
    // A missing lock flag reads as locked, so an incomplete file does not hand the bike out for
    // free. The price of -5 is raised to 0, which keeps a purchase from adding coins.
    EXPECT_TRUE(s->locked);
    EXPECT_EQ(s->price, 0);
    EXPECT_FLOAT_EQ(s->airRotationSpeedf, 4000);
    bool named = false;
    // The search is case-sensitive, so a message that only names airRotationSpeed, with its
    // capital S, would not count as a report of the missing speed.
    for (const auto& line : log.Lines()) named = named || line.text.find("speed") != std::string::npos;
    EXPECT_TRUE(named);
}

// ---- the wheel ---------------------------------------------------------------------------------

namespace {

// Takes the store and engine from Garage but does not call Open, so menu and pager stay null in
// these tests. OpenWheel builds the wheel and its buttons instead.
struct Wheel : Garage {
    SpiningManager* wheel = nullptr;
    economy::FreeSpin* freeSpin = nullptr;
    GameObject* freeButton = nullptr;
    GameObject* cashButton = nullptr;
    engine::ManualClock* clock = nullptr;

    void OpenWheel(int sections = 8, int price = 100) {
        auto c = std::make_unique<engine::ManualClock>();
        // The plain pointer is taken before the move, since the unique_ptr is empty once the
        // engine owns the clock.
        clock = c.get();
        e.SetWallClock(std::move(c));
        freeSpin = &e.CreateGameObject("FreeSpin").AddComponent<economy::FreeSpin>();
        GameObject& disc = e.CreateGameObject("Wheel");
        wheel = &disc.AddComponent<SpiningManager>();
        wheel->section = sections;
        wheel->spinPrice = price;
        freeButton = &e.CreateGameObject("Free");
        freeButton->AddComponent<ui::Button>();
        cashButton = &e.CreateGameObject("Cash");
        cashButton->AddComponent<ui::Button>();
        wheel->spinFreeButton = freeButton;
        wheel->spinButtonForCash = cashButton;
        wheel->shop = &e.CreateGameObject("Shop");
        wheel->shop->SetActive(false);
        // With 8 sections the span is 45, so section k runs from k * 45 to (k + 1) * 45 and pays
        // 10 * (k + 1) coins: k = 2 covers 90 to 135 and pays 30. Neighbours share their border
        // angle.
        const int span = SpiningManager::TotalAngle(sections);
        for (int k = 0; k < sections; ++k) {
            SpiningManager::prize p;
            p.minAngle = k * span;
            p.maxAngle = (k + 1) * span;
            p.cash = true;
            p.cashAmount = 10 * (k + 1);
            wheel->Prizes.push_back(p);
        }
        e.RunFrames(1);
    }
    bool CashButtonUsable() const { return cashButton->GetComponent<ui::Button>()->interactable; }
};

}  // namespace

TEST(WheelRules, SectionAnglesAndStopAngles) {
    EXPECT_EQ(SpiningManager::TotalAngle(8), 45);
    // 360 / 7 is about 51.4 and is cut to 51, so seven sections cover 357 degrees.
    EXPECT_EQ(SpiningManager::TotalAngle(7), 51);
    EXPECT_EQ(SpiningManager::FinalAngleOf(44.5f), 44);  // halves to even
    EXPECT_EQ(SpiningManager::FinalAngleOf(45.5f), 46);
    std::vector<SpiningManager::prize> table(3);
    table[0].minAngle = 0, table[0].maxAngle = 45;
    table[1].minAngle = 45, table[1].maxAngle = 90;
    table[2].minAngle = 30, table[2].maxAngle = 60;  // overlaps both
    // Both borders of a section are excluded. At 45 the first two entries drop out and only the
    // overlapping 30 to 60 matches; at 50 two entries match, in table order. The angles 0 and 90
    // lie on borders and 359 lies past the table, so they win nothing.
    const std::pair<int, std::vector<std::size_t>> cases[] = {
        {20, {0}}, {45, {2}}, {50, {1, 2}}, {90, {}}, {0, {}}, {359, {}},
    };
    for (const auto& [angle, expected] : cases) {
        SCOPED_TRACE(angle);
        EXPECT_EQ(SpiningManager::PrizesAt(table, angle), expected);
    }
}

TEST_F(Wheel, APaidSpinNeedsMoreThanItsPrice) {
    PlayerPrefs::SetInt(keys::FreeSpin, 0);
    // Exactly the price, 100, is refused and opens the shop. One coin more is accepted and leaves
    // 101 - 100 = 1, also after the second StartSpinning.
    for (const auto& [cash, accepted] : {std::pair{100, false}, {101, true}}) {
        SCOPED_TRACE(cash);
        PlayerPrefs::SetInt(keys::TotalCash, cash);
        OpenWheel();
        EXPECT_TRUE(cashButton->activeSelf());
        EXPECT_FALSE(freeButton->activeSelf());
        wheel->StartSpinning();
        wheel->StartSpinning();  // one spin at a time, paid once
        EXPECT_EQ(wheel->spinning(), accepted);
        EXPECT_EQ(wheel->shop->activeSelf(), !accepted);
        EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), accepted ? 1 : 100);
    }
    // From here on the pointers refer to the wheel of the second pass, whose spin was accepted and
    // is still running. Its cash button stays unusable until the wheel stops.
    EXPECT_FALSE(CashButtonUsable());
    const float speed = wheel->startingValueRotation();
    EXPECT_GE(speed, 80);
    EXPECT_LE(speed, 119);
    e.RunSeconds(12);
    EXPECT_FALSE(wheel->spinning());
    EXPECT_TRUE(CashButtonUsable());
    // The prize is the section under the stop angle, or nothing on a border.
    const auto won = SpiningManager::PrizesAt(wheel->Prizes, wheel->finalAngle());
    // The prize is added to the one coin left over. A stop at 100, for instance, falls in the
    // section from 90 to 135 and gives 1 + 30 = 31.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 1 + (won.empty() ? 0 : wheel->Prizes[won[0]].cashAmount));
    // The value falls during a spin, so finding it at 80 or more after the stop means it was set
    // anew for the next spin, this time within 80 to 109.
    EXPECT_GE(wheel->startingValueRotation(), 80);
    EXPECT_LE(wheel->startingValueRotation(), 109);
}

TEST_F(Wheel, TheSpinSlowsOnSmoothedFrameTimeAndAlwaysEnds) {
    PlayerPrefs::SetInt(keys::FreeSpin, 1);
    OpenWheel();
    wheel->StartSpinning();
    float last = wheel->startingValueRotation();
    int frames = 0;
    // The frame limit keeps a wheel that never stops from hanging the test; the check after the
    // loop then fails instead.
    while (wheel->spinning() && frames < 2000) {
        e.RunFrames(1);
        ++frames;
        // The frame that ends the spin is left out, because the speed is set anew at the stop and
        // may be higher than the last one.
        if (wheel->spinning()) {
            EXPECT_LE(wheel->startingValueRotation(), last);
        }
        last = wheel->startingValueRotation();
    }
    EXPECT_FALSE(wheel->spinning());
    EXPECT_GT(frames, 60);
    EXPECT_GE(wheel->finalAngle(), 0);
    // 360 is allowed because the angle is rounded: 359.6 becomes 360. PrizesAt treats that as the
    // outer border of the last section, so it wins nothing.
    EXPECT_LE(wheel->finalAngle(), 360);
}

TEST_F(Wheel, HiddenInMidSpinTheWheelStopsAndStillPays) {
    PlayerPrefs::SetInt(keys::FreeSpin, 1);
    PlayerPrefs::SetInt(keys::TotalCash, 0);
    OpenWheel();
    wheel->StartSpinning();
    e.RunFrames(20);
    // No frame runs between hiding the wheel and the checks, so stopping, fixing the final angle
    // and paying must all happen within this call.
    wheel->gameObject().SetActive(false);
    EXPECT_FALSE(wheel->spinning());
    const auto won = SpiningManager::PrizesAt(wheel->Prizes, wheel->finalAngle());
    // The spin was free and the balance started at 0, so the total is the prize alone.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), won.empty() ? 0 : wheel->Prizes[won[0]].cashAmount);
    // The cash button must work again once the wheel is shown, or a spin cut short would leave it
    // blocked.
    wheel->gameObject().SetActive(true);
    EXPECT_TRUE(CashButtonUsable());
}

TEST_F(Wheel, PaymentsOfFuelBikesAndCoins) {
    OpenWheel();
    struct Case {
        int bars, prize, expected;
    };
    // Fuel is capped at 10 bars: 9 + 3 gives 10, not 12, and a full tank stays at 10. Below the
    // cap the sum is exact, as in 4 + 3 = 7.
    for (const Case& c : {Case{9, 3, 10}, Case{10, 2, 10}, Case{4, 3, 7}, Case{0, 1, 1}}) {
        SCOPED_TRACE(c.bars);
        PlayerPrefs::SetInt(keys::TotalFuelBars, c.bars);
        wheel->MoreFuel(c.prize);
        EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), c.expected);
    }
    PlayerPrefs::SetString(keys::BikesUnlocked, "0 2");
    wheel->BikeUnlocked(2);  // won twice: still owned, listed once
    wheel->BikeUnlocked(3);
    EXPECT_EQ(PlayerPrefs::GetString(keys::BikesUnlocked), "0 2 3");
    PlayerPrefs::SetInt(keys::TotalCash, 40);
    wheel->CashUpgrade(150);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 190);
}

TEST_F(Wheel, TheFreeSpinComesBackAfterAWholeDay) {
    PlayerPrefs::SetInt(keys::FreeSpin, 1);
    OpenWheel();
    wheel->StartSpinning();
    // The free spin is used up when the wheel starts, not when it stops, and the buttons change
    // over at once.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::FreeSpin), 0);
    EXPECT_FALSE(freeButton->activeSelf());
    EXPECT_TRUE(cashButton->activeSelf());
    EXPECT_EQ(services::LocalNotifications::Shared().Pending().size(), 0u)
        << "no reminder scheduler in this fixture";
    // The later times are counted from the stored text itself, so the 23 and 24 hours are exact
    // although the text holds whole seconds.
    const auto used = economy::ParseDateTime(PlayerPrefs::GetString(keys::FreeSpinTime));
    ASSERT_TRUE(used);
    for (const auto& [hours, free] : {std::pair{23, false}, {24, true}}) {
        SCOPED_TRACE(hours);
        // Both passes begin with the free spin used up, so the result depends on the hours alone.
        PlayerPrefs::SetInt(keys::FreeSpin, 0);
        // A second engine with its own clock plays the game being started again later. What it
        // knows of the earlier spin comes from the store.
        engine::Engine later;
        auto c = std::make_unique<engine::ManualClock>(*used + std::chrono::hours(hours));
        later.SetWallClock(std::move(c));
        GameObject& o = later.CreateGameObject("FreeSpin");
        o.AddComponent<economy::FreeSpin>();
        GameObject& disc = later.CreateGameObject("Wheel");
        auto& w = disc.AddComponent<SpiningManager>();
        GameObject& f = later.CreateGameObject("Free");
        GameObject& p = later.CreateGameObject("Paid");
        w.spinFreeButton = &f;
        w.spinButtonForCash = &p;
        later.RunFrames(1);
        // At 23 hours the flag stays 0 and the paid button shows. Exactly 24 hours is already
        // enough to set it to 1 and bring the free button back.
        EXPECT_EQ(PlayerPrefs::GetInt(keys::FreeSpin), free ? 1 : 0);
        EXPECT_EQ(f.activeSelf(), free);
        EXPECT_EQ(p.activeSelf(), !free);
    }
}

TEST_F(Wheel, AnUnreadableFreeSpinTimeChangesNothing) {
    PlayerPrefs::SetInt(keys::FreeSpin, 0);
    // Written before OpenWheel so that the bad text is already there at start-up. As no time can
    // be read from it, the free spin is not given back and the paid button stays on offer.
    PlayerPrefs::SetString(keys::FreeSpinTime, "last tuesday");
    OpenWheel();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::FreeSpin), 0);
    EXPECT_TRUE(cashButton->activeSelf());
}
