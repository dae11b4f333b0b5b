/*
 * Runs the wheel of fortune from payment to prize, along with the choice of wheel design and the
 * return of the free spin. StartSpinning takes the free spin or the coins and starts the Spin
 * coroutine, which slows the wheel frame by frame and ends in Settle; Settle reads the angle and
 * calls Pay for each matching prize. m_spinning spans that whole path and blocks a second spin or
 * a change of design. The parts share their state through PlayerPrefs: FreeSpin sets the free-spin
 * flag, and the wheel reads and clears it.
 */
#include "economy/SpiningManager.h"

#include <algorithm>
#include <cmath>

#include "economy/BikeSelectionMenu.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "economy/MobileAndroidNotification.h"
#include "flow/GameAchievements.h"
#include "flow/Screens.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace economy {

using engine::Log;
using flow::screens::Hide;
using flow::screens::Show;
using storage::PlayerPrefs;

// ---- the wheel -------------------------------------------------------------------------------------

int SpiningManager::FinalAngleOf(float degrees) { return static_cast<int>(std::nearbyint(degrees)); }

// Both bounds are exclusive. With ranges 0 to 45 and 45 to 90, angle 46 gives index 1, while 45
// gives an empty list.
std::vector<std::size_t> SpiningManager::PrizesAt(const std::vector<prize>& table, int angle) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].minAngle < angle && angle < table[i].maxAngle) out.push_back(i);
    return out;
}

void SpiningManager::Start() {
    // With the default 8 sections this is 45. It only scales the turning speed in Spin and plays
    // no part in choosing the prize.
    totalAngle = static_cast<float>(TotalAngle(section));
    ShowButtons();
}

void SpiningManager::OnEnable() {
    // A design shown again may have been hidden while another one used the free spin.
    if (started() && !m_spinning) ShowButtons();
}

void SpiningManager::ShowButtons() {
    const bool free = PlayerPrefs::GetInt(keys::FreeSpin, 0) == 1;
    flow::screens::SetShown(spinFreeButton, free);
    flow::screens::SetShown(spinButtonForCash, !free);
    SetCashButtonUsable(true);
}

void SpiningManager::SetCashButtonUsable(bool usable) {
    if (spinButtonForCash)
        if (auto* b = spinButtonForCash->GetComponent<ui::Button>()) b->interactable = usable;
}

void SpiningManager::StartSpinning() {
    if (m_spinning) return;  // one spin at a time, paid once
    if (PlayerPrefs::GetInt(keys::FreeSpin, 0) == 1) {
        Hide(spinFreeButton);
        Show(spinButtonForCash);
        PlayerPrefs::SetInt(keys::FreeSpin, 0);
        SetCashButtonUsable(false);
        if (FreeSpin* f = FreeSpin::instance.get()) f->SpinTimeCounterBegin();
        if (auto* n = MobileAndroidNotification::instance.get()) n->PushFreeSpinNotification();
    } else {
        const int cash = PlayerPrefs::GetInt(keys::TotalCash, 0);
        // More coins than the price are needed; exactly the price is not enough.
        if (cash <= spinPrice) {
            if (BikeSelectionMenu* menu = BikeSelectionMenu::instance.get())
                menu->ShopPanelActive();
            else
                Show(shop);
            return;
        }
        // With a price of 100, a balance of 101 gets here and leaves 1, while 100 has already
        // opened the shop.
        PlayerPrefs::SetInt(keys::TotalCash, cash - spinPrice);
    }
    PlayerPrefs::Save();
    m_startingValueRotation = static_cast<float>(engine().random().Range(80, 120));
    m_spinning = true;
    StartCoroutine(Spin());
    SetCashButtonUsable(false);
}

engine::Task SpiningManager::Spin() {
    // The speed value decays towards 1, not 2, so it really does drop past the limit and the loop
    // ends. Each frame removes the share dt of its distance from 1: at dt 0.02, 100 becomes 98.02.
    // Starting values of 80 to 120 therefore spin for roughly 4.4 to 4.8 seconds. Capping the
    // share at 1 makes a very long frame land on 1 instead of overshooting below it.
    while (m_startingValueRotation > 2) {
        const float dt = time().smoothDeltaTime();
        engine::Transform& t = transform();
        t.SetLocalRotation(t.localRotation() *
                           engine::Quat::Euler({0, 0, m_startingValueRotation * dt * (totalAngle * 0.5f)}));
        m_startingValueRotation += (1 - m_startingValueRotation) * std::min(1.0f, dt);
        co_await engine::NextFrame{};
    }
    Settle();
}

void SpiningManager::Settle() {
    m_finalAngle = FinalAngleOf(transform().localEulerAngles().z);
    const std::vector<std::size_t> won = PrizesAt(Prizes, m_finalAngle);
    if (won.empty()) Log::Info("Wheel stopped at " + std::to_string(m_finalAngle) + ": on a border, no prize");
    // Overlapping ranges pay every prize that matches.
    for (std::size_t i : won) Pay(Prizes[i]);
    m_startingValueRotation = static_cast<float>(engine().random().Range(80, 110));
    m_spinning = false;
    SetCashButtonUsable(true);
}

