#pragma once
// Jolts the camera (the rider's crash): the local position jumps around its starting point and the
// rotation wobbles, both scaled by an intensity that decays by ShakeDecay per game second. When the
// intensity runs out the pose is restored exactly. Random draws come from the engine's generator.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace audio {
class AudioSource;
}

namespace ride {

class CameraShake : public engine::Component {
public:
    bool Shaking = false;
    float ShakeDecay = 0;
    float ShakeIntensity = 0;
    engine::Vec3 OriginalPos;
    engine::Quat OriginalRot;
    engine::Handle<audio::AudioSource> _AudioSource;  // not read
    engine::Transform* _Transform = nullptr;

    // Starts a shake at clamp(shakeInt, 0.1, 0.25), decaying 0.1 per second.
    void DoShake(float shakeInt);
    // Ends a shake at once and restores the pose.
    void StopShake();

    void Start() override;
    void Update() override;
    std::string TypeName() const override { return "CameraShake"; }
};

}  // namespace ride
