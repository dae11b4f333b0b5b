/*
 * Shows the rating panel and turns each answer into a stored NeverRepeat value, then hides the
 * panel and calls the menu manager's Finished() to resume the held-back finish.
 */
#include "economy/RateUs.h"

#include "economy/GameKeys.h"
#include "flow/MenuManager.h"
#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "platform/storage/PlayerPrefs.h"

namespace economy {

using storage::PlayerPrefs;

void RateUs::Awake() {
    instance = this;
    if (RateUsPanel) RateUsPanel->SetActive(false);
    rateusBool = false;
}

void RateUs::ShowPanel() {
    if (RateUsPanel) RateUsPanel->SetActive(true);
}

void RateUs::HidePanelAndFinish() {
    if (RateUsPanel) RateUsPanel->SetActive(false);
    if (flow::MenuManager* manager = flow::MenuManager::Instance.get()) manager->Finished();
}

void RateUs::RateNow() {
    services::OpenUrl(services::Settings::Current().ratePage);
    PlayerPrefs::SetInt(keys::NeverRepeat, 1);
    // Must be set before HidePanelAndFinish, which calls Finished() straight away; set later, the
    // flag would miss the finish it is meant for.
    rateusBool = true;
    HidePanelAndFinish();
}

void RateUs::NoThanks() {
    PlayerPrefs::SetInt(keys::NeverRepeat, 1);
    HidePanelAndFinish();
}

void RateUs::RemindLater() {
    rateusBool = true;
    PlayerPrefs::SetInt(keys::NeverRepeat, 0);
    HidePanelAndFinish();
}

}  // namespace economy
