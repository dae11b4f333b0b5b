// Cash, fuel pieces, the rate prompt, reminders and the advert manager with videos off.

#include <gtest/gtest.h>

#include <chrono>

#include "ads/AnalyticsEvents.h"
#include "ads/MaxManager.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "economy/MobileAndroidNotification.h"
#include "economy/RateUs.h"
#include "economy/WinCashAmount.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/services/Analytics.h"
#include "platform/services/HouseVideo.h"
#include "platform/services/LocalNotifications.h"
#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

using engine::GameObject;
using storage::PlayerPrefs;
namespace keys = economy::keys;

namespace {

// Gives each test its own engine and an empty in-memory store, and points the static PlayerPrefs
// at that store. The destructor body runs before the members are destroyed, so PlayerPrefs lets go
// of the store while it still exists. A test that switches PlayerPrefs to another store has to
// switch it back before that store goes out of scope.
struct World : ::testing::Test {
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    engine::Engine e;
    World() {
        PlayerPrefs::Use(&store);
        services::LocalNotifications::UseInMemory();
    }
    ~World() override { PlayerPrefs::Use(nullptr); }
    GameObject& Obj(const std::string& name, GameObject* parent = nullptr) {
        return e.CreateGameObject(name, parent ? &parent->transform() : nullptr);
    }
};

}  // namespace

// ---- cash --------------------------------------------------------------------------------------

TEST_F(World, BalanceDisplayFirstRunGivesTwoHundredOnce) {
    GameObject& o = Obj("Balance");
    o.AddComponent<ui::Text>();
    o.AddComponent<economy::TotalCash>();
    e.RunFrames(1);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 200);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::FreeSpin), 1);
    EXPECT_EQ(o.GetComponent<ui::Text>()->text, "200");
    // The balance and the free spin are set to values the first run would not leave. A second
    // display on the same store must show 35 and keep 0 spins, which proves that the gift of 200
    // is tied to a stored mark and not to the display object.
    PlayerPrefs::SetInt(keys::TotalCash, 35);
    PlayerPrefs::SetInt(keys::FreeSpin, 0);
    GameObject& second = Obj("Balance2");
    second.AddComponent<ui::Text>();
    second.AddComponent<economy::TotalCash>();
    e.RunFrames(1);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 35);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::FreeSpin), 0);
    EXPECT_EQ(second.GetComponent<ui::Text>()->text, "35");
}

TEST_F(World, LevelRewardDoublesOncePerFinish) {
    GameObject& win = Obj("Win");
    auto& reward = win.AddComponent<economy::WinCashAmount>();
    // The parts are wired by hand before the first frame, and the frame runs before the instance
    // is checked.
    reward.amountEarnedText = &Obj("Earned", &win).AddComponent<ui::Text>();
    reward.doubleCashButton = &Obj("Double", &win).AddComponent<ui::Button>();
    reward.winCashObject = &Obj("WinCash", &win);
    GameObject& adsObj = Obj("Ads");
    auto& ads = adsObj.AddComponent<ads::MaxManager>();
    e.RunFrames(1);
    ASSERT_EQ(economy::WinCashAmount::instance.get(), &reward);

    PlayerPrefs::SetInt(keys::TotalCash, 100);
    // The reward is paid at once, before any doubling: 100 + 300 = 400.
    reward.TotalAmount(300);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 400);
    EXPECT_EQ(reward.amountEarnedText->text, "300 Coins");

    reward.WatchRewardVideo();  // no video: the request stays pending, the button is spent
    EXPECT_TRUE(ads.cashRewardVideo);
    EXPECT_FALSE(reward.doubleCashButton->interactable);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 400);

    reward.DoubleAmount();  // what a paid-out doubling does
    // Doubling pays the earned amount a second time and does not double the balance: 400 + 300 =
    // 700, while the amount earned goes from 300 to 600.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 700);
    EXPECT_EQ(reward.amountEarned, 600);
    EXPECT_EQ(reward.amountEarnedText->text, "600 Coins");
    EXPECT_FALSE(reward.winCashObject->activeSelf());

    // Reset readies the screen for the next finish: the spent button works again and the earned
    // amount returns to 0. The coins already paid are not checked again here.
    reward.Reset();
    EXPECT_TRUE(reward.doubleCashButton->interactable);
    EXPECT_EQ(reward.amountEarned, 0);

    reward.TotalAmount(0);
    EXPECT_EQ(reward.amountEarnedText->text, "0 Coins");
}

