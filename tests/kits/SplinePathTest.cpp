#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/kits/SplinePath.h"

using namespace engine;

namespace {
struct SplineFixture : ::testing::Test {
    Engine e;
    kits::SplinePath* path = nullptr;
    void SetUp() override {
        auto& obj = e.CreateGameObject("CameraSpline");
        path = &obj.AddComponent<kits::SplinePath>();
        path->SetPoints({{0, 2, -8}, {10, 4, -8}, {20, 2, -8}, {30, 6, -8}});
    }
};
}  // namespace

TEST_F(SplineFixture, PassesThroughItsControlPoints) {
    for (int i = 0; i < 4; ++i) {
        Vec3 p = path->GetPosition(static_cast<float>(i) / 3.0f);
        EXPECT_NEAR(Distance(p, path->points()[i]), 0, 1e-3) << i;
    }
    EXPECT_NEAR(Distance(path->GetPosition(-1), path->points().front()), 0, 1e-4);
    EXPECT_NEAR(Distance(path->GetPosition(2), path->points().back()), 0, 1e-4);
}

TEST_F(SplineFixture, ClosestParamFindsTheNearestPointAndHonoursTheRange) {
    // A point right beside the curve at t = 0.5 (x = 15) is found within the refined resolution.
    Vec3 onCurve = path->GetPosition(0.5f);
    float t = path->GetClosestParam(onCurve + Vec3{0, 0, 8}, 5, 0, 1, 0.01f);
    EXPECT_NEAR(t, 0.5f, 1e-4);
    // Without refinement the answer snaps to the coarse step.
    Vec3 mid = path->GetPosition(0.503f);
    float coarse = path->GetClosestParam(mid, 0, 0, 1, 0.01f);
    EXPECT_NEAR(coarse, 0.50f, 1e-5);
    EXPECT_NEAR(path->GetClosestParam(mid, 3, 0, 1, 0.01f), 0.503f, 1e-4);
    // Restricted range: the best point inside [0, 0.25] is its end.
    EXPECT_NEAR(path->GetClosestParam(path->GetPosition(0.9f), 5, 0, 0.25f, 0.01f), 0.25f, 1e-5);
    // Beyond the ends the closest parameters are 0 and 1.
    EXPECT_NEAR(path->GetClosestParam({-50, 0, 0}, 5, 0, 1, 0.01f), 0.0f, 1e-5);
    EXPECT_NEAR(path->GetClosestParam({80, 0, 0}, 5, 0, 1, 0.01f), 1.0f, 1e-5);
}

TEST_F(SplineFixture, FollowsItsTransform) {
    path->transform().SetPosition({100, 0, 0});
    EXPECT_NEAR(Distance(path->GetPosition(0), Vec3{100, 2, -8}), 0, 1e-3);
    EXPECT_NEAR(path->GetClosestParam({130, 6, -8}, 5, 0, 1, 0.01f), 1.0f, 1e-4);
}
