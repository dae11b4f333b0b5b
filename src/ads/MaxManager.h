#pragma once
// The advert manager: one persistent object that would keep a rewarded video loaded, show it on
// request and pay the reward the asking screen flagged beforehand.
//
// Screens ask for a reward by setting their request flag and calling ShowRewarded. There is no
// ad-mediation SDK in this build: rewardVideoAvailable() is always false, ShowRewarded() does
// nothing, no reward is paid, and a request flag stays pending, exactly as when no video is ready.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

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

    // True when the SDK reports a rewarded video ready (never, without an SDK).
    bool rewardVideoAvailable() const;
    // Shows a ready video with the game paused and muted; otherwise does nothing.
    void ShowRewarded();

    void Awake() override;
    void Start() override;
    bool WantsFrameCallbacks() const override { return true; }
    std::string TypeName() const override { return "MaxManager"; }
};

}  // namespace ads