void SpiningManager::OnDisable() {
    // A wheel hidden in mid-spin stops where it is and still pays what it was spent on.
    if (m_spinning) {
        // The coroutine is stopped before settling, so Spin cannot carry on later and pay the same
        // spin twice.
        StopAllCoroutines();
        Settle();
    }
}

// The prize, the win text and the achievement come before the active check, so a wheel hidden in
// mid-spin still grants them. When two prizes match, the text left showing is that of the later
// table entry.
void SpiningManager::Pay(const prize& p) {
    if (winText) winText->text = p.prizename;
    if (p.cash)
        CashUpgrade(p.cashAmount);
    else if (p.bike)
        BikeUnlocked(p.bikeNumber);
    else if (p.fuel)
        MoreFuel(p.fuelAmount);
    Log::Info("Wheel prize: " + p.prizename);
    flow::UnlockGameAchievement(flow::GameAchievement::LuckySpin);
    if (!isActiveAndEnabled()) return;  // settled while being hidden: no celebration
    Show(blastParticles);
    Invoke([this] { StopParticles(); }, kCelebrationSeconds);
    if (auto* source = GetComponent<audio::AudioSource>(); source && burstCrackers) source->PlayOneShot(burstCrackers);
    if (wonPanel)
        if (auto* a = wonPanel->GetComponent<ui::Animator>()) a->SetBool("Start", true);
    if (priceImageShowing) {
        // Clears the picture of an earlier win first, so pictures do not pile up under the holder.
        for (engine::Transform* child : priceImageShowing->transform().children()) engine().Destroy(&child->gameObject());
        if (p.priceImage) engine().Instantiate(p.priceImage, &priceImageShowing->transform());
    }
}

void SpiningManager::StopParticles() {
    Hide(blastParticles);
    if (auto* source = GetComponent<audio::AudioSource>()) source->Stop();
    if (wonPanel)
        if (auto* a = wonPanel->GetComponent<ui::Animator>()) a->SetBool("Start", false);
}

void SpiningManager::CashUpgrade(int amount) {
    PlayerPrefs::SetInt(keys::TotalCash, PlayerPrefs::GetInt(keys::TotalCash, 0) + amount);
    PlayerPrefs::Save();
}

void SpiningManager::BikeUnlocked(int bikeNumber) {
    // A bike won again is owned already; the list keeps one entry for it.
    AddBikeUnlocked(bikeNumber);
    PlayerPrefs::Save();
}

void SpiningManager::MoreFuel(int fuelAmount) {
    int bars = PlayerPrefs::GetInt(keys::TotalFuelBars, 0);
    // A full tank gains nothing. One bar short of the maximum, a prize of 3 is added and then cut
    // back to the maximum, as is a stored count above it.
    if (bars <= FuelScript::kMaxBars - 1) bars += fuelAmount;
    bars = std::min(bars, FuelScript::kMaxBars);
    PlayerPrefs::SetInt(keys::TotalFuelBars, bars);
    PlayerPrefs::Save();
    if (FuelScript* fuel = FuelScript::instance.get()) fuel->RefreshDisplay();
}

// ---- the designs -----------------------------------------------------------------------------------

void RandomlyWheelOfFortune::RandomizeWheels() {
    if (wheels.empty()) return;
    // Hiding a spinning wheel would run its OnDisable, which ends the spin and pays at once, so
    // the designs stay as they are until it stops.
    for (const auto& w : wheels)
        if (w)
            if (auto* s = w->GetComponent<SpiningManager>(); s && s->spinning()) return;
    m_selectedWheel = engine().random().Range(0, static_cast<int>(wheels.size()));
    for (std::size_t i = 0; i < wheels.size(); ++i)
        if (wheels[i]) wheels[i]->SetActive(static_cast<int>(i) == m_selectedWheel);
}

// ---- the daily free spin ---------------------------------------------------------------------------

void FreeSpin::Awake() {
    instance = this;
    const std::string stored = PlayerPrefs::GetString(keys::FreeSpinTime);
    // Without a stored time there is nothing to count from, so the flag keeps its present value.
    if (stored.empty()) return;
    const auto last = ParseDateTime(stored);
    if (!last) {
        Log::Warning("Stored FreeSpinTime \"" + stored + "\" is not a date and time; the free spin stays as it is");
        return;
    }
    // A stamp 23 hours 59 minutes old changes nothing; one exactly 24 hours old brings the spin
    // back. The check is made only here, so a day that runs out during play counts the next time
    // this object is created.
    if (engine().wallClock().Now() - *last >= std::chrono::hours(kHoursBetweenFreeSpins)) {
        PlayerPrefs::SetInt(keys::FreeSpin, 1);
        PlayerPrefs::Save();
    }
}

void FreeSpin::SpinTimeCounterBegin() {
    // Restarts the 24 hours that Awake measures. StartSpinning calls this when it uses up the free
    // spin, not for paid spins.
    PlayerPrefs::SetString(keys::FreeSpinTime, FormatDateTime(engine().wallClock().Now()));
    PlayerPrefs::Save();
}

}  // namespace economy
