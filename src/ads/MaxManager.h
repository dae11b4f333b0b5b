#pragma once
// The advert manager: one persistent object that keeps a rewarded video loaded through the
// ad-mediation provider, shows it on request with the game paused and muted, and pays the reward
// the asking screen flagged beforehand.
//
// Screens ask for a reward by setting their request flag and calling ShowRewarded (the checkpoint
// restart sets none). A flag stays pending until a paid reward clears it: when no video is ready,
// or the player closes the video early, nothing is paid and the flag waits for the next reward.
// A reward pays the first pending request in a fixed order, which differs by scene:
//   menu scene (0):  fuelRewardVideo -> one fuel bar; otherwise 200 coins
//   game scene:      cashReward200 -> 200 coins; fuelRewardVideo -> one fuel bar;
//                    cashRewardVideo -> the level cash doubled, then the level list;
//                    UnlockReward -> the level levelNumRew opens (if its button is on screen);
//                    otherwise -> the level restarts at its checkpoint with its time.
// Every paid reward is counted in analytics ("WatchedRewardedVideo", then the reward's counter).
//
// A failed load is retried after 2, 4, 8, 16, 32 and then 64 seconds of real time; a successful
// load resets the sequence. With videos off in the settings there is no provider: no video is ever
// ready and nothing is paid.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace audio {
class AudioSource;
}
namespace services {
class AdMediation;
}

namespace ads {

class MaxManager : public engine::Component {
public:
    // The one live manager.
    static inline engine::Handle<MaxManager> _instance;

    // Request flags: what the next completed video pays.
    bool fuelRewardVideo = false;  // one fuel bar
    bool cashRewardVideo = false;  // doubles the level cash
    bool UnlockReward = false;     // opens level levelNumRew
    int levelNumRew = 0;
    bool cashReward200 = false;    // 200 coins
    bool checkPointRewardVideo = false;  // declared; the checkpoint reward is the fall-back
    // The rewarded ad unit (a deployment setting), read when the manager is created.
    static inline std::string rewardedAdUnitId;

    static constexpr int kCashReward = 200;

    // True when the provider reports a rewarded video ready.
    bool rewardVideoAvailable() const;
    // Shows a ready video with the game's time scale and volume at 0; otherwise does nothing.
    void ShowRewarded();
    // Opens the provider's dashboard (a developer control).
    void ShowMediationDashboard();
    // Analytics of the "Digger", "Tug" and "Crane" controls; any other value does nothing.
    void Working(const std::string& value);
    // "Play" restarts the audio sources an earlier call stopped; any other value stops every
    // source that is playing now (and remembers it for "Play").
    void StopMusic(const std::string& CurrentValue);

    // True from ShowRewarded until the video closes: the game is paused and muted for it.
    bool showingVideo() const { return m_pausedForVideo; }
    // The provider in use (null with videos off).
    services::AdMediation* sdk() const { return m_sdk; }
    // Consecutive failed loads since the last successful one.
    int failedLoadsInARow() const { return retryAttempt; }
    // Seconds of real time until the next retry of a failed load; negative when none is due.
    float nextRetryIn() const { return m_retryIn; }
    // The wait after `failures` failed loads in a row: 2 to the power min(6, failures) seconds.
    static float RetryDelay(int failures);

    void Awake() override;
    void Start() override;
    void Update() override;
    std::string TypeName() const override { return "MaxManager"; }

private:
    void LoadRewardedAd();
    void PayReward();
    void RestoreGame();
    // "WatchedRewardedVideo", then the counted pair of `key`.
    void CountReward(std::string_view key);

    int retryAttempt = 0;
    std::vector<engine::Handle<audio::AudioSource>> allAudioSources;
    std::vector<engine::Handle<audio::AudioSource>> allAudioSourcesStopped;
    services::AdMediation* m_sdk = nullptr;
    float m_retryIn = -1;
    // The time scale and volume before the video, put back when it closes.
    bool m_pausedForVideo = false;
    float m_timeScaleBefore = 1;
    float m_volumeBefore = 1;
};

// Which of three ad networks has a given priority number. No flow of the game uses it.
class GettingPriority {
public:
    int HouseVideo = 1;
    int PartnerNetwork = 2;
    int BackfillNetwork = 3;
    // The first network, in field order, whose number is `adNumber`, or "Nothing".
    std::string ReturnPriority(int adNumber) const;
};

}  // namespace ads
