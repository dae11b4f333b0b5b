#include "economy/FuelScript.h"

#include "ads/MaxManager.h"
#include "economy/GameKeys.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Singleton.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace economy {

using storage::PlayerPrefs;

namespace {
void SetShown(const engine::Handle<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}
}  // namespace

int FuelScript::Bars() { return PlayerPrefs::GetInt(keys::TotalFuelBars, 0); }

void FuelScript::Start() {
    // A duplicate panel being discarded never takes over.
    if (gameObject().destroying()) return;
    instance = this;
    totalTime = kRefillSeconds;
    if (PlayerPrefs::GetInt(keys::OneTime10, 0) == 0) {
        PlayerPrefs::SetInt(keys::TotalFuelBars, keys::kFirstRunFuelBars);
        PlayerPrefs::SetFloat(keys::TotalTime, keys::kFirstRunTotalTime);
        PlayerPrefs::SetInt(keys::OneTime10, 1);
    }
    totalTime = PlayerPrefs::GetFloat(keys::TotalTime, kRefillSeconds);
    RefreshDisplay();
    focusNow = true;
}

void FuelScript::RefreshDisplay() {
    const int bars = Bars();
    if (FillBar) FillBar->fillAmount = static_cast<float>(bars) / kMaxBars;
    if (percentageFuel) percentageFuel->text = std::to_string(bars * 10) + "%";
    for (std::size_t i = 0; i < fuelBars.size(); ++i)
        if (fuelBars[i]) fuelBars[i]->SetActive(static_cast<int>(i) < bars);
}

void FuelScript::IncreaseBars() {
    const int bars = Bars();
    if (bars <= kMaxBars - 1) PlayerPrefs::SetInt(keys::TotalFuelBars, bars + 1);
    RefreshDisplay();
}

void FuelScript::ReduceBars() {
    const int bars = Bars();
    if (bars > 0) PlayerPrefs::SetInt(keys::TotalFuelBars, bars - 1);
    RefreshDisplay();
}

void FuelScript::WatchRewardVideo() {
    if (ads::MaxManager* ads = ads::MaxManager::_instance.get()) {
        ads->fuelRewardVideo = true;
        ads->ShowRewarded();
    }
}

void FuelScript::ActivatePanel() { SetShown(activePanel, true); }
void FuelScript::Back() { SetShown(activePanel, false); }
void FuelScript::ActivateFuelBar() { SetShown(fuelBar, true); }
void FuelScript::DeactivateFuelBar() { SetShown(fuelBar, false); }

void FuelPanelSingleTon::Awake() {
    engine::KeepSingleInstance(*this, instance);
}

}  // namespace economy