TEST_F(World, AFinishWithoutAWinScreenStillPays) {
    PlayerPrefs::SetInt(keys::TotalCash, 10);
    // PayFinish is called on the class, and this test creates no WinCashAmount object, so the
    // payment must work without a screen: 10 + 300 = 310.
    economy::WinCashAmount::PayFinish(300);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 310);
}

// ---- fuel --------------------------------------------------------------------------------------

namespace {
// Plain pointers to objects made by the engine, usable only while the panel lives. The test in
// which a panel gets destroyed therefore keeps an engine::Handle instead.
struct FuelPanel {
    GameObject* panel;
    economy::FuelScript* fuel;
};
// Builds a complete panel with every part the fuel tests look at. The fields are filled in after
// AddComponent has returned, so callers run at least one frame before they check what the panel
// shows. Stored fuel has to be written before this call, as SavedFuel does, if the panel is to
// start from it.
FuelPanel MakeFuelPanel(engine::Engine& e) {
    GameObject& panel = e.CreateGameObject("FuelPanel");
    panel.AddComponent<economy::FuelPanelSingleTon>();
    auto& fuel = panel.AddComponent<economy::FuelScript>();
    fuel.FillBar = &e.CreateGameObject("Fill", &panel.transform()).AddComponent<ui::Image>();
    fuel.percentageFuel = &e.CreateGameObject("Percent", &panel.transform()).AddComponent<ui::Text>();
    for (int i = 0; i < 10; ++i) fuel.fuelBars.push_back(&e.CreateGameObject("Bar", &panel.transform()));
    fuel.fuelBar = &e.CreateGameObject("Gauge", &panel.transform());
    fuel.activePanel = &e.CreateGameObject("OutOfFuel", &panel.transform());
    GameObject& countdown = e.CreateGameObject("Countdown", &panel.transform());
    countdown.AddComponent<ui::Text>();
    fuel.textShow = &countdown;
    // Going through the addresses of the four fields lets one loop create each part and hide it,
    // so a shop part that is visible later was shown by the code under test.
    for (auto* field : {&fuel.fuelPanel, &fuel.fuelAdding, &fuel.rewardVideoFuel, &fuel.shopAmount}) {
        *field = &e.CreateGameObject("ShopPart", &panel.transform());
        (*field)->SetActive(false);
    }
    // The price of one bar in coins, which the buying test relies on.
    fuel.fuelAmount = 50;
    return {&panel, &fuel};
}

std::string Countdown(const economy::FuelScript& fuel) { return fuel.textShow->GetComponent<ui::Text>()->text; }

using Clock = std::chrono::system_clock;
// A fixed instant, so the expected dates and waiting times do not depend on when the tests run.
const Clock::time_point kNow = Clock::time_point(std::chrono::seconds(1750000000));

// A device that last saved its fuel `away` before kNow with `bars` bars and `left` seconds to go.
void SavedFuel(int bars, float left, std::chrono::seconds away) {
    // Marks the first run as done. The first run fills the tank to 10 bars and sets the mark to 1,
    // so without this line the saved bars would not be what is tested. A negative `away` puts the
    // saved date after kNow, as if the clock had been set back.
    PlayerPrefs::SetInt(keys::OneTime10, 1);
    PlayerPrefs::SetInt(keys::TotalFuelBars, bars);
    PlayerPrefs::SetFloat(keys::TotalTime, left);
    PlayerPrefs::SetString(keys::PlayDateFuel, economy::FormatDateTime(kNow - away));
}
}  // namespace

