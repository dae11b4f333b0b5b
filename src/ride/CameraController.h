#pragma once
// The ride camera: slides along the level's camera path to the point closest to the vehicle and
// turns to look a little ahead of it. Sits on the main camera's object (with a render::Camera,
// which the overview shot switches to orthographic).
//
// Following stops when `target` is cleared (the vehicle's crash) and starts again with the next
// ResetCamera. Without a path the camera looks for one in the scene and stays put until it finds one.

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/kits/SplinePath.h"

namespace ride {

class CameraController : public engine::Component {
public:
    // The live camera controller.
    static inline engine::Handle<CameraController> Instance;

    // What the camera looks at: the vehicle's chassis object. Cleared by the crash.
    engine::Handle<engine::GameObject> target;
    float distance = 8;         // not read
    float height = 5;           // not read
    float heightDamping = 2;    // not read
    float rotationDamping = 3;  // not read
    // The fixed overview shot instead of following.
    bool isOverview = false;
    // The level's camera path, set by the level loader from "CameraSpline".
    engine::Handle<kits::SplinePath> _CameraSpline;
    engine::Transform* _Transform = nullptr;

    // Snaps the camera beside `t` (1, 2, -8 from it) looking at t + (1, 0, 0), and follows t.
    void ResetCamera(engine::Transform* t);

    // The catch-up fraction of one frame: clamp(dt * clamp(5 - d, 2.5, 5), 0, 1) for a camera d
    // units from its path point.
    static float CatchUpFactor(float frameTime, float distanceToPathPoint);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "CameraController"; }
};

}  // namespace ride
