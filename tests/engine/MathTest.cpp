/*
 * Checks the rotation maths and the transform tree. Rotations are compared by the angle between
 * them or by where they send an axis, because different numbers can describe the same rotation.
 * The transform tests build small trees in an Engine and check world and local poses, then the
 * clocks that tell whether anything along a chain of parents has changed.
 */
#include <functional>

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
        // Goes through the angles and back, and compares the rotations, not the triples.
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
    // Halfway through a 90 degree turn lies 45 degrees from either end.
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
    // Scale, then rotation, then position: (1, 0, 0) doubles to (2, 0, 0), turns to (0, 2, 0) and
    // moves to (10, 2, 0).
    ExpectVec(c.transform().position(), {10, 2, 0});
    c.transform().SetPosition({10, 4, 0});
    // The way back: the offset (0, 4, 0) turns to (4, 0, 0) and is halved to (2, 0, 0).
    ExpectVec(c.transform().localPosition(), Vec3{1, 0, 0} * 2.0f);
    ExpectVec(p.transform().InverseTransformPoint(p.transform().TransformPoint({3, 4, 5})), {3, 4, 5});
    // Re-parenting keeps the world pose.
    Vec3 before = c.transform().position();
    c.transform().SetParent(nullptr);
    ExpectVec(c.transform().position(), before);
    // With no parent left to supply it, the factor of 2 must have moved into the child's own
    // scale.
    ExpectVec(c.transform().lossyScale(), {2, 2, 2});
}

TEST(Transform, ChangesAlongAChainShowOnTheClock) {
    Engine e;
    auto& root = e.CreateGameObject("root");
    auto& mid = e.CreateGameObject("mid", &root.transform());
    auto& leaf = e.CreateGameObject("leaf", &mid.transform());
    auto& other = e.CreateGameObject("other");
    struct Case {
        const char* what;
        std::function<void()> act;
        const Transform* watched;
        // Changes to the transform or its ancestors count for the chain, those to children or
        // strangers do not. A new parent counts even when the world pose is kept.
        bool chainChanged, hierarchyChanged;
    };
    const Case cases[] = {
        {"a pose off the chain", [&] { other.transform().SetLocalPosition({1, 2, 3}); }, &leaf.transform(), false, false},
        {"the root's position", [&] { root.transform().SetLocalPosition({4, 0, 0}); }, &leaf.transform(), true, false},
        {"a middle rotation", [&] { mid.transform().SetRotation(Quat::Euler(0, 0, 30)); }, &leaf.transform(), true, false},
        {"its own scale", [&] { leaf.transform().SetLocalScale({2, 2, 2}); }, &leaf.transform(), true, false},
        {"a child's pose, seen from above", [&] { leaf.transform().SetLocalPosition({0, 1, 0}); }, &mid.transform(), false, false},
        {"a new parent in the middle", [&] { mid.transform().SetParent(&other.transform(), false); }, &leaf.transform(), true, true},
        {"a new parent, world pose kept", [&] { mid.transform().SetParent(&root.transform()); }, &leaf.transform(), true, true},
    };
    // The cases share one tree and build on each other, so their order matters: mid moves under
    // other and then back under root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both clocks are static, not tied to one transform, so each case takes fresh readings
        // before it acts.
        const std::uint64_t moment = Transform::Clock();
        const std::uint64_t hierarchy = Transform::HierarchyClock();
        EXPECT_FALSE(c.watched->ChainChangedSince(moment));
        c.act();
        EXPECT_EQ(c.watched->ChainChangedSince(moment), c.chainChanged);
        EXPECT_EQ(Transform::HierarchyClock() != hierarchy, c.hierarchyChanged);
    }
}
