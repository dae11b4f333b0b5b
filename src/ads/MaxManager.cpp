#include "ads/MaxManager.h"

#include "platform/audio/AudioListener.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Singleton.h"
#include "platform/services/Analytics.h"
#include "platform/services/Settings.h"

namespace ads {

void MaxManager::Awake() {
    if (!engine::KeepSingleInstance(*this, _instance)) return;
    rewardedAdUnitId = services::Settings::Current().rewardedAdUnitId;
    services::Analytics::Initialize();
}

void MaxManager::Start() {
    if (gameObject().destroying()) return;
    engine().time().SetTimeScale(1);
}

bool MaxManager::rewardVideoAvailable() const {
    // No ad-mediation SDK is linked into this build, so no video is ever loaded.
    return false;
}

void MaxManager::ShowRewarded() {
    if (!rewardVideoAvailable()) return;
    engine().time().SetTimeScale(0);
    audio::AudioListener::SetVolume(0);
}

}  // namespace ads