TEST_F(World, FuelCountsDownOnUnscaledTimeAndRefillsOneBarPerTenMinutes) {
    auto [panel, fuel] = MakeFuelPanel(e);
    e.RunFrames(1);
    EXPECT_EQ(Countdown(*fuel), "Full");
    e.RunSeconds(30);
    EXPECT_FLOAT_EQ(fuel->totalTimeLeft(), 600);  // a full tank holds the countdown

    // A bar used starts it, and the game's time scale does not slow it (it runs while paused).
    fuel->ReduceBars();
    e.time().SetTimeScale(0);
    e.RunSeconds(1, 0.1f);
    EXPECT_EQ(Countdown(*fuel), "9:59");
    // Together with the second above this makes 599.95 s, just short of the 600 s a bar takes, so
    // there are still 9 bars. The next 0.2 s cross the limit.
    e.RunSeconds(598.95f, 0.05f);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 9);
    e.RunSeconds(0.2f, 0.05f);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 10);
    e.RunFrames(1);
    EXPECT_EQ(Countdown(*fuel), "Full");
    EXPECT_EQ(fuel->percentageFuel->text, "100%");

    // Parts of a second are cut off, not rounded: 59.9 gives 0:59. The seconds are padded to two
    // digits: 545.3 is 9 minutes and 5 seconds, so 9:05.
    for (auto [seconds, text] : {std::pair{545.3f, "9:05"}, {59.9f, "0:59"}, {600.0f, "10:00"}, {70.0f, "1:10"}})
        EXPECT_EQ(economy::FuelScript::CountdownText(seconds), text) << seconds;
}

TEST_F(World, FuelRefillsOverTheRealTimeTheGameWasClosed) {
    using std::chrono::minutes, std::chrono::hours, std::chrono::seconds;
    // Time away first uses up the seconds left, then pays one bar per 600 s, and the remainder
    // shortens the next countdown. In the first case 1500 s - 300 s pays one bar and the other
    // 1200 s pay two: 3 + 3 = 6 with a new 600 s to go. In the third, 720 s - 300 s = 420 s after
    // one bar, leaving 600 - 420 = 180 s. A tank that reaches 10 bars stops there with 600 s.
    struct Case {
        const char* what;
        int bars;
        float left;
        seconds away;
        int barsAfter;
        float leftAfter;
    } cases[] = {
        {"25 minutes, 3 bars, 300 s left", 3, 300, minutes(25), 6, 600},
        {"3 hours from empty fills the tank", 0, 600, hours(3), 10, 600},
        {"12 minutes, 300 s left: one bar and 3 minutes to go", 3, 300, minutes(12), 4, 180},
        {"4 minutes, 300 s left: no bar yet", 5, 300, minutes(4), 5, 60},
        {"a full tank does not count down", 10, 600, hours(1), 10, 600},
        {"the clock set back counts as no time away", 4, 300, -hours(1), 4, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is a device of its own. The store is declared before the engine, so it
        // outlives the engine at the end of each pass.
        storage::KeyValueStore caseStore = storage::KeyValueStore::InMemory();
        PlayerPrefs::Use(&caseStore);
        engine::Engine device;
        device.SetWallClock(std::make_unique<engine::ManualClock>(kNow));
        SavedFuel(c.bars, c.left, c.away);
        auto [panel, fuel] = MakeFuelPanel(device);
        // One frame of a millisecond is enough to apply the time away, and it takes less off the
        // countdown than the tolerance of 0.01 s below.
        device.RunFrames(1, 0.001f);
        EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), c.barsAfter);
        EXPECT_NEAR(fuel->totalTimeLeft(), c.leftAfter, 0.01f);
        EXPECT_EQ(fuel->percentageFuel->text, std::to_string(c.barsAfter * 10) + "%");
    }
    // The last caseStore is gone by now, so PlayerPrefs goes back to the store of the fixture.
    PlayerPrefs::Use(&store);
}

