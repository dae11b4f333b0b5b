/*
 * Moves the camera along a spline and eases its rotation towards a point ahead of the followed
 * object. ResetCamera sets the target and snaps the pose, then Update refines that pose frame by
 * frame until the target handle reads null. Awake publishes the controller through Instance, which
 * is how the vehicle reaches it.
 */
#include "ride/CameraController.h"

#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"

namespace ride {

using engine::Quat;
using engine::Vec3;

void CameraController::Awake() {
    Instance = this;
    _Transform = &transform();
}

void CameraController::OnDestroy() {
    // Another controller may have taken Instance in its own Awake, so only the current holder
    // clears it.
    if (Instance.get() == this) Instance.reset();
}

void CameraController::ResetCamera(engine::Transform* t) {
    if (!t) {
        target.reset();
        return;
    }
    target = &t->gameObject();
    const Vec3 at = t->position();
    const Vec3 position = at + Vec3(1, 2, -8);
    transform().SetPosition(position);
    transform().SetRotation(Quat::LookRotation(at + Vec3(1, 0, 0) - position, Vec3::Up()));
}

float CameraController::CatchUpFactor(float frameTime, float distanceToPathPoint) {
    return engine::Clamp01(frameTime * engine::Clamp(5.0f - distanceToPathPoint, 2.5f, 5.0f));
}

void CameraController::Update() {
    engine::GameObject* followed = target.get();
    if (!followed) return;
    engine::Transform& self = transform();

    if (isOverview) {
        if (auto* camera = GetComponent<render::Camera>()) {
            camera->orthographic = true;
            camera->orthographicSize = 40;
            camera->farClipPlane = 500;
        }
        self.SetPosition(Vec3(-164, 48.4f, -16.2f));
        self.SetRotation(Quat::Euler(15, 77, 8));
        return;
    }

    if (!_CameraSpline) {
        // The level loader normally hands the path over; a scene that carries one on its own
        // object still works. Either way this frame ends here.
        _CameraSpline = engine().FindObjectOfType<kits::SplinePath>();
        return;
    }

    const Vec3 targetPosition = followed->transform().position();
    const float u = _CameraSpline->GetClosestParam(targetPosition, 5, 0.0f, 1.0f, 0.01f);
    const Vec3 pathPoint = _CameraSpline->GetPosition(u);
    const Vec3 position = self.position();
    const float f = CatchUpFactor(time().deltaTime(), engine::Distance(pathPoint, position));
    const Vec3 moved = position + (pathPoint - position) * f;
    self.SetPosition(moved);

    const Vec3 lookAt = targetPosition + Vec3(2, 0, 0);
    // Aims from the moved position, so the turn fits where the camera now stands.
    const Quat wanted = Quat::LookRotation(lookAt - moved, Vec3::Up());
    self.SetRotation(engine::Slerp(self.rotation(), wanted, time().deltaTime() * 3.0f));
}

}  // namespace ride
