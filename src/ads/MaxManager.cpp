#include "ads/MaxManager.h"

#include "platform/audio/AudioListener.h"
#include "platform/engine/Engine.h"
#include "platform/services/Analytics.h"
#include "platform/services/Settings.h"

namespace ads {

void MaxManager::Awake() {
    if (_instance && _instance.get() != this) {
        gameObject().SetActive(false);
        engine().Destroy(&gameObject());
        return;
    }
    _instance = this;
    engine().DontDestroyOnLoad(gameObject());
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
