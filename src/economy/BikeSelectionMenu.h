#pragma once
// The garage screen of the menu scene: the three stat gauges and the bike's name, the buy and
// select buttons with the price, the lacking-coins panel (which the wheel of fortune uses too),
// the loading panel shown while the game scene loads, and the fuel and coin video buttons.
// Also here: the game scene's store panel (Store) and a reference holder of the garage screen
// (EnableTextBIke).
//
// Every screen reference is optional; a missing one is skipped.

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace ui {
class Text;
}

namespace economy {

class BikeStats;

class BikeSelectionMenu : public engine::Component {
public:
    using ObjectRef = engine::Handle<engine::GameObject>;

    // Gauge maxima of the three stats.
    static constexpr float kSpeedMax = 70;
    static constexpr float kAirRotationSpeedMax = 5000;
    static constexpr float kBrakesMax = 60;
    // Gauge colours: below 0.6 red, 0.6 to 0.75 yellow, above 0.75 green.
    static constexpr engine::Color kLow{1, 0, 0, 1};
    static constexpr engine::Color kMiddle{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
    static constexpr engine::Color kHigh{0, 1, 0, 1};

    // The live garage screen, set when it is created.
    static inline engine::Handle<BikeSelectionMenu> instance;

    ObjectRef speedFill, airRotationFill, brakesFill;  // objects with a filled ui::Image
    engine::Handle<ui::Text> bikeNameText;
    ObjectRef buyButton, selectButton;
    ObjectRef worthText;     // carries a ui::Text: a locked bike's price
    ObjectRef selectedText;  // "in use" mark, shown for the bike in "SelectedBike"
    ObjectRef shop;          // the lacking-coins panel
    ObjectRef loadingPanel;  // shown while the game scene loads; may carry a LoadingScreen

    // The colour of a gauge filled to `fraction`.
    static engine::Color GaugeColor(float fraction);

    // Gauges and name of the bike on show.
    void ShowBikeStats(const BikeStats& stats);
    // A bike still to buy: buy button and price shown, select button hidden.
    void BikeLocked(const BikeStats& stats);
    // An owned bike: buy button hidden; select button shown unless it is the selected bike.
    void BikeUnlocked(int bikeNumber);
    void ShopPanelActive();
    void ShopPanelDeActivate();
    // The play button: the loading panel, and the scene after this one loads behind it.
    void LoadMainLevel();
    // Spends one fuel bar.
    void ReduceFuel();
    // Asks for a fuel video.
    void FuelRewardVideo();
    // Asks for a video without a reward flag: in the menu scene it pays 200 coins.
    void WatchRewardVideo();

    void Awake() override;
    // Shows the fuel gauge, which the ride hides.
    void Start() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "BikeSelectionMenu"; }

private:
    float bikeSpeedmax = 0;
    float airRotationSpeedMax = 0;
    float brakesmax = 0;
};

// The store panel of the game scene: 200 coins for a video.
class Store : public engine::Component {
public:
    void WatchRewardVideo();
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "Store"; }
};

// Holds two references of the garage screen; it has no behaviour.
class EnableTextBIke : public engine::Component {
public:
    engine::Handle<engine::GameObject> textBike;
    engine::Handle<engine::GameObject> GarageButton;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "EnableTextBIke"; }
};

}  // namespace economy
