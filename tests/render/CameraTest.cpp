/*
 * Pins down the camera's conventions by projecting known world points and comparing where they
 * land. Tests build an engine, usually set a screen size, put a Camera on a game object and query
 * it directly, with no frame being run. One fixed view checks the axes and the matrices in detail,
 * and a set of poses then repeats the direction and round-trip checks relative to the camera's own
 * axes. The remaining tests cover the orthographic scale and the choice of the main camera.
 */
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"

using engine::Quat;
using engine::Vec3;
using render::Camera;

namespace {

// One camera placement for the parameterized test. The angles are in degrees, and the name becomes
// part of the test's name.
struct Pose {
    const char* name;
    Vec3 position;
    Vec3 euler;
    bool orthographic;
};

class CameraConvention : public ::testing::TestWithParam<Pose> {};

}  // namespace

// The play plane is x-y and the camera looks along +z: +x must appear to the right, +y above.
TEST(CameraView, LookingAlongPlusZShowsPlusXOnTheRight) {
    engine::Engine e;
    e.SetScreenSize(1280, 720);
    auto& obj = e.CreateGameObject("cam");
    obj.transform().SetPosition({0, 0, -8});
    auto& cam = obj.AddComponent<Camera>();

    Vec3 centre = cam.WorldToViewportPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    // The z of a viewport point is the distance ahead of the camera, not a normalized depth: from
    // -8 to 0 is 8.
    EXPECT_NEAR(centre.z, 8.0f, 1e-5f);
    EXPECT_GT(cam.WorldToViewportPoint({1, 0, 0}).x, 0.5f);
    EXPECT_LT(cam.WorldToViewportPoint({-1, 0, 0}).x, 0.5f);
    EXPECT_GT(cam.WorldToViewportPoint({0, 1, 0}).y, 0.5f);
    // Screen pixels count from the top-left: up on screen is a smaller y.
    EXPECT_LT(cam.WorldToScreenPoint({0, 1, 0}).y, 360.0f);

    // GL eye space looks along -z; the projected depth of a visible point lies inside -1..1.
    const engine::Mat4 view = cam.worldToCameraMatrix();
    // A point 8 units ahead has a view-space z of -8, the opposite sign to the viewport depth
    // above, while x keeps its direction.
    EXPECT_NEAR(view.TransformPoint({0, 0, 0}).z, -8.0f, 1e-5f);
    EXPECT_NEAR(view.TransformPoint({1, 0, 0}).x, 1.0f, 1e-5f);
    const engine::Mat4 clip = cam.projectionMatrix() * view;
    // Works out the z and w rows of the product by hand and divides them, because normalized depth
    // exists only after the perspective division.
    auto ndcDepth = [&](Vec3 p) {
        float z = clip.At(2, 0) * p.x + clip.At(2, 1) * p.y + clip.At(2, 2) * p.z + clip.At(2, 3);
        float w = clip.At(3, 0) * p.x + clip.At(3, 1) * p.y + clip.At(3, 2) * p.z + clip.At(3, 3);
        return z / w;
    };
    EXPECT_GT(ndcDepth({0, 0, 0}), -1.0f);
    EXPECT_LT(ndcDepth({0, 0, 0}), 1.0f);
    EXPECT_LT(ndcDepth({0, 0, 0}), ndcDepth({0, 0, 50}));  // nearer is smaller depth
}

