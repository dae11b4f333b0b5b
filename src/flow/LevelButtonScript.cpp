/*
 * Runs the buttons of the level list and two handlers of the pause screen. SetLevelNumber works
 * out from the stored progress whether a level is open; LoadLevel obeys that result, and
 * UnlockLevel leaves the level number with the advert manager before asking for a video.
 * UnlockthisLevel opens the button in place, without reading the progress again.
 */
#include "flow/LevelButtonScript.h"

#include "ads/MaxManager.h"
#include "economy/GameKeys.h"
#include "flow/MenuManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Text.h"

namespace flow {

namespace keys = economy::keys;
using storage::PlayerPrefs;

void LevelButtonScript::SetLevelNumber(int levelNumber) {
    LevelName = levelNumber;
    LevelLocked = true;
    if (_Text) _Text->text = std::to_string(levelNumber);
    // Either source opens the level: with a levelMax of 5, levels 1 to 5 are open, and level 7 is
    // open only if the reward list contains it.
    if (PlayerPrefs::GetInt(keys::levelMax, 0) >= levelNumber) LevelLocked = false;
    if (economy::RewardLevelContains(PlayerPrefs::GetString(keys::RewardLevel), levelNumber)) LevelLocked = false;
    if (LevelLocked) {
        if (rewardButton) rewardButton->SetActive(true);
        if (scoreText) scoreText->text.clear();
        return;
    }
    ShowPlayable("Play");
}

void LevelButtonScript::ShowPlayable(const char* noBestCaption) {
    if (_Text) {
        _Text->text = std::to_string(LevelName);
        _Text->color = engine::Color::White();
    }
    if (rewardButton) rewardButton->SetActive(false);
    if (!scoreText) return;
    const std::string bestKey = keys::Best(LevelName);
    // The key is tested rather than the value, so a level never finished is told apart from a
    // stored time. A best time is added after the text already in the caption, while the other
    // caption replaces it.
    if (PlayerPrefs::HasKey(bestKey)) {
        scoreText->text += " - " + MenuManager::FormatTime(PlayerPrefs::GetFloat(bestKey, 0));
        scoreText->color = engine::Color::Cyan();
    } else {
        scoreText->text = noBestCaption;
    }
}

void LevelButtonScript::LoadLevel() {
    MenuManager* manager = MenuManager::Instance.get();
    // The click comes before the lock test, so a locked button still answers the press.
    if (manager) manager->PlayButtonSound();
    if (LevelLocked) return;
    engine::Log::Info("Level Not Locked");
    if (manager) manager->LoadLevel(LevelName);
}

void LevelButtonScript::UnlockLevel() {
    ads::MaxManager* ads = ads::MaxManager::_instance.get();
    if (!ads) return;
    // The request is filled in before the video is shown, so the level is already known if the
    // reward arrives during the call.
    ads->UnlockReward = true;
    ads->levelNumRew = LevelName;
    ads->ShowRewarded();
}

void LevelButtonScript::UnlockthisLevel() {
    ShowPlayable("No Score");
    LevelLocked = false;
}

void LevelButtonScript::GetBestScoreCallback(std::exception_ptr /*error*/) {}

void LevelSelectButtonPress::ButtonPress() {
    engine::Engine& e = engine();
    // Each lookup is tested, so the press still reaches the manager when the display or the
    // vehicle is absent.
    if (engine::GameObject* gui = e.Find("InGameGUI")) gui->SetActive(false);
    if (engine::GameObject* vehicle = e.Find("Motorcycle")) e.Destroy(vehicle);
    if (MenuManager* manager = MenuManager::Instance.get()) manager->PausePressed();
}

void LevelSelectButtonPress::RestartPress() {
    if (MenuManager* manager = MenuManager::Instance.get()) manager->Restart();
}

}  // namespace flow
