#pragma once
// Fuel bars (0 to 10, stored "TotalFuelBars"): a level starts only with at least one. This
// component lives on the persistent fuel panel: the bars and their gauge, the refill countdown
// (a bar every 600 s of real time, shown as m:ss or "Full"), the catch-up for the time the game
// was away, the out-of-fuel panel and the fuel shop.
//
// Real time: the countdown runs on unscaled frame time while the game has focus; the time away
// (closed, or out of focus) is measured with the engine's wall clock between the date stored on
// focus loss or quit ("PlayDateFuel", with the seconds left in "TotalTime") and the start or the
// focus return. A stored date is applied by one catch-up only.
//
// Decisions where the rules leave a choice:
//   - no stored date, or one that does not parse: no bars are added and the countdown goes on
//     from "TotalTime" (logged when the text is unreadable);
//   - a date in the future (the clock was set back): the time away counts as 0, never negative;
//   - the catch-up counts each bar when its 600 s are really over, starting from the seconds that
//     were left, and keeps the exact remainder; when the tank fills the countdown starts afresh;
//   - stored bars outside 0..10 and a stored countdown outside 0..600 s are logged and clamped.

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/WallClock.h"

namespace ui {
class Image;
class Text;
}  // namespace ui

namespace economy {

class FuelScript : public engine::Component {
public:
    static constexpr int kMaxBars = 10;
    static constexpr float kRefillSeconds = 600;

    // The live fuel system, set when it starts.
    static inline engine::Handle<FuelScript> instance;

    std::vector<engine::Handle<engine::GameObject>> fuelBars;  // icon i shown exactly when i < bars
    engine::Handle<ui::Image> FillBar;         // fill fraction bars / 10
    engine::Handle<ui::Text> percentageFuel;   // bars x 10 followed by "%"
    engine::Handle<engine::GameObject> textShow;  // countdown or "Full" (a ui::Text on it)
    engine::Handle<engine::GameObject> fuelBar;   // the gauge on menus and the crash screen
    engine::Handle<engine::GameObject> activePanel;  // shown when a level cannot start for lack of fuel
    engine::Handle<engine::GameObject> fuelPanel;    // the fuel shop
    engine::Handle<engine::GameObject> fuelAdding;   // the shop's area for adding fuel
    engine::Handle<engine::GameObject> rewardVideoFuel;  // the shop's video button
    engine::Handle<engine::GameObject> shopAmount;   // "not enough coins"
    int fuelAmount = 0;  // price of one bar in coins

    // One bar more, at most 10; refreshes the display. False only when the store could not write.
    bool IncreaseBars();
    // One bar less, at least 0; refreshes the display.
    void ReduceBars();
    // Asks the advert manager for a fuel video.
    void WatchRewardVideo();
    // Show / hide the out-of-fuel panel.
    void ActivatePanel();
    void Back();
    // Show / hide the fuel gauge.
    void ActivateFuelBar();
    void DeactivateFuelBar();

    // ---- handlers of the fuel shop's controls
    // A bar for `fuelAmount` coins: needs strictly more coins than the price ("not enough coins"
    // shows otherwise); nothing happens with a full tank.
    void BuyFuelWithCash();
    void ActivateFuelCount();         // show the adding area, and the video button when not full
    void DeactivateFuel();            // hide the adding area and the video button
    void DeactivateFromLevelScreen(); // the same
    void ActivateBothCount();         // show the adding area and the shop, hide the video button
    void DeactivateBothCount();       // hide the shop (and outside the menu scene the adding area)
    void PlayAds();                   // does nothing

    // Gauge fill, percentage text and bar icons from the stored bars.
    void RefreshDisplay();

    // The stored bars, clamped to 0..10 (a stored value outside is logged and written back clamped).
    static int Bars();
    // Seconds left until the next bar.
    float totalTimeLeft() const { return totalTime; }
    // The text the countdown shows for `seconds` left: "9:05", "0:59".
    static std::string CountdownText(float seconds);
    // When the tank will be full if nothing is spent, from the stored state at `now`; nothing when
    // it is full already.
    std::optional<engine::WallClock::TimePoint> FullAt(engine::WallClock::TimePoint now) const;

    void Start() override;
    void Update() override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;
    std::string TypeName() const override { return "FuelScript"; }

private:
    void CatchUp();
    void SaveState();
    void ShowCountdown(const std::string& text);

    float totalTime = kRefillSeconds;
    float min = 0;
    float sec = 0;
    bool stopCounter = false;
    bool focusNow = false;
    // Focus was lost (and a date stored) since the last catch-up: only then does a focus return
    // catch up, so the date stored before start-up is never applied twice.
    bool m_focusLost = false;
};

// Keeps exactly one fuel panel alive for the whole run: a second panel made by a later scene load
// is discarded before its fuel component starts.
class FuelPanelSingleTon : public engine::Component {
public:
    static inline engine::Handle<FuelPanelSingleTon> instance;
    void Awake() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "FuelPanelSingleTon"; }
};

}  // namespace economy