TEST_F(World, FocusLossSavesTheDateAndOnlyAReturnAfterALossCatchesUp) {
    using namespace std::chrono;
    auto clock = std::make_unique<engine::ManualClock>(kNow);
    // The engine takes over the clock, so this pointer is kept to move the time by hand. Running
    // frames does not move this clock: it stays at kNow until Advance is called, while the fuel
    // countdown runs on frame time.
    engine::ManualClock* manual = clock.get();
    e.SetWallClock(std::move(clock));
    GameObject& reminders = Obj("Notifications");
    reminders.AddComponent<economy::MobileAndroidNotification>();
    SavedFuel(3, 600, minutes(20));  // two bars due
    auto [panel, fuel] = MakeFuelPanel(e);
    e.RunFrames(1);
    ASSERT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 5);

    // The window's focus notice right after start-up applies nothing again.
    e.SetApplicationFocus(true);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 5);

    // Out of focus the countdown stops; the date and the seconds left are stored, and the "fuel
    // is full" reminders are set for when the tank really fills (5 bars and 100 s).
    e.RunSeconds(500, 0.5f);
    e.SetApplicationFocus(false);
    const float left = fuel->totalTimeLeft();
    // 600 s less 500 s of frames leaves about 100 s. The tolerance covers one step of 0.5 s and
    // the short frame before it.
    EXPECT_NEAR(left, 100, 0.6f);
    EXPECT_EQ(PlayerPrefs::GetString(keys::PlayDateFuel), economy::FormatDateTime(kNow));
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::TotalTime), left);
    auto pending = services::LocalNotifications::Shared().Pending();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].text, "Ravik Fuel Restored - Go Ride more tracks!");
    // Five bars are missing. The first comes after the seconds left and the other four take 600 s
    // each, so the tank is full after about 100 + 2400 = 2500 s. The last of the three reminders
    // follows two days after the first.
    EXPECT_NEAR(duration<double>(pending[0].fireTime - kNow).count(), left + 4 * 600, 1.0);
    EXPECT_EQ(pending[2].fireTime - pending[0].fireTime, hours(48));
    e.RunSeconds(50, 0.5f);
    EXPECT_FLOAT_EQ(fuel->totalTimeLeft(), left);

    // Ten minutes and a bit away: the bar due after 100 s and one more.
    manual->Advance(seconds(700));
    e.SetApplicationFocus(true);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 7);
    // The third bar would have been due left + 1200 s after the focus loss. With 700 s gone, the
    // rest of that is what the countdown must show, about 600 s.
    EXPECT_NEAR(fuel->totalTimeLeft(), left + 1200 - 700, 0.01f);
    EXPECT_TRUE(services::LocalNotifications::Shared().Pending().empty());
    // A second focus notice without a loss in between must not count the same 700 s again.
    e.SetApplicationFocus(true);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 7);

    // Quitting stores the state too.
    manual->Advance(seconds(30));
    e.Quit();
    // The clock has been advanced by 700 s and then by 30 s, so the date saved on quitting is kNow
    // + 730 s, not the one from the focus loss.
    EXPECT_EQ(PlayerPrefs::GetString(keys::PlayDateFuel), economy::FormatDateTime(kNow + seconds(730)));
}

