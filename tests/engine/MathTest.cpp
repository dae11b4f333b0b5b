#include <gtest/gtest.h>

#include "support/ExpectVec.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"

using namespace engine;
using testsupport::ExpectVec;


TEST(Math, EulerAnglesRoundTripInZXYOrder) {
    const Vec3 cases[] = {{0, 0, 0}, {15, 77, 8}, {0, 0, 215}, {30, 200, 350}, {80, 10, 20}, {0, 90, 0}};
    for (Vec3 c : cases) {
        SCOPED_TRACE(ToString(c));
        Quat q = Quat::Euler(c);
        Quat back = Quat::Euler(q.EulerAngles());
        EXPECT_LT(Angle(q, back), 0.1f);
    }
    // A pure z rotation reads back as that angle in [0, 360).
    EXPECT_NEAR(Quat::Euler(0, 0, -30).EulerAngles().z, 330, 1e-3);
}

TEST(Math, PositiveZRotationTurnsXTowardsY) {
    ExpectVec(Quat::Euler(0, 0, 90) * Vec3::Right(), Vec3::Up());
    ExpectVec(Quat::Euler(0, 90, 0) * Vec3::Forward(), Vec3::Right());
}

TEST(Math, LookRotationPointsForwardAtTarget) {
    Vec3 dir = Vec3{1, -2, 8}.Normalized();
    Quat q = Quat::LookRotation(dir);
    ExpectVec(q * Vec3::Forward(), dir);
    EXPECT_NEAR(Dot(q * Vec3::Right(), Vec3::Up()), 0, 1e-5);  // no roll
}

TEST(Math, SlerpEndsAndMidpoint) {
    Quat a = Quat::Euler(0, 0, 0), b = Quat::Euler(0, 0, 90);
    EXPECT_LT(Angle(Slerp(a, b, 0), a), 1e-2f);
    EXPECT_LT(Angle(Slerp(a, b, 1), b), 1e-2f);
    EXPECT_NEAR(Angle(Slerp(a, b, 0.5f), a), 45, 1e-2);
}

TEST(Transform, WorldAndLocalPosesThroughParents) {
    Engine e;
    auto& p = e.CreateGameObject("p");
    p.transform().SetPosition({10, 0, 0});
    p.transform().SetRotation(Quat::Euler(0, 0, 90));
    p.transform().SetLocalScale({2, 2, 2});
    auto& c = e.CreateGameObject("c", &p.transform());
    c.transform().SetLocalPosition({1, 0, 0});
    ExpectVec(c.transform().position(), {10, 2, 0});
    c.transform().SetPosition({10, 4, 0});
    ExpectVec(c.transform().localPosition(), Vec3{1, 0, 0} * 2.0f);
    ExpectVec(p.transform().InverseTransformPoint(p.transform().TransformPoint({3, 4, 5})), {3, 4, 5});
    // Re-parenting keeps the world pose.
    Vec3 before = c.transform().position();
    c.transform().SetParent(nullptr);
    ExpectVec(c.transform().position(), before);
    ExpectVec(c.transform().lossyScale(), {2, 2, 2});
}
