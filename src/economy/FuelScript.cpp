/*
 * Keeps the fuel bars in PlayerPrefs and the running countdown in totalTime, which SaveState
 * writes out. Start and a focus return both use CatchUp to turn the time since the stored date
 * into bars; Update then counts down frame by frame and adds a bar at each expiry. Losing focus or
 * quitting saves the countdown with the current date and schedules a reminder for the moment the
 * tank will be full. Methods that change the bars read the stored number first and finish with
 * RefreshDisplay.
 */
#include "economy/FuelScript.h"

#include <chrono>
#include <cmath>

#include "ads/MaxManager.h"
#include "economy/GameKeys.h"
#include "economy/MobileAndroidNotification.h"
#include "economy/WinCashAmount.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Singleton.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace economy {

using engine::Log;
using storage::PlayerPrefs;

namespace {

constexpr const char* kMenuSceneName = "main menu";

void SetShown(const engine::Handle<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

// The stored countdown, within 0..600 s.
float StoredTotalTime() {
    const float stored = PlayerPrefs::GetFloat(keys::TotalTime, FuelScript::kRefillSeconds);
    // NaN needs its own test: every comparison with it is false, so it would pass the range
    // checks, and clamp would hand it back unchanged.
    if (std::isnan(stored) || stored < 0 || stored > FuelScript::kRefillSeconds) {
        const float safe = std::isnan(stored) ? FuelScript::kRefillSeconds
                                              : std::clamp(stored, 0.0f, FuelScript::kRefillSeconds);
        Log::Warning("Stored TotalTime " + std::to_string(stored) + " is outside 0 to 600 seconds; using " +
                     std::to_string(static_cast<int>(safe)));
        return safe;
    }
    return stored;
}

}  // namespace

int FuelScript::Bars() {
    const int stored = PlayerPrefs::GetInt(keys::TotalFuelBars, 0);
    if (stored >= 0 && stored <= kMaxBars) return stored;
    const int safe = std::clamp(stored, 0, kMaxBars);
    Log::Warning("Stored TotalFuelBars " + std::to_string(stored) + " is outside 0 to 10; using " +
                 std::to_string(safe));
    // Writing the clamped value back keeps Update, which calls this every frame, from logging the
    // same warning each time.
    PlayerPrefs::SetInt(keys::TotalFuelBars, safe);
    return safe;
}

std::string FuelScript::CountdownText(float seconds) {
    // Truncated toward zero, as the countdown has always shown it: 545.3 s is 9:05.
    const int minutes = static_cast<int>(seconds / 60);
    const float rest = std::fmod(seconds, 60.0f);
    // The leading zero is decided before truncation: 69.7 s leaves 9.7, which is below 10, so the
    // text is "1:09".
    return std::to_string(minutes) + (rest < 10 ? ":0" : ":") + std::to_string(static_cast<int>(rest));
}

void FuelScript::Start() {
    // A duplicate panel being discarded never takes over.
    if (gameObject().destroying()) return;
    instance = this;
    totalTime = kRefillSeconds;
    // The first-run values must be stored before CatchUp reads them. The flag is set last, so a
    // run cut short in between seeds them again.
    if (PlayerPrefs::GetInt(keys::OneTime10, 0) == 0) {
        PlayerPrefs::SetInt(keys::TotalFuelBars, keys::kFirstRunFuelBars);
        PlayerPrefs::SetFloat(keys::TotalTime, keys::kFirstRunTotalTime);
        PlayerPrefs::SetInt(keys::OneTime10, 1);
    }
    CatchUp();
    // Lets the first focus event after start-up through to release the counter, while m_focusLost
    // stays false so that the event does not repeat the catch-up just done.
    focusNow = true;
    m_focusLost = false;
}

void FuelScript::CatchUp() {
    using namespace std::chrono;
    int bars = Bars();
    totalTime = StoredTotalTime();
    const std::string text = PlayerPrefs::GetString(keys::PlayDateFuel);
    if (text.empty()) {
        RefreshDisplay();
        return;
    }
    const std::optional<engine::WallClock::TimePoint> stored = ParseDateTime(text);
    if (!stored) {
        Log::Warning("Stored PlayDateFuel \"" + text + "\" is not a date; no fuel refilled for the time away");
        RefreshDisplay();
        return;
    }
    double away = duration<double>(engine().wallClock().Now() - *stored).count();
    if (away < 0) {
        Log::Warning("The clock is behind the stored PlayDateFuel \"" + text + "\"; the time away counts as 0");
        away = 0;
    }
    // A full tank does not count down; otherwise a bar is due when the seconds left run out, and
    // then every 600 s.
    if (bars < kMaxBars && away >= totalTime) {
        // Example: 3 bars, 100 s left, 1400 s away. The first bar uses 100 s, leaving after =
        // 1300; gained = 1 + 2 = 3, so there are 6 bars, and 1300 mod 600 = 100 s of the next wait
        // are over, leaving 500 s.
        const double after = away - totalTime;
        const double gained = 1 + std::floor(after / kRefillSeconds);
        // The limit is applied while the sum is still a double, so a very long absence cannot
        // overflow the int.
        bars = static_cast<int>(std::min<double>(kMaxBars, bars + gained));
        totalTime = bars >= kMaxBars ? kRefillSeconds
                                     : kRefillSeconds - static_cast<float>(std::fmod(after, kRefillSeconds));
        PlayerPrefs::SetInt(keys::TotalFuelBars, bars);
    } else if (bars < kMaxBars) {
        // Too little time passed for a bar, so the wait only gets shorter: 400 s left and 150 s
        // away leave 250 s.
        totalTime -= static_cast<float>(away);
    }
    RefreshDisplay();
}

void FuelScript::Update() {
    if (stopCounter) return;
    const int bars = Bars();
    // totalTime is left alone while the tank is full, so the countdown resumes from the same
    // seconds once a bar is spent.
    if (bars >= kMaxBars) {
        if (percentageFuel) percentageFuel->text = std::to_string(bars * 10) + "%";
        ShowCountdown("Full");
        return;
    }
    totalTime -= time().unscaledDeltaTime();
    min = totalTime / 60;
    sec = std::fmod(totalTime, 60.0f);
    // Drawn before the expiry test, so the last frame may pass a value just under 0; -0.02 still
    // reads "0:00".
    ShowCountdown(CountdownText(totalTime));
    if (totalTime <= 0) {
        // One expiry gives one bar and a fresh 600 s; the fraction of a frame past 0 is dropped,
        // whereas CatchUp carries its remainder over.
        totalTime = kRefillSeconds;
        if (bars <= kMaxBars - 1) PlayerPrefs::SetInt(keys::TotalFuelBars, bars + 1);
        RefreshDisplay();
    }
}

void FuelScript::ShowCountdown(const std::string& text) {
    if (!textShow) return;
    if (auto* label = textShow->GetComponent<ui::Text>()) label->text = text;
}

void FuelScript::OnApplicationFocus(bool focused) {
    if (!focused) {
        // Stops Update while unfocused; otherwise the same seconds could be counted once by frames
        // and again by CatchUp.
        stopCounter = true;
        focusNow = true;
        m_focusLost = true;
        SaveState();
        return;
    }
    // A focus gain without a loss since the last one is ignored.
    if (!focusNow) return;
    if (m_focusLost) {
        // Must come before the counter is released, since it replaces totalTime with the stored
        // value less the time away.
        CatchUp();
        if (auto* reminders = MobileAndroidNotification::instance.get()) reminders->CancelGameNotifications();
    }
    stopCounter = false;
    focusNow = false;
    m_focusLost = false;
}

void FuelScript::OnApplicationQuit() { SaveState(); }

void FuelScript::SaveState() {
    const auto now = engine().wallClock().Now();
    // Never a negative wait on disk: a countdown left below 0 means a bar is due at once anyway.
    PlayerPrefs::SetFloat(keys::TotalTime, std::max(totalTime, 0.0f));
    PlayerPrefs::SetString(keys::PlayDateFuel, FormatDateTime(now));
    if (auto* reminders = MobileAndroidNotification::instance.get()) {
        // The reminder is either scheduled anew or cancelled, so one from an earlier fuel level
        // does not outlive a tank that is now full.
        if (auto full = FullAt(now)) reminders->PushGameNotification(*full);
        else reminders->CancelGameNotifications();
    }
}

std::optional<engine::WallClock::TimePoint> FuelScript::FullAt(engine::WallClock::TimePoint now) const {
    const int bars = Bars();
    if (bars >= kMaxBars) return std::nullopt;
    // The running wait yields one bar and each further missing bar takes 600 s: with 7 bars and
    // 120 s left, 120 + 2 x 600 = 1320 s.
    const double seconds = std::max(totalTime, 0.0f) + static_cast<double>(kMaxBars - 1 - bars) * kRefillSeconds;
    return now + std::chrono::duration_cast<engine::WallClock::TimePoint::duration>(std::chrono::duration<double>(seconds));
}

void FuelScript::RefreshDisplay() {
    const int bars = Bars();
    if (FillBar) FillBar->fillAmount = static_cast<float>(bars) / kMaxBars;
    if (percentageFuel) percentageFuel->text = std::to_string(bars * 10) + "%";
    for (std::size_t i = 0; i < fuelBars.size(); ++i)
        if (fuelBars[i]) fuelBars[i]->SetActive(static_cast<int>(i) < bars);
}

bool FuelScript::IncreaseBars() {
    const int bars = Bars();
    // Stays true with a full tank, where nothing needs writing.
    bool stored = true;
    if (bars <= kMaxBars - 1) stored = PlayerPrefs::SetInt(keys::TotalFuelBars, bars + 1);
    RefreshDisplay();
    return stored;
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

void FuelScript::BuyFuelWithCash() {
    // Checked here because IncreaseBars also reports success on a full tank, and the coins would
    // then be taken for no bar.
    if (Bars() >= kMaxBars) return;
    if (PlayerPrefs::GetInt(keys::TotalCash, 0) <= fuelAmount) {
        SetShown(shopAmount, true);
        return;
    }
    // The bar first: when it cannot be stored, no coins are taken for it.
    if (!IncreaseBars()) return;
    TotalCash::Add(-fuelAmount);
}

void FuelScript::ActivateFuelCount() {
    SetShown(fuelAdding, true);
    if (Bars() < kMaxBars) SetShown(rewardVideoFuel, true);
}

void FuelScript::DeactivateFuel() {
    SetShown(fuelAdding, false);
    SetShown(rewardVideoFuel, false);
}

void FuelScript::DeactivateFromLevelScreen() { DeactivateFuel(); }

void FuelScript::ActivateBothCount() {
    SetShown(fuelAdding, true);
    SetShown(rewardVideoFuel, false);
    SetShown(fuelPanel, true);
}

void FuelScript::DeactivateBothCount() {
    // In the menu scene the adding area stays open and gets back the video button that
    // ActivateBothCount hid; in other scenes the area closes.
    if (engine().activeSceneName() != kMenuSceneName)
        SetShown(fuelAdding, false);
    else
        SetShown(rewardVideoFuel, true);
    SetShown(fuelPanel, false);
}

void FuelScript::PlayAds() {}

void FuelScript::ActivatePanel() { SetShown(activePanel, true); }
void FuelScript::Back() { SetShown(activePanel, false); }
void FuelScript::ActivateFuelBar() { SetShown(fuelBar, true); }
void FuelScript::DeactivateFuelBar() { SetShown(fuelBar, false); }

void FuelPanelSingleTon::Awake() {
    // Done in Awake so that a duplicate is already being destroyed when FuelScript::Start tests
    // for it.
    engine::KeepSingleInstance(*this, instance);
}

}  // namespace economy