TEST_F(World, BadStoredFuelGetsASafeValueAndALogLine) {
    // Values outside the range are brought to the nearest limit: 15 bars become 10, -3 become 0,
    // and 9000 s become 600. A countdown below 0 counts as run out, so 4 bars become 5 and a new
    // 600 s begins. An unreadable date gives no time away and leaves the rest as stored.
    struct Case {
        const char* what;
        int bars;
        float left;
        std::string date;
        int barsAfter;
        float leftAfter;
    } cases[] = {
        {"bars above 10", 15, 300, "", 10, 300},
        {"bars below 0", -3, 300, "", 0, 300},
        {"a countdown below 0: the bar is due", 4, -50, "", 5, 600},
        {"a countdown above 600 s", 4, 9000, "", 4, 600},
        {"an unreadable date", 4, 300, "yesterday-ish", 4, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storage::KeyValueStore caseStore = storage::KeyValueStore::InMemory();
        PlayerPrefs::Use(&caseStore);
        engine::Engine device;
        PlayerPrefs::SetInt(keys::OneTime10, 1);
        PlayerPrefs::SetInt(keys::TotalFuelBars, c.bars);
        PlayerPrefs::SetFloat(keys::TotalTime, c.left);
        // An empty date stands for a key that was never stored, which keeps the catch-up out of
        // the cases about bars and seconds.
        if (!c.date.empty()) PlayerPrefs::SetString(keys::PlayDateFuel, c.date);
        // The capture starts before the panel is made, so that lines written while it is being set
        // up are caught as well.
        engine::Log::Capture log;
        auto [panel, fuel] = MakeFuelPanel(device);
        device.RunFrames(1, 0.0001f);
        EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), c.barsAfter);
        EXPECT_NEAR(fuel->totalTimeLeft(), c.leftAfter, 0.01f);
        EXPECT_FALSE(log.Lines().empty());
    }
    PlayerPrefs::Use(&store);
}

TEST_F(World, BuyingABarNeedsMoreCoinsThanItsPrice) {
    auto [panel, fuel] = MakeFuelPanel(e);
    e.RunFrames(1);
    PlayerPrefs::SetInt(keys::TotalFuelBars, 5);
    PlayerPrefs::SetInt(keys::TotalCash, 50);  // exactly the price
    // The balance has to be above the price, not equal to it. With 50 coins nothing is bought and
    // the shopAmount part appears; with 51 the bar is bought and 1 coin remains.
    fuel->BuyFuelWithCash();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 50);
    EXPECT_TRUE(fuel->shopAmount->activeSelf());
    PlayerPrefs::SetInt(keys::TotalCash, 51);
    fuel->BuyFuelWithCash();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 6);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 1);
    // A full tank must not cost anything: the call leaves all 500 coins in place.
    PlayerPrefs::SetInt(keys::TotalFuelBars, 10);
    PlayerPrefs::SetInt(keys::TotalCash, 500);
    fuel->BuyFuelWithCash();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), 500);
}

TEST_F(World, FuelShopControlsShowAndHideTheirParts) {
    auto [panel, fuel] = MakeFuelPanel(e);
    e.RunFrames(1);
    // Packs the state of three parts into one string, so a check covers what must stay hidden
    // along with what must be shown: P for fuelPanel, A for fuelAdding, V for rewardVideoFuel.
    auto shown = [&] {
        return std::string(fuel->fuelPanel->activeSelf() ? "P" : "-") + (fuel->fuelAdding->activeSelf() ? "A" : "-") +
               (fuel->rewardVideoFuel->activeSelf() ? "V" : "-");
    };
    fuel->ActivateFuelCount();  // full tank: no video offer
    EXPECT_EQ(shown(), "-A-");
    // One bar is used up, since the video offer appears only when the tank has room.
    fuel->ReduceBars();
    fuel->ActivateFuelCount();
    EXPECT_EQ(shown(), "-AV");
    fuel->DeactivateFuel();
    EXPECT_EQ(shown(), "---");
    fuel->ActivateBothCount();
    EXPECT_EQ(shown(), "PA-");
    fuel->DeactivateBothCount();  // not the menu scene: the adding area goes too
    EXPECT_EQ(shown(), "---");
    // No advert manager exists in this test, so the call must get by without one and leave the
    // parts hidden.
    fuel->PlayAds();
    EXPECT_EQ(shown(), "---");
}

