// The ride camera and its shake, on a bare engine.

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/kits/SplinePath.h"
#include "platform/render/Camera.h"
#include "ride/CameraController.h"
#include "ride/CameraShake.h"

using engine::GameObject;
using engine::Quat;
using engine::Vec3;

// Checks where the ride camera places itself, how it chases a path point, and how the shake
// disturbs and restores its pose. CatchUpFactor is tested as plain arithmetic; the other tests use
// CameraRig, a bare engine with a camera, a target and a straight path. Controller tests place the
// target, call ResetCamera if a target is wanted, then tick frames and read the camera transform.
// Shake tests leave the target unset, so that only the shake moves the camera.
TEST(CameraCatchUp, FasterWhenCloseSlowerWhenLagging) {
    const float dt = 0.01f;
    struct Case {
        float distance;
        float rate;  // per second
    };
    // The rates fit 5 minus the distance, with a floor of 2.5: half a unit away gives 4.5 per
    // second, or 0.045 for this dt, and from 2.5 units on the rate stays flat.
    const Case cases[] = {{0, 5}, {0.5f, 4.5f}, {1, 4}, {2.5f, 2.5f}, {10, 2.5f}, {100, 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(ride::CameraController::CatchUpFactor(dt, c.distance), c.rate * dt, 1e-6);
    }
    // At 5 per second a whole second would give a factor of 5, so the result is capped at 1.
    EXPECT_FLOAT_EQ(ride::CameraController::CatchUpFactor(1.0f, 0), 1);  // never past the point
}

namespace {

struct CameraRig : ::testing::Test {
    // Members initialise in declaration order, so the engine must stay first: the references below
    // are obtained from it.
    engine::Engine e;
    GameObject& cam = e.CreateGameObject("Main Camera");
    ride::CameraController& controller = cam.AddComponent<ride::CameraController>();
    ride::CameraShake& shake = cam.AddComponent<ride::CameraShake>();
    GameObject& target = e.CreateGameObject("Chassis");
    GameObject& pathObj = e.CreateGameObject("CameraSpline");
    kits::SplinePath& path = pathObj.AddComponent<kits::SplinePath>();
    CameraRig() {
        cam.AddComponent<render::Camera>();
        path.SetPoints({{0, 3, -10}, {100, 3, -10}});
    }
};

}  // namespace

TEST_F(CameraRig, ResetSnapsBesideTheTargetLookingAhead) {
    target.transform().SetPosition({10, 1, 0});
    controller.ResetCamera(&target.transform());
    EXPECT_EQ(controller.target.get(), &target);
    // The camera lands at target plus (1, 2, -8), within the call itself, as no frame has run yet.
    EXPECT_EQ(cam.transform().position(), (Vec3{11, 3, -8}));
    const Vec3 toLook = (Vec3{11, 1, 0} - Vec3{11, 3, -8}).Normalized();
    const Vec3 forward = cam.transform().forward();
    EXPECT_NEAR(forward.x, toLook.x, 1e-5);
    EXPECT_NEAR(forward.y, toLook.y, 1e-5);
    EXPECT_NEAR(forward.z, toLook.z, 1e-5);
}

TEST_F(CameraRig, FollowsThePathPointClosestToTheTarget) {
    target.transform().SetPosition({50, 0, 0});
    controller.ResetCamera(&target.transform());
    // This must follow ResetCamera, which would overwrite the position.
    cam.transform().SetPosition({40, 3, -10});  // 10 units behind its path point (50, 3, -10)
    e.Tick(0.02f);  // the first frame finds the path in the scene and waits
    EXPECT_EQ(controller._CameraSpline.get(), &path);
    EXPECT_EQ(cam.transform().position(), (Vec3{40, 3, -10}));
    e.Tick(0.02f);
    // The lag of 10 units gets the floor rate: 10 * 2.5 * 0.02 = 0.5, so x goes from 40 to about
    // 40.5.
    EXPECT_NEAR(cam.transform().position().x, 40 + 10 * 2.5f * 0.02f, 0.02f);
    EXPECT_NEAR(cam.transform().position().y, 3, 1e-4);
}

TEST_F(CameraRig, WithoutATargetTheCameraStays) {
    // Assigned by hand so that the missing target, and not a path still to be found, is what holds
    // the camera.
    controller._CameraSpline = &path;
    cam.transform().SetPosition({1, 2, 3});
    e.RunFrames(10);
    EXPECT_EQ(cam.transform().position(), (Vec3{1, 2, 3}));
}

TEST_F(CameraRig, OverviewIgnoresPathAndVehicle) {
    controller.isOverview = true;
    controller.ResetCamera(&target.transform());
    target.transform().SetPosition({500, 0, 0});
    e.RunFrames(2);
    EXPECT_EQ(cam.transform().position(), (Vec3{-164, 48.4f, -16.2f}));
    auto* camera = cam.GetComponent<render::Camera>();
    EXPECT_TRUE(camera->orthographic);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 40);
    EXPECT_FLOAT_EQ(camera->farClipPlane, 500);
}

TEST_F(CameraRig, ShakeIntensityIsClamped) {
    e.RunFrames(1);
    shake.DoShake(1.0f);
    EXPECT_FLOAT_EQ(shake.ShakeIntensity, 0.25f);
    // A new shake replaces the running one, so the intensity can also drop, here from 0.25 to the
    // minimum of 0.1.
    shake.DoShake(0.01f);
    EXPECT_FLOAT_EQ(shake.ShakeIntensity, 0.1f);
    EXPECT_FLOAT_EQ(shake.ShakeDecay, 0.1f);
    EXPECT_TRUE(shake.Shaking);
}

TEST_F(CameraRig, ShakeJoltsAndRestoresThePoseExactly) {
    cam.transform().SetPosition({3, 4, -5});
    cam.transform().SetRotation(Quat::Euler(10, 20, 0));
    const Vec3 pos = cam.transform().localPosition();
    const Quat rot = cam.transform().rotation();
    e.RunFrames(1);
    shake.DoShake(0.1f);
    e.Tick(0.1f);
    EXPECT_NE(cam.transform().localPosition(), pos);
    EXPECT_LT((cam.transform().localPosition() - pos).Length(), 0.1001f);
    // An intensity of 0.1 with a decay of 0.1 per second lasts about ten such frames; the limit of
    // 20 stops the loop if it never decays.
    for (int i = 0; i < 20 && shake.ShakeIntensity > 0; ++i) e.Tick(0.1f);  // one second of game time
    EXPECT_LE(shake.ShakeIntensity, 0);
    // Reaching zero does not end the shake: the flag stays set until one more frame has put the
    // pose back.
    EXPECT_TRUE(shake.Shaking);
    e.Tick(0.1f);  // the restoring frame
    EXPECT_FALSE(shake.Shaking);
    EXPECT_EQ(cam.transform().localPosition(), pos);
    EXPECT_EQ(cam.transform().rotation(), rot);
}

TEST_F(CameraRig, StopShakeRestoresAtOnce) {
    e.RunFrames(1);
    const Vec3 pos = cam.transform().localPosition();
    shake.DoShake(0.2f);
    e.Tick(0.05f);
    shake.StopShake();
    EXPECT_EQ(cam.transform().localPosition(), pos);
    EXPECT_FALSE(shake.Shaking);
    EXPECT_FLOAT_EQ(shake.ShakeIntensity, 0);
}
