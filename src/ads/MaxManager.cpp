/*
 * Keeps a rewarded video cycle going by reacting to the provider's callbacks. Start registers the
 * listener and requests the first load; a failed load sets m_retryIn, which Update counts down to
 * the next attempt, while closing, a display failure and a reward each request a new load.
 * ShowRewarded saves the time scale and volume and sets both to 0, and RestoreGame puts them back
 * once, whichever callback arrives first. PayReward chooses the payout from the request flags and
 * counts it if it succeeded. Working and StopMusic stand apart from this cycle.
 */
#include "ads/MaxManager.h"

#include <algorithm>
#include <cmath>

#include "ads/AnalyticsEvents.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "economy/WinCashAmount.h"
#include "flow/LevelButtonScript.h"
#include "flow/MenuManager.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Singleton.h"
#include "platform/services/AdMediation.h"
#include "platform/services/Analytics.h"
#include "platform/services/Settings.h"

namespace ads {

using engine::Log;
namespace keys = economy::keys;

namespace {
constexpr int kMenuSceneIndex = 0;
}

// One failure gives 2 seconds, three give 8, and six or more give 64. The clamp also turns 0 into
// 1, so the wait is never under 2 seconds.
float MaxManager::RetryDelay(int failures) {
    return std::pow(2.0f, static_cast<float>(std::clamp(failures, 1, 6)));
}

void MaxManager::Awake() {
    // A duplicate leaves here, before it can touch the shared ad unit or initialise analytics
    // again.
    if (!engine::KeepSingleInstance(*this, _instance)) return;
    rewardedAdUnitId = services::Settings::Current().rewardedAdUnitId;
    services::Analytics::Initialize();
}

void MaxManager::Start() {
    if (gameObject().destroying()) return;
    engine().time().SetTimeScale(1);
    m_sdk = services::AdMediation::For(engine());
    if (!m_sdk) {
        Log::Info("Rewarded videos are off: no video will be shown");
        return;
    }
    m_sdk->Initialize([] {});
    m_sdk->SetSdkKey(services::Settings::Current().adSdkKey);

    // The callbacks hold a handle instead of this, because the provider may call them after the
    // manager is gone. Those that use the manager test the handle first.
    const engine::Handle<MaxManager> self(this);
    services::AdMediation::Listener listener;
    listener.onLoaded = [self](const std::string&) {
        if (!self) return;
        // A video is loaded, so the next failure starts again at 2 seconds and any retry still
        // counting down is dropped.
        self->retryAttempt = 0;
        self->m_retryIn = -1;
    };
    listener.onLoadFailed = [self](const std::string& unit, const services::AdMediation::Error& error) {
        if (!self) return;
        // Counted before the delay is computed, so the first failure passes 1 and waits 2 seconds.
        ++self->retryAttempt;
        self->m_retryIn = RetryDelay(self->retryAttempt);
        Log::Info("Rewarded video for " + unit + " failed to load (" + std::to_string(error.code) + ": " +
                  error.message + "); trying again in " + std::to_string(static_cast<int>(self->m_retryIn)) + " s");
    };
    listener.onDisplayFailed = [self](const std::string&, const services::AdMediation::Error& error) {
        if (!self) return;
        Log::Warning("Rewarded video failed to display (" + std::to_string(error.code) + ": " + error.message + ")");
        // ShowRewarded has already paused and muted the game; without this it would stay frozen
        // after a video that never appeared.
        self->RestoreGame();
        self->LoadRewardedAd();
    };
    listener.onHidden = [self](const std::string&) {
        if (!self) return;
        self->RestoreGame();
        self->LoadRewardedAd();
    };
    // Works whether the reward arrives before or after onHidden, since RestoreGame acts only once
    // for each video.
    listener.onRewardReceived = [self](const std::string&, const services::AdMediation::Reward&) {
        if (!self) return;
        self->PayReward();
        self->LoadRewardedAd();
    };
    listener.onDisplayed = [](const std::string&) {};
    listener.onClicked = [](const std::string&) {};
    m_sdk->SetListener(std::move(listener));
    LoadRewardedAd();
}

void MaxManager::Update() {
    // A negative value means that no retry is due.
    if (m_retryIn < 0) return;
    // Real time: a retry must not wait on the pause screen's time scale.
    m_retryIn -= time().unscaledDeltaTime();
    if (m_retryIn <= 0) {
        // Cleared before the load is requested: if the provider reports a failure during that
        // call, the new delay set by onLoadFailed must not be overwritten.
        m_retryIn = -1;
        LoadRewardedAd();
    }
}

void MaxManager::LoadRewardedAd() {
    if (m_sdk) m_sdk->LoadRewardedAd(rewardedAdUnitId);
}

bool MaxManager::rewardVideoAvailable() const { return m_sdk && m_sdk->IsRewardedAdReady(rewardedAdUnitId); }

void MaxManager::ShowRewarded() {
    if (!rewardVideoAvailable()) return;
    engine::Time& clock = engine().time();
    // Saves the values only on the first call. A second call while the video is up would read the
    // 0 and 0 set below, and the game would then be restored to frozen and silent.
    if (!m_pausedForVideo) {
        m_timeScaleBefore = clock.timeScale();
        m_volumeBefore = audio::AudioListener::volume();
        m_pausedForVideo = true;
    }
    clock.SetTimeScale(0);
    audio::AudioListener::SetVolume(0);
    m_sdk->ShowRewardedAd(rewardedAdUnitId);
}

void MaxManager::RestoreGame() {
    // What the game had before the video: the pause screen stays paused, a muted game stays muted.
    if (!m_pausedForVideo) return;
    // Lets a later call return early, as both PayReward and onHidden call this for the same video.
    m_pausedForVideo = false;
    engine().time().SetTimeScale(m_timeScaleBefore);
    audio::AudioListener::SetVolume(m_volumeBefore);
}

// The key serves twice, as the counter's name in the store and as the prefix of the second event.
void MaxManager::CountReward(std::string_view key) {
    AnalyticsEvents::SendCountedPair("WatchedRewardedVideo", key, key);
}

// Restores the game before paying, so that a restart or scene change made by the payout has the
// last word on the time scale. An onHidden that follows then finds nothing left to restore.
void MaxManager::PayReward() {
    RestoreGame();
    auto* fuel = economy::FuelScript::instance.get();
    // Returns false without a live fuel panel, so a bar that was not added is not counted either.
    auto payFuel = [&] {
        if (!fuel) {
            Log::Warning("A fuel reward was earned but no fuel panel is live; no bar added");
            return false;
        }
        return fuel->IncreaseBars();
    };
    auto payCash = [] { return economy::TotalCash::Add(kCashReward); };
    // A payout the store could not write is not counted: the count stays that of what was paid.
    auto unpaid = [](const char* what) { Log::Error(std::string("The reward (") + what + ") could not be stored"); };

    // In the menu, coins are the fall-back, and the other flags are neither read nor cleared here.
    if (engine().activeSceneIndex() == kMenuSceneIndex) {
        if (fuelRewardVideo) {
            fuelRewardVideo = false;
            if (payFuel()) CountReward(keys::FuelRewarded);
            else unpaid("one fuel bar");
        } else {
            if (payCash()) CountReward(keys::CashRewarded);
            else unpaid("200 coins");
        }
        return;
    }

    // One video settles one request. With cashReward200 and UnlockReward both set, this video pays
    // the coins and the unlock waits for the next. Each branch clears its flag before paying, so
    // the outcome of the payout does not affect the flag.
    if (cashReward200) {
        cashReward200 = false;
        if (payCash()) CountReward(keys::CashRewarded);
        else unpaid("200 coins");
    } else if (fuelRewardVideo) {
        fuelRewardVideo = false;
        if (payFuel()) CountReward(keys::FuelRewarded);
        else unpaid("one fuel bar");
    } else if (cashRewardVideo) {
        cashRewardVideo = false;
        auto* cash = economy::WinCashAmount::instance.get();
        // The doubling runs before the level list is requested, while the win screen is still in
        // place. Afterwards cash is only compared with null, not used.
        const bool paid = cash && cash->DoubleAmount();
        if (!cash) Log::Warning("A doubling reward was earned but no win screen is live; nothing doubled");
        if (auto* manager = flow::MenuManager::Instance.get()) manager->LoadLevelSelect();
        if (paid) CountReward(keys::DoubleCash);
        else if (cash) unpaid("the doubled level cash");
    } else if (UnlockReward) {
        UnlockReward = false;
        flow::LevelButtonScript* button = nullptr;
        for (engine::GameObject* o : engine().FindGameObjectsWithTag("LevelNum")) {
            auto* b = o->GetComponent<flow::LevelButtonScript>();
            // Tagged objects without the button component are skipped by the null test.
            if (b && b->LevelName == levelNumRew) {
                button = b;
                break;
            }
        }
        if (!button) {
            Log::Info("Level " + std::to_string(levelNumRew) + " cannot be unlocked: its button is not on screen");
            return;
        }
        button->UnlockthisLevel();
        // The button opens first and the unlock is then stored; the reward is counted only if
        // storing succeeded.
        const bool stored = economy::AddRewardLevel(levelNumRew);
        levelNumRew = 0;
        if (stored) CountReward(keys::UnlockLevel);
        else unpaid("a level unlock");
    } else if (auto* manager = flow::MenuManager::Instance.get()) {
        // Reached when no flag is set, which is how a checkpoint restart is requested. The
        // checkpoints must be marked for keeping before Restart runs.
        manager->DontDeleteCheckPoints();
        manager->Restart();
        CountReward(keys::LevelSkippedRewarded);
    } else {
        Log::Warning("A checkpoint reward was earned outside a ride; nothing to restart");
    }
}

void MaxManager::ShowMediationDashboard() {
    if (m_sdk) m_sdk->ShowMediationDebugger();
    else Log::Info("Rewarded videos are off: there is no mediation dashboard");
}

void MaxManager::Working(const std::string& value) {
    struct Control {
        const char* value;
        const char* clicked;
        std::string_view counter;
    };
    // As in CountReward, each counter key is also the prefix of the numbered event. The names are
    // matched exactly, including case.
    static constexpr Control kControls[] = {{"Digger", "DiggerClicked", keys::DiggerWorking},
                                            {"Tug", "TugClicked", keys::TugWorking},
                                            {"Crane", "CraneClicked", keys::CraneWorking}};
    for (const Control& c : kControls)
        if (value == c.value) AnalyticsEvents::SendCountedPair(c.clicked, c.counter, c.counter);
}

// The list of stopped sources is emptied only by "Play". After two stops in a row, the sources
// silenced by the first are therefore still remembered and start again.
void MaxManager::StopMusic(const std::string& CurrentValue) {
    allAudioSources.clear();
    for (audio::AudioSource* source : engine().FindObjectsOfType<audio::AudioSource>()) {
        allAudioSources.emplace_back(source);
        if (source->isPlaying()) allAudioSourcesStopped.emplace_back(source);
    }
    if (CurrentValue == "Play") {
        // A source may have been destroyed since it was remembered, hence the test of each handle.
        for (auto& source : allAudioSourcesStopped)
            if (source) source->Play();
        allAudioSourcesStopped.clear();
    } else {
        for (auto& source : allAudioSourcesStopped)
            if (source) source->Stop();
    }
}

// The order of the tests decides ties: if HouseVideo and PartnerNetwork were both 1, then 1 would
// give "HouseVideo". With the default numbers, 3 gives "BackfillNetwork" and 4 gives "Nothing".
std::string GettingPriority::ReturnPriority(int adNumber) const {
    if (HouseVideo == adNumber) return "HouseVideo";
    if (PartnerNetwork == adNumber) return "PartnerNetwork";
    if (BackfillNetwork == adNumber) return "BackfillNetwork";
    return "Nothing";
}

}  // namespace ads