TEST_F(World, FuelFirstRunFillsTheTankOnce) {
    // The store is empty here, which is what makes this a first run: 10 bars, 600 s and the mark
    // that keeps it from happening again.
    auto [panel, fuel] = MakeFuelPanel(e);
    e.RunFrames(1);
    EXPECT_EQ(economy::FuelScript::instance.get(), fuel);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 10);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::TotalTime), 600);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::OneTime10), 1);
    EXPECT_EQ(fuel->percentageFuel->text, "100%");
    EXPECT_FLOAT_EQ(fuel->FillBar->fillAmount, 1);

    fuel->ReduceBars();
    fuel->ReduceBars();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 8);
    EXPECT_EQ(fuel->percentageFuel->text, "80%");
    // The bars count from 0, so with 8 left the indexes 0 to 7 are lit and index 8 is the first
    // dark one. The picture and the text follow the same count: 0.8 and 80%.
    EXPECT_FALSE(fuel->fuelBars[8]->activeSelf());
    EXPECT_TRUE(fuel->fuelBars[7]->activeSelf());
    EXPECT_FLOAT_EQ(fuel->FillBar->fillAmount, 0.8f);
}

TEST_F(World, FuelBarsStayWithinZeroAndTen) {
    auto [panel, fuel] = MakeFuelPanel(e);
    e.RunFrames(1);
    fuel->IncreaseBars();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 10);
    // Writing the count straight to the store is enough to empty the tank, because ReduceBars and
    // IncreaseBars start from the stored number.
    PlayerPrefs::SetInt(keys::TotalFuelBars, 0);
    fuel->ReduceBars();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 0);
    fuel->IncreaseBars();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 1);
}

TEST_F(World, FuelPanelTogglesAndASecondPanelIsDiscarded) {
    auto first = MakeFuelPanel(e);
    e.RunFrames(1);
    first.fuel->ActivatePanel();
    EXPECT_TRUE(first.fuel->activePanel->activeSelf());
    first.fuel->Back();
    EXPECT_FALSE(first.fuel->activePanel->activeSelf());
    first.fuel->DeactivateFuelBar();
    EXPECT_FALSE(first.fuel->fuelBar->activeSelf());
    first.fuel->ActivateFuelBar();
    EXPECT_TRUE(first.fuel->fuelBar->activeSelf());

    // Three bars is neither a full tank nor an empty one, so any change made to the stored fuel by
    // the second panel would show. The Handle turns false once its object is destroyed, where a
    // plain pointer would be left dangling.
    PlayerPrefs::SetInt(keys::TotalFuelBars, 3);
    engine::Handle<GameObject> second = MakeFuelPanel(e).panel;
    e.RunFrames(1);
    EXPECT_FALSE(second);
    EXPECT_EQ(economy::FuelScript::instance.get(), first.fuel);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalFuelBars), 3);
}

// ---- rate prompt -------------------------------------------------------------------------------