TEST_P(CameraConvention, RightAndUpOfTheCameraAppearRightAndUpOnScreen) {
    const Pose& pose = GetParam();
    engine::Engine e;
    e.SetScreenSize(1280, 720);
    auto& obj = e.CreateGameObject("cam");
    obj.transform().SetPosition(pose.position);
    obj.transform().SetEulerAngles(pose.euler);
    auto& cam = obj.AddComponent<Camera>();
    cam.orthographic = pose.orthographic;
    // Matters for the orthographic pose alone: the visible height is then 80 units.
    cam.orthographicSize = 40;
    const engine::Transform& t = obj.transform();
    // A point 20 units along the camera's own forward axis must land in the centre at depth 20,
    // whatever the pose or projection.
    const Vec3 ahead = t.position() + t.forward() * 20;

    Vec3 c = cam.WorldToViewportPoint(ahead);
    EXPECT_NEAR(c.x, 0.5f, 1e-4f);
    EXPECT_NEAR(c.y, 0.5f, 1e-4f);
    EXPECT_NEAR(c.z, 20.0f, 1e-3f);
    // The margin lies well above the rounding tolerance. Even in the wide orthographic pose one
    // unit is enough: upward it moves the point by 1 / 80 = 0.0125, and to the right by about 1 /
    // 142 = 0.007.
    EXPECT_GT(cam.WorldToViewportPoint(ahead + t.right()).x, 0.5f + 1e-3f);
    EXPECT_GT(cam.WorldToViewportPoint(ahead + t.up()).y, 0.5f + 1e-3f);

    // Screen points map back to the same world points, and the centre ray runs along forward.
    for (Vec3 p : {ahead, ahead + t.right() * 3 + t.up() * 2, ahead - t.right() * 5 + t.forward() * 7}) {
        Vec3 back = cam.ScreenToWorldPoint(cam.WorldToScreenPoint(p));
        EXPECT_NEAR(engine::Distance(back, p), 0.0f, 2e-3f) << engine::ToString(p);
    }
    // (640, 360) is the centre of the 1280 x 720 screen; a dot product of 1 means that the two
    // unit vectors coincide.
    render::Ray ray = cam.ScreenPointToRay({640, 360});
    EXPECT_NEAR(engine::Dot(ray.direction, t.forward()), 1.0f, 1e-4f);
}

// The poses run from an unrotated camera to one turned about all three axes, plus an orthographic
// one. The generator at the end uses the names as test name suffixes, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(Poses, CameraConvention,
                         ::testing::Values(Pose{"side", {0, 0, -8}, {0, 0, 0}, false},
                                           Pose{"turned", {3, 1, 2}, {0, 90, 0}, false},
                                           Pose{"tilted", {-2, 5, -10}, {30, -45, 10}, false},
                                           Pose{"overview", {-164, 48.4f, -16.2f}, {15, 77, 8}, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CameraView, OrthographicSizeIsHalfTheVisibleHeight) {
    engine::Engine e;
    e.SetScreenSize(1000, 500);
    auto& obj = e.CreateGameObject("cam");
    auto& cam = obj.AddComponent<Camera>();
    cam.orthographic = true;
    cam.orthographicSize = 10;
    // With size 10 the view reaches 10 units up from its centre, so y = 10 sits on the top edge. A
    // 1000 x 500 screen doubles that sideways, which puts x = 20 on the right edge.
    EXPECT_NEAR(cam.WorldToViewportPoint({0, 10, 5}).y, 1.0f, 1e-5f);
    EXPECT_NEAR(cam.WorldToViewportPoint({20, 0, 5}).x, 1.0f, 1e-5f);  // aspect 2
    // Distance does not shrink things.
    EXPECT_NEAR(cam.WorldToViewportPoint({5, 0, 5}).x, cam.WorldToViewportPoint({5, 0, 400}).x, 1e-5f);
}

TEST(CameraMain, IsTheFirstEnabledCameraTaggedMainCamera) {
    engine::Engine e;
    EXPECT_EQ(Camera::main(), nullptr);
    // Three cameras that must be passed over, each failing one condition: no tag, a disabled
    // component, an inactive object.
    auto& untagged = e.CreateGameObject("untagged");
    untagged.AddComponent<Camera>();
    auto& disabledObj = e.CreateGameObject("disabled");
    disabledObj.SetTag("MainCamera");
    disabledObj.AddComponent<Camera>().SetEnabled(false);
    auto& inactive = e.CreateGameObject("inactive");
    inactive.SetTag("MainCamera");
    inactive.AddComponent<Camera>();
    inactive.SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);

    auto& main = e.CreateGameObject("main");
    main.SetTag("MainCamera");
    Camera& expected = main.AddComponent<Camera>();
    // A second camera that qualifies as well, created later: it must not displace the first one.
    auto& later = e.CreateGameObject("later");
    later.SetTag("MainCamera");
    later.AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), &expected);
    EXPECT_EQ(Camera::main(e), &expected);
    // The choice follows the current state: once the first object is inactive, the next qualifying
    // camera takes its place.
    main.SetActive(false);
    EXPECT_EQ(Camera::main(), later.GetComponent<Camera>());
}
