/*
 * Shakes the camera around the pose that DoShake saves, with Update drawing new offsets until the
 * intensity runs out or StopShake cuts it short.
 */
#include "ride/CameraShake.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Transform.h"

namespace ride {

void CameraShake::Start() {
    _Transform = &transform();
    Shaking = false;
}

void CameraShake::DoShake(float shakeInt) {
    OriginalPos = transform().localPosition();
    OriginalRot = transform().rotation();
    // The lower bound makes even a request of 0 shake for about 1 second (0.1 / 0.1); the upper
    // bound limits a shake to about 2.5 seconds.
    ShakeIntensity = engine::Clamp(shakeInt, 0.1f, 0.25f);
    ShakeDecay = 0.1f;
    Shaking = true;
}

void CameraShake::StopShake() {
    ShakeIntensity = 0;
    Shaking = false;
    transform().SetLocalPosition(OriginalPos);
    transform().SetRotation(OriginalRot);
}

void CameraShake::Update() {
    engine::Transform& self = transform();
    if (ShakeIntensity > 0) {
        engine::Random& random = engine().random();
        self.SetLocalPosition(OriginalPos + random.InsideUnitSphere() * ShakeIntensity);
        // Four draws in a fixed order (argument evaluation order is not), so replays match.
        const float i = ShakeIntensity;
        const float dx = random.Range(-i, i);
        const float dy = random.Range(-i, i);
        const float dz = random.Range(-i, i);
        const float dw = random.Range(-i, i);
        engine::Quat wobble(OriginalRot.x + dx * 0.2f, OriginalRot.y + dy * 0.2f, OriginalRot.z + dz * 0.2f,
                            OriginalRot.w + dw * 0.2f);
        // Adding offsets to the components breaks the unit length a rotation needs, hence the
        // normalizing.
        self.SetRotation(wobble.Normalized());
        ShakeIntensity -= ShakeDecay * time().deltaTime();
    } else if (Shaking) {
        // Shaking is still set on the first frame after the intensity runs out, so the pose is
        // restored once and later frames leave it alone.
        Shaking = false;
        self.SetLocalPosition(OriginalPos);
        self.SetRotation(OriginalRot);
    }
}

}  // namespace ride