TEST_F(World, RatePromptAnswers) {
    std::vector<std::string> opened;
    // While this object lives, links to be opened land in `opened`, so the test sees the address
    // and no browser starts. Returning true reports the opening as a success.
    services::ScopedUrlLauncher launcher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    GameObject& owner = Obj("Rate");
    GameObject& panel = Obj("Panel", &owner);
    auto& rate = owner.AddComponent<economy::RateUs>();  // wakes now: no panel yet
    rate.RateUsPanel = &panel;

    struct Case {
        void (economy::RateUs::*answer)();
        int neverRepeat;
        bool rateusBool;
        bool opensStore;
    };
    // Only RateNow opens the store page. RateNow and NoThanks end the prompt for good, while
    // RemindLater leaves NeverRepeat at 0 so that it can come back.
    const Case cases[] = {{&economy::RateUs::RateNow, 1, true, true},
                          {&economy::RateUs::NoThanks, 1, false, false},
                          {&economy::RateUs::RemindLater, 0, true, false}};
    for (const Case& c : cases) {
        opened.clear();
        // The opposite of the expected value is stored first, so the check passes only if the
        // answer really writes its own. For RemindLater that is 1, which also shows that ShowPanel
        // itself does not look at NeverRepeat.
        PlayerPrefs::SetInt(keys::NeverRepeat, 1 - c.neverRepeat);
        rate.rateusBool = false;
        rate.ShowPanel();
        EXPECT_TRUE(panel.activeSelf());
        (rate.*c.answer)();
        EXPECT_FALSE(panel.activeSelf());
        EXPECT_EQ(PlayerPrefs::GetInt(keys::NeverRepeat), c.neverRepeat);
        EXPECT_EQ(rate.rateusBool, c.rateusBool);
        EXPECT_EQ(opened, c.opensStore ? std::vector<std::string>{services::Settings::Current().ratePage}
                                       : std::vector<std::string>{});
    }
}

// ---- reminders ---------------------------------------------------------------------------------

TEST_F(World, RemindersAreCancelledAtStartAndScheduledDaysAhead) {
    using namespace std::chrono;
    const auto start = system_clock::time_point(seconds(1750000000));
    auto clock = std::make_unique<engine::ManualClock>(start);
    engine::ManualClock* manual = clock.get();
    e.SetWallClock(std::move(clock));

    auto& service = services::LocalNotifications::Shared();
    service.RegisterChannel(economy::MobileAndroidNotification::Channel());
    // A reminder left from an earlier session, due in five hours. It must be gone after the first
    // frame of the notification object, though it never fell due.
    service.Schedule({0, "channel_id", "old", "old", "", "", start + hours(5)});

    GameObject& o = Obj("Notifications");
    auto& notifications = o.AddComponent<economy::MobileAndroidNotification>();
    e.RunFrames(1);
    EXPECT_TRUE(service.Pending().empty());

    // The free spin reminder is pushed first and is expected at index 0. The three fuel reminders
    // follow at 1 to 3, due after 24, 48 and 72 hours, so the index is also the number of days.
    notifications.PushFreeSpinNotification();
    notifications.PushGameNotification();
    const auto pending = service.Pending();
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[0].text, "Free Spin REWARD is waiting for you!");
    EXPECT_EQ(pending[0].fireTime, start + hours(24));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(pending[static_cast<std::size_t>(i)].text, "Ravik Fuel Restored - Go Ride more tracks!");
        EXPECT_EQ(pending[static_cast<std::size_t>(i)].fireTime, start + hours(24 * i));
    }
    for (const auto& n : pending) {
        EXPECT_EQ(n.title, "Ravik Quad Bike");
        EXPECT_EQ(n.channelId, "channel_id");
        EXPECT_EQ(n.smallIcon, "my_custom_icon_id");
        EXPECT_EQ(n.largeIcon, "my_custom_large_icon_id");
    }
    auto channel = service.Channel("channel_id");
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->name, "Default Channel");
    EXPECT_EQ(channel->description, "Generic notifications");
    EXPECT_EQ(channel->importance, 4);

    // While the game runs, reminders that fall due are delivered.
    std::vector<std::string> delivered;
    service.SetDeliverer([&](const services::Notification& n) { delivered.push_back(n.text); });
    // One second past the first day makes both reminders set for 24 hours due, and leaves those
    // for 48 and 72 hours pending.
    manual->Advance(hours(24) + seconds(1));
    e.RunSeconds(1.1f);
    EXPECT_EQ(delivered.size(), 2u);  // the free spin and the first fuel reminder
    EXPECT_EQ(service.Pending().size(), 2u);

    // A second notification object is discarded.
    engine::Handle<GameObject> dup = &Obj("Notifications2");
    dup->AddComponent<economy::MobileAndroidNotification>();
    e.RunFrames(1);
    EXPECT_FALSE(dup);
    EXPECT_EQ(economy::MobileAndroidNotification::instance.get(), &notifications);
    // The first object cancelled what was pending when it started. The discarded one must not do
    // so, or these two reminders would be lost.
    EXPECT_EQ(service.Pending().size(), 2u);
}

