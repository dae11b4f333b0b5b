/*
 * Holds the coins earned by one finish and pays them into the stored balance. PayFinish hands a
 * reward to the live display, which remembers it, shows it and credits it; DoubleAmount can pay
 * the same sum again, and Reset clears it. TotalCash reads the balance back from the preferences
 * on every update, so its label follows whatever was stored last.
 */
#include "economy/WinCashAmount.h"

#include <string>

#include "ads/MaxManager.h"
#include "economy/GameKeys.h"
#include "platform/engine/Log.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace economy {

using storage::PlayerPrefs;

void WinCashAmount::Start() {
    instance = this;
    if (doubleCashButton) doubleCashButton->interactable = true;
    amountEarned = 0;
}

void WinCashAmount::ShowAmount() {
    if (amountEarnedText) amountEarnedText->text = std::to_string(amountEarned) + " Coins";
}

void WinCashAmount::TotalAmount(int totalEarnedCash) {
    amountEarned = totalEarnedCash;
    ShowAmount();
    TotalCash::Add(amountEarned);
}

// The first credit was made by TotalAmount, so this adds only the same sum again: a reward of 300
// has 300 more credited and is then shown as 600. The write comes first, so a failed one leaves
// the amount and the panel as they were.
bool WinCashAmount::DoubleAmount() {
    if (!TotalCash::Add(amountEarned)) return false;
    amountEarned *= 2;
    ShowAmount();
    if (winCashObject) winCashObject->SetActive(false);
    return true;
}

void WinCashAmount::WatchRewardVideo() {
    if (ads::MaxManager* ads = ads::MaxManager::_instance.get()) {
        ads->cashRewardVideo = true;
        ads->ShowRewarded();
    }
    if (doubleCashButton) doubleCashButton->interactable = false;
}

void WinCashAmount::Reset() {
    if (doubleCashButton) doubleCashButton->interactable = true;
    amountEarned = 0;
}

void WinCashAmount::PayFinish(int totalEarnedCash) {
    if (WinCashAmount* live = instance.get()) {
        live->TotalAmount(totalEarnedCash);
        return;
    }
    engine::Log::Warning("No win screen reward display is live; " + std::to_string(totalEarnedCash) +
                         " coins credited to the balance directly");
    TotalCash::Add(totalEarnedCash);
}

bool TotalCash::Add(int coins) {
    return PlayerPrefs::SetInt(keys::TotalCash, PlayerPrefs::GetInt(keys::TotalCash, 0) + coins);
}

void TotalCash::FirstRun() {
    if (PlayerPrefs::GetInt(keys::OneTime2, 0) != 0) return;
    PlayerPrefs::SetInt(keys::TotalCash, keys::kFirstRunCash);
    PlayerPrefs::SetInt(keys::FreeSpin, 1);
    // The flag is written last, after the values it guards, so a set-up that stops earlier is done
    // again.
    PlayerPrefs::SetInt(keys::OneTime2, 1);
}

void TotalCash::Start() {
    FirstRun();
    m_text = GetComponent<ui::Text>();
}

void TotalCash::Update() {
    if (m_text) m_text->text = std::to_string(PlayerPrefs::GetInt(keys::TotalCash, 0));
}

}  // namespace economy
