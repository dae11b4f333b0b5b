// MenuManager: checkpoint operations and restarts, the crash sequence, the finish, the next level,
// pause, restart and play again.

#include <algorithm>

#include "ads/AnalyticsEvents.h"
#include "ads/MaxManager.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "economy/RateUs.h"
#include "economy/WinCashAmount.h"
#include "flow/GameAchievements.h"
#include "flow/MenuManager.h"
#include "flow/Screens.h"
#include "platform/engine/Log.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Text.h"
#include "ride/CameraShake.h"

namespace flow {

using namespace screens;
namespace keys = economy::keys;
using engine::Log;
using storage::PlayerPrefs;

namespace {
economy::FuelScript* Fuel() { return economy::FuelScript::instance.get(); }

// Raises "levelMax" to level + 1 when `level` is not below it (flushed).
void UnlockAfter(int level) {
    if (level >= PlayerPrefs::GetInt(keys::levelMax, 0)) {
        PlayerPrefs::SetInt(keys::levelMax, level + 1);
        PlayerPrefs::Save();
    }
}
}  // namespace

// ---- checkpoints and restarts ----------------------------------------------------------------------

void MenuManager::DeleteCheckpoint() {
    _DeathCount = 0;
    PlayerPrefs::DeleteKey(keys::RecordingDistance);
    PlayerPrefs::DeleteKey(keys::Recording);
    PlayerPrefs::DeleteKey(keys::CurrentTime);
    PlayerPrefs::DeleteKey(keys::CheckPoint(_LevelNumber));
    PlayerPrefs::DeleteKey(keys::CheckPointTime(_LevelNumber));
    PlayerPrefs::Save();
}

void MenuManager::DontDeleteCheckPoints() {
    deleteCheckPoints = true;
    Log::Info(std::string("Deleting") + (deleteCheckPoints ? "True" : "False"));
}

void MenuManager::RestartCourse() {
    DeleteCheckpoint();
    DestroyPlayers(engine());
    LoadLevel(_LevelNumber);
}

void MenuManager::RestartCourseNow() {
    if (auto* cash = economy::WinCashAmount::instance.get()) cash->Reset();
    RestartCourse();
}

void MenuManager::RestartButtonStart() { _RestartTimer = 0; }

void MenuManager::RestartButtonEnd() {
    if (_RestartTimer >= 1)
        RestartCourse();
    else
        Restart();
    _RestartTimer = -1;
}

void MenuManager::WatchRewardCheckPoint() {
    if (ads::MaxManager* ads = ads::MaxManager::_instance.get(); ads && ads->rewardVideoAvailable()) ads->ShowRewarded();
    Log::Info("I am here");
}

// ---- crash -----------------------------------------------------------------------------------------

void MenuManager::Crashed() {
    if (IsShown(_PausedScreen) || _Crashed) return;
    _Crashed = true;
    engine().input().RequestRumble(0.8f, 0.4f);  // felt on a pad that can rumble
    StartCoroutine(CrashSequence());
}

engine::Task MenuManager::CrashSequence() {
    engine::Time& clock = engine().time();
    const int n = _LevelNumber;

    ++_DeathCount;
    Hide(_CrashedSubScreen);
    Hide(_SkipLevel);
    if (_CameraShake) _CameraShake->DoShake(0.1f);
    if (_CrashedLabel) _CrashedLabel->gameObject().SetActive(false);
    Hide(_GameScreen1);
    Hide(_GameScreen2);
    PlayOneShot(_CrashedClip);
    clock.SetTimeScale(0.8f);
    Log::Info("Leve nUmber" + std::to_string(n) + " Bike Selected " + std::to_string(bikeSelected));

    // Slow motion down to 0.3; the scale then stays there until a load, pause toggle or the list
    // sets it back to 1.
    while (clock.timeScale() > 0.3f) {
        clock.SetTimeScale(clock.timeScale() - 0.5f * clock.deltaTime());
        co_await engine::WaitForEndOfFrame{};
    }

    Show(_CrashedScreen);
    if (auto* fuel = Fuel()) fuel->ActivateFuelBar();
    SetShown(restartCheckPointButton, PlayerPrefs::HasKey(keys::CheckPoint(n)));
    ads::AnalyticsEvents::SendCountedPair("Crashed", keys::CrashedLevelTimes(n), "Crashed Level " + std::to_string(n));
    achievements::Crashed();
    Show(_CrashedSubScreen);
}

// ---- finish ----------------------------------------------------------------------------------------

void MenuManager::Finished() {
    const int n = _LevelNumber;
    Hide(_GameScreen1);
    Hide(_GameScreen2);
    if (auto* fuel = Fuel()) Hide(fuel->fuelBar);

    // The rate prompt comes first; each of its answers calls Finished again. Without a prompt in
    // the scene the win goes on at once, so a finish can never be left without its win screen.
    economy::RateUs* rate = economy::RateUs::instance.get();
    if (rate && PlayerPrefs::GetInt(keys::NeverRepeat, 0) == 0 && !rate->rateusBool) {
        rate->ShowPanel();
        return;
    }
    if (rate) rate->rateusBool = false;

    UnlockAfter(n);
    Hide(_GameScreen1);
    Hide(_GameScreen2);
    Show(_WinScreen);
    ads::AnalyticsEvents::SendCountedPair("Complete", keys::CompletedLevelTimes(n),
                                          "Completed Level " + std::to_string(n));
    DeleteCheckpoint();

    const std::string bestKey = keys::Best(n);
    const bool hadBest = PlayerPrefs::HasKey(bestKey);
    const float previous = PlayerPrefs::GetFloat(bestKey, 0);
    if (!hadBest || _LevelTimer < previous) {
        PlayerPrefs::SetFloat(bestKey, _LevelTimer);
        PlayerPrefs::Save();
    }
    PostRideTime(n, _LevelTimer);

    std::string win = "YOUR TIME: " + (_TimeLabel ? _TimeLabel->text : FormatTime(_LevelTimer));
    if (previous != 0) win += "\nBEST Time: " + FormatTime(previous);
    SetText(_WinLabel, win);
    PlayOneShot(_WinClip);
    achievements::LevelFinished(n, _LevelTimer, m_rideFromStart);
}

// ---- next level, pause, restart --------------------------------------------------------------------

void MenuManager::LoadNextLevel(bool /*finished*/) {
    DeleteCheckpoint();
    UnlockAfter(_LevelNumber);
    // After the showcase (a number below the levels') comes level 1.
    _LevelNumber = std::max(_LevelNumber, 0) + 1;
    if (_LevelNumber > kLevelCount) {
        _LevelNumber = kLevelCount;
        ShowOverlayOpaque();
        LoadLevelSelect();
    } else {
        LoadLevel(_LevelNumber);
    }
    if (PlayerPrefs::GetInt(keys::TotalFuelBars, 0) <= 0) {
        if (auto* fuel = Fuel()) fuel->ActivatePanel();
        return;
    }
    Hide(_CrashedScreen);
    Hide(_WinScreen);
}

void MenuManager::LoadNextLevelButtonPress() { LoadNextLevel(true); }

void MenuManager::PausePressed() {
    engine::Time& clock = engine().time();
    if (clock.timeScale() != 1.0f) {
        Hide(_PausedScreen);
        Show(_GameScreen2);
        clock.SetTimeScale(1);
        Show(_GameScreen1);
        return;
    }
    Show(_PausedScreen);
    Hide(_GameScreen1);
    Hide(_GameScreen2);
    if (auto* fuel = Fuel()) fuel->DeactivateFuelBar();
    // Not 0: a tiny scale keeps the paused frame's time-based screen work alive.
    clock.SetTimeScale(0.0001f);
    SetShown(pauseCheckPoint, PlayerPrefs::HasKey(keys::CheckPoint(_LevelNumber)));
}

void MenuManager::Restart() {
    DestroyPlayers(engine());
    LoadLevel(_LevelNumber);
}

void MenuManager::PlayAgain() { LoadLevel(_LevelNumber); }

void MenuManager::SkipLevel() {}
void MenuManager::ActivateWheel() {}
void MenuManager::ScorePostedCallback(long /*score*/, std::exception_ptr /*error*/) {}

}  // namespace flow
