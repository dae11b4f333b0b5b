#pragma once
// Fuel bars (0 to 10, stored "TotalFuelBars"): a level starts only with at least one. This
// component lives on the persistent fuel panel and owns the fuel gauge, the out-of-fuel panel and
// the bar operations other screens call.
//
// Here: the start-up with the first-run set-up, the display, the bar operations and the panel and
// gauge toggles. The refill countdown, the catch-up over real time, focus handling and the fuel
// shop come with the fuel system's own work.

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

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
    engine::Handle<engine::GameObject> fuelPanel;
    engine::Handle<engine::GameObject> fuelAdding;
    engine::Handle<engine::GameObject> rewardVideoFuel;
    engine::Handle<engine::GameObject> shopAmount;
    int fuelAmount = 0;  // price of one bar in coins

    // One bar more, at most 10; refreshes the display.
    void IncreaseBars();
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
    // Gauge fill, percentage text and bar icons from the stored bars.
    void RefreshDisplay();

    static int Bars();
    float totalTimeLeft() const { return totalTime; }

    void Start() override;
    std::string TypeName() const override { return "FuelScript"; }

private:
    float totalTime = kRefillSeconds;
    float min = 0;
    float sec = 0;
    bool stopCounter = false;
    bool focusNow = false;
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
