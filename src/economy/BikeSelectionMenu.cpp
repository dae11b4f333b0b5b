/*
 * Turns what callers hand in into the state of the garage screen: stats become gauge fills and
 * colours, and a bike's locked or owned state decides which of the buy, price, select and in-use
 * objects are visible. Fuel actions go to the live FuelScript and video requests to the advert
 * manager; without that instance they do nothing. Awake has to run before ShowBikeStats, because
 * it sets the divisors, which start at 0.
 */
#include "economy/BikeSelectionMenu.h"

#include "ads/MaxManager.h"
#include "economy/BikeStats.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "flow/LoadingScreen.h"
#include "flow/Screens.h"
#include "platform/engine/Engine.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace economy {

using flow::screens::Hide;
using flow::screens::Show;
using storage::PlayerPrefs;

namespace {

void SetGauge(const engine::Handle<engine::GameObject>& gauge, float fraction) {
    if (!gauge) return;
    if (auto* image = gauge->GetComponent<ui::Image>()) {
        image->fillAmount = fraction;  // the image clamps it to 0..1
        // The colour comes from the fraction before clamping, so a stat above its maximum, such as
        // 77 / 70 = 1.1, still gets the top colour.
        image->color = BikeSelectionMenu::GaugeColor(fraction);
    }
}

}  // namespace

// Both edges belong to the middle band: a speed of 42 gives 42 / 70 = 0.6 and is already yellow,
// while 53 gives about 0.757 and is green.
engine::Color BikeSelectionMenu::GaugeColor(float fraction) {
    if (fraction < 0.6f) return kLow;
    if (fraction <= 0.75f) return kMiddle;
    return kHigh;
}

void BikeSelectionMenu::Awake() {
    instance = this;
    bikeSpeedmax = kSpeedMax;
    airRotationSpeedMax = kAirRotationSpeedMax;
    brakesmax = kBrakesMax;
}

void BikeSelectionMenu::Start() {
    if (FuelScript* fuel = FuelScript::instance.get()) fuel->ActivateFuelBar();
}

void BikeSelectionMenu::OnDestroy() {
    // Only the registered screen clears the handle, so destroying an older one cannot unregister
    // its successor.
    if (instance.get() == this) instance = nullptr;
}

void BikeSelectionMenu::ShowBikeStats(const BikeStats& stats) {
    SetGauge(speedFill, stats.speedF / bikeSpeedmax);
    SetGauge(airRotationFill, stats.airRotationSpeedf / airRotationSpeedMax);
    SetGauge(brakesFill, stats.brakesF / brakesmax);
    if (bikeNameText) bikeNameText->text = stats.bikeName;
}

void BikeSelectionMenu::BikeLocked(const BikeStats& stats) {
    Show(buyButton);
    Show(worthText);
    if (worthText)
        if (auto* text = worthText->GetComponentInChildren<ui::Text>()) text->text = std::to_string(stats.price);
    Hide(selectButton);
    Hide(selectedText);
}

void BikeSelectionMenu::BikeUnlocked(int bikeNumber) {
    Hide(buyButton);
    // The price means nothing for a bike already owned.
    Hide(worthText);
    // The default 0 makes bike 0 count as selected until a choice is stored.
    const bool selected = bikeNumber == PlayerPrefs::GetInt(keys::SelectedBike, 0);
    flow::screens::SetShown(selectButton, !selected);
    flow::screens::SetShown(selectedText, selected);
}

void BikeSelectionMenu::ShopPanelActive() { Show(shop); }
void BikeSelectionMenu::ShopPanelDeActivate() { Hide(shop); }

void BikeSelectionMenu::LoadMainLevel() {
    // Relies on the game scene directly following this one in the scene order.
    flow::LoadingScreen::ShowAndLoad(loadingPanel, engine(), engine().activeSceneIndex() + 1);
}

void BikeSelectionMenu::ReduceFuel() {
    if (FuelScript* fuel = FuelScript::instance.get()) fuel->ReduceBars();
}

void BikeSelectionMenu::FuelRewardVideo() {
    if (FuelScript* fuel = FuelScript::instance.get()) fuel->WatchRewardVideo();
}

void BikeSelectionMenu::WatchRewardVideo() {
    if (ads::MaxManager* ads = ads::MaxManager::_instance.get()) ads->ShowRewarded();
}

void Store::WatchRewardVideo() {
    if (ads::MaxManager* ads = ads::MaxManager::_instance.get()) {
        // Raised before the request, so the flag is in place however soon the video's outcome
        // arrives.
        ads->cashReward200 = true;
        ads->ShowRewarded();
    }
}

}  // namespace economy