// ---- advert manager and analytics ----------------------------------------------------------------

TEST_F(World, WithVideosOffNoVideoIsShownAndFlagsStayPending) {
    services::HouseVideo::Config off;
    off.enabled = false;
    // With no loading delay, a missing video in the frames below comes from the switch and not
    // from waiting for one to load.
    off.loadDelaySeconds = 0;
    e.Service<services::HouseVideo>().Configure(off);
    GameObject& o = Obj("Ads");
    auto& ads = o.AddComponent<ads::MaxManager>();
    e.RunFrames(1);
    EXPECT_EQ(ads::MaxManager::_instance.get(), &ads);
    EXPECT_EQ(ads::MaxManager::rewardedAdUnitId, services::Settings::Current().rewardedAdUnitId);
    EXPECT_TRUE(services::Analytics::initialized());
    e.RunFrames(10);
    EXPECT_EQ(ads.sdk(), nullptr);
    EXPECT_FALSE(ads.rewardVideoAvailable());
    ads.fuelRewardVideo = true;
    // With nothing to show, the game must not be left paused, so the time scale stays 1. The fuel
    // request is neither paid nor dropped.
    ads.ShowRewarded();
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
    EXPECT_TRUE(ads.fuelRewardVideo);

    engine::Handle<GameObject> dup = &Obj("Ads2");
    dup->AddComponent<ads::MaxManager>();
    e.RunFrames(1);
    EXPECT_FALSE(dup);
    EXPECT_EQ(ads::MaxManager::_instance.get(), &ads);
}

TEST_F(World, CountedPairSendsFixedNameThenNameWithCount) {
    services::Analytics::Recorder events;
    ads::AnalyticsEvents::SendCountedPair("Crashed", keys::CrashedLevelTimes(5), "Crashed Level 5");
    ads::AnalyticsEvents::SendCountedPair("Crashed", keys::CrashedLevelTimes(5), "Crashed Level 5");
    ads::AnalyticsEvents::SendCountedPair("Crashed", keys::CrashedLevelTimes(5), "Crashed Level 5");
    // The last name ends in the new count: the text for level 5 followed by 3. Three calls with
    // two events each make six names.
    EXPECT_EQ(events.names().back(), "Crashed Level 53");
    EXPECT_EQ(events.names().size(), 6u);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::CrashedLevelTimes(5)), 3);
}

TEST_F(World, CountedNamesOfLevel1And11CollideAsTheyAlwaysHave) {
    // Nothing separates the level from the count: the 12th crash of level 1 and the 2nd of level 11
    // send the same name; the counters themselves stay apart.
    services::Analytics::Recorder events;
    for (int i = 0; i < 12; ++i)
        ads::AnalyticsEvents::SendCountedPair("Crashed", keys::CrashedLevelTimes(1), "Crashed Level 1");
    // Taken as a copy before the events of level 11 are recorded, because back() then returns a
    // different entry.
    const std::string level1 = events.names().back();
    for (int i = 0; i < 2; ++i)
        ads::AnalyticsEvents::SendCountedPair("Crashed", keys::CrashedLevelTimes(11), "Crashed Level 11");
    EXPECT_EQ(level1, "Crashed Level 112");
    EXPECT_EQ(events.names().back(), level1);
    // The counters are stored under a key for each level, so 12 and 2 stay separate although the
    // names sent are equal.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::CrashedLevelTimes(1)), 12);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::CrashedLevelTimes(11)), 2);
}
