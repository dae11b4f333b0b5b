// Bodies and transforms: poses written back (also under a parent), teleports by game code,
// kinematic bodies following transforms and parents, interpolation, resting on a triangle mesh.

#include <gtest/gtest.h>

#include "support/ExpectVec.h"

#include <algorithm>
#include <cmath>

#include "PhysicsScene.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/SphereCollider.h"

using namespace physics;
using namespace physics_test;

using testsupport::ExpectVec;

namespace {


// A strip of ground along x made of many quads (so bodies cross many internal edges), wound with
// (v1 - v0) × (v2 - v0) pointing up.
MeshCollider& MeshGround(PhysicsScene& s, int segments) {
    auto& ground = s.Object("ground", {0, 0, 0});
    std::vector<Vec3> v;
    std::vector<int> idx;
    for (int i = 0; i <= segments; ++i) {
        v.push_back({static_cast<float>(i) - 5, 0, -2});
        v.push_back({static_cast<float>(i) - 5, 0, 2});
    }
    for (int i = 0; i < segments; ++i) {
        const int a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
        idx.insert(idx.end(), {a, b, c, c, b, d});
    }
    auto& mesh = ground.AddComponent<MeshCollider>();
    mesh.SetMesh(v, idx);
    return mesh;
}

}  // namespace

TEST(RigidbodyPose, DynamicChildWritesItsWorldPoseIntoTheParentSpace) {
    PhysicsScene s;
    auto& parent = s.Object("parent", {5, 0, 0});
    parent.transform().SetRotation(engine::Quat::Euler(0, 90, 0));
    parent.transform().SetLocalScale({2, 2, 2});
    auto& child = s.Object("child", {0, 3, 0}, &parent.transform());
    child.AddComponent<SphereCollider>().SetRadius(0.25f);
    auto& rb = child.AddComponent<Rigidbody>();
    ExpectVec(rb.position(), {5, 6, 0}, 1e-5f);  // created at its world pose
    s.Steps(25);                                 // half a second of free fall
    const float expectedY = 6 - 0.5f * 9.81f * 0.25f;
    EXPECT_NEAR(rb.position().y, expectedY, 0.02f);
    ExpectVec(child.transform().position(), rb.position(), 1e-4f);
    ExpectVec(parent.transform().position(), {5, 0, 0}, 1e-6f);
}

TEST(RigidbodyPose, GameCodeMovingTheTransformTeleportsTheBody) {
    PhysicsScene s;
    auto& box = s.DynamicBox("box", {0, 0, 0}, {1, 1, 1});
    auto& rb = *box.GetComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetVelocity({1, 0, 0});
    s.Steps(1);
    box.transform().SetPosition({10, 5, 0});
    s.Steps(1);
    ExpectVec(rb.position(), {10.02f, 5, 0}, 1e-4f);  // moved there, kept its velocity
    ExpectVec(rb.velocity(), {1, 0, 0}, 1e-5f);
    rb.SetPosition({-3, 0, 0});  // the body's own teleport moves the transform at once
    ExpectVec(box.transform().position(), {-3, 0, 0}, 1e-6f);
}

TEST(RigidbodyPose, InstantiateUsesThePoseGivenBeforeAwake) {
    PhysicsScene s;
    engine::Template crate("Crate", [](engine::Engine& e) -> engine::GameObject& {
        auto& o = e.CreateGameObject("Crate");
        o.AddComponent<Rigidbody>();
        o.AddComponent<BoxCollider>();
        return o;
    });
    auto& obj = s.engine.Instantiate(crate, {7, 3, -1}, engine::Quat::Euler(0, 0, 30));
    auto& rb = *obj.GetComponent<Rigidbody>();
    ExpectVec(rb.position(), {7, 3, -1}, 1e-5f);
    EXPECT_NEAR(engine::Angle(rb.rotation(), engine::Quat::Euler(0, 0, 30)), 0.0f, 0.01f);
}

TEST(RigidbodyKinematic, ChildOfAMovingBodyRidesAlongExactly) {
    PhysicsScene s;
    auto& chassis = s.DynamicBox("chassis", {0, 5, 0}, {2, 0.5f, 1});
    auto& crb = *chassis.GetComponent<Rigidbody>();
    crb.SetUseGravity(false);
    crb.SetAngularDrag(0);
    auto& rider = s.Object("rider", {0.5f, 1, 0}, &chassis.transform());
    rider.AddComponent<BoxCollider>().SetSize({0.3f, 1, 0.3f});
    auto& rrb = rider.AddComponent<Rigidbody>();
    rrb.SetIsKinematic(true);
    crb.SetVelocity({5, 0, 0});
    crb.SetAngularVelocity({0, 0, 1});
    for (int i = 0; i < 20; ++i) {
        s.Steps(1);
        // Where the rider's body is in physics is where the hierarchy puts it.
        const Vec3 expected = engine::Vec3(crb.position()) + crb.rotation() * Vec3{0.5f, 1, 0};
        ExpectVec(rrb.position(), expected, 1e-4f);
    }
    // It moves with the chassis' velocity at its point.
    ExpectVec(rrb.velocity(), crb.GetPointVelocity(rrb.worldCenterOfMass()), 0.05f);
    EXPECT_GT(crb.position().x, 1.9f);  // the chassis is not held back by its passenger
}

TEST(RigidbodyKinematic, PassengerPushesWhatItMeetsAndItsTriggerSeesWhatItTouches) {
    // A passenger with nothing dynamic in reach is placed once a step: it must still push a body
    // it comes to and report a wall it reaches, and end every step where the hierarchy puts it.
    PhysicsScene s;
    auto& chassis = s.DynamicBox("chassis", {0, 5, 0}, {2, 0.5f, 1});
    auto& crb = *chassis.GetComponent<Rigidbody>();
    crb.SetUseGravity(false);
    auto& rider = s.Object("rider", {0, 2, 0}, &chassis.transform());
    rider.AddComponent<BoxCollider>().SetSize({0.3f, 1, 0.3f});
    rider.AddComponent<Rigidbody>().SetIsKinematic(true);
    auto& sensor = s.Object("sensor", {0, 0, 0}, &rider.transform());
    auto& trigger = sensor.AddComponent<BoxCollider>();
    trigger.SetSize({0.4f, 1.6f, 0.4f});
    trigger.SetIsTrigger(true);
    auto& log = sensor.AddComponent<EventLog>();
    auto& crate = s.DynamicBox("crate", {4, 7, 0}, {0.5f, 0.5f, 0.5f});
    auto& box = *crate.GetComponent<Rigidbody>();
    box.SetUseGravity(false);
    s.StaticBox("kerb", {6, 6.3f, 0}, {0.2f, 0.2f, 3});  // below the passenger, in its trigger
    crb.SetVelocity({8, 0, 0});
    for (int i = 0; i < 50; ++i) {
        s.Steps(1);
        crb.SetVelocity({8, 0, 0});
        ExpectVec(rider.GetComponent<Rigidbody>()->position(), engine::Vec3(crb.position()) + Vec3{0, 2, 0}, 1e-4f);
    }
    EXPECT_GT(box.velocity().x, 4.0f);  // struck by the passenger
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "TriggerEnter kerb"), log.lines.end());
}

TEST(RigidbodyKinematic, RaysFindAPassengerPlacedOnceAStepWhereItIs) {
    PhysicsScene s;
    auto& chassis = s.DynamicBox("chassis", {0, 5, 0}, {2, 0.5f, 1});
    auto& crb = *chassis.GetComponent<Rigidbody>();
    crb.SetUseGravity(false);
    auto& rider = s.Object("rider", {0, 2, 0}, &chassis.transform());
    rider.AddComponent<BoxCollider>().SetSize({0.3f, 1, 0.3f});
    rider.AddComponent<Rigidbody>().SetIsKinematic(true);
    crb.SetVelocity({8, 0, 0});
    s.Steps(30);
    const float x = crb.position().x;
    ASSERT_GT(x, 4.0f);
    auto hit = s.world.Raycast({x, 20, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, rider.GetComponent<Collider>());
    EXPECT_NEAR(hit->point.y, 7.5f, 1e-2f);
    hit = s.world.Raycast({0, 20, 0}, {0, -1, 0});
    EXPECT_FALSE(hit && hit->collider == rider.GetComponent<Collider>());  // not where it started
}

TEST(RigidbodyKinematic, AColliderFollowsAMoveOfAnObjectBetweenItAndItsBody) {
    // The paddle's collider belongs to the carrier's body through the arm, which game code moves
    // while the carrier itself moves each step too.
    PhysicsScene s;
    auto& carrier = s.DynamicBox("carrier", {0, 5, 0}, {1, 1, 1});
    auto& rb = *carrier.GetComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetVelocity({1, 0, 0});
    auto& arm = s.Object("arm", {0, 0, 0}, &carrier.transform());
    auto& paddle = s.Object("paddle", {0, -2, 0}, &arm.transform());
    paddle.AddComponent<BoxCollider>().SetSize({0.5f, 0.5f, 0.5f});
    s.Steps(5);
    arm.transform().SetLocalPosition({4, 0, 0});
    s.Steps(2);
    const float x = rb.position().x + 4;
    auto hit = s.world.Raycast({x, 20, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, paddle.GetComponent<Collider>());
    EXPECT_NEAR(hit->point.y, 3.25f, 1e-2f);
}

TEST(RigidbodyKinematic, MovingPlatformCarriesWhatRestsOnIt) {
    PhysicsScene s;
    auto& platform = s.DynamicBox("platform", {0, 0, 0}, {6, 0.5f, 6});
    auto& prb = *platform.GetComponent<Rigidbody>();
    prb.SetIsKinematic(true);
    auto& crate = s.DynamicBox("crate", {0, 0.76f, 0}, {1, 1, 1});
    auto& rb = *crate.GetComponent<Rigidbody>();
    s.Steps(20);
    for (int i = 0; i < 50; ++i) {
        prb.MovePosition(prb.position() + Vec3{0.02f, 0, 0});  // 1 m/s
        s.Steps(1);
    }
    EXPECT_NEAR(prb.position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(platform.transform().position().x, 1.0f, 1e-4f);  // MovePosition writes the transform
    EXPECT_NEAR(rb.position().x, 1.0f, 0.1f);                     // carried by friction
    EXPECT_NEAR(rb.position().y, 0.75f, 0.02f);
    // Turned over the next step, it arrives at the rotation asked for.
    prb.MoveRotation(engine::Quat::Euler(0, 30, 0));
    s.Steps(1);
    EXPECT_NEAR(engine::Angle(prb.rotation(), engine::Quat::Euler(0, 30, 0)), 0.0f, 0.1f);
    EXPECT_NEAR(engine::Angle(platform.transform().rotation(), engine::Quat::Euler(0, 30, 0)), 0.0f, 0.1f);
    EXPECT_NEAR(prb.angularVelocity().y, 30 * engine::kDeg2Rad / 0.02f, 0.05f);
}

TEST(RigidbodyInterpolation, TransformShowsThePoseAtTheFrameTime) {
    PhysicsScene s;
    auto& box = s.DynamicBox("box", {0, 0, 0}, {1, 1, 1});
    auto& rb = *box.GetComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetInterpolation(RigidbodyInterpolation::Interpolate);
    rb.SetVelocity({10, 0, 0});
    s.engine.Tick(0.02f);  // the body starts moving at t = 0.02
    const double start = s.engine.time().time();
    for (int frame = 0; frame < 30; ++frame) {
        s.engine.Tick(1.0f / 60.0f);
        // The physics pose at fixed time T is 10·T; the transform shows it one step behind the
        // frame's time, x(t - 0.02), whatever number of steps ran this frame.
        const double t = s.engine.time().time();
        const float expected = static_cast<float>(10.0 * (t - start));
        EXPECT_NEAR(box.transform().position().x, expected, 2e-3f) << "frame " << frame;
        EXPECT_GE(rb.position().x + 1e-4f, box.transform().position().x);
    }
    // Extrapolated, it runs ahead of the last step to the frame's time: x(t).
    rb.SetInterpolation(RigidbodyInterpolation::Extrapolate);
    for (int frame = 0; frame < 6; ++frame) {
        s.engine.Tick(1.0f / 60.0f);
        const float expected = static_cast<float>(10.0 * (s.engine.time().time() - start + 0.02));
        EXPECT_NEAR(box.transform().position().x, expected, 2e-3f) << "frame " << frame;
    }
    // Without interpolation the transform is the physics pose.
    rb.SetInterpolation(RigidbodyInterpolation::None);
    s.engine.Tick(1.0f / 60.0f);
    s.engine.Tick(1.0f / 60.0f);
    EXPECT_NEAR(box.transform().position().x, rb.position().x, 1e-4f);
}

TEST(MeshColliderTest, BoxComesToRestOnATriangleMeshGround) {
    PhysicsScene s;
    MeshGround(s, 20);
    auto& box = s.DynamicBox("box", {0.3f, 2, 0.1f}, {1, 1, 1});
    auto& rb = *box.GetComponent<Rigidbody>();
    s.Steps(200);
    EXPECT_NEAR(rb.position().y, 0.5f, 0.01f);
    EXPECT_LT(rb.velocity().Length(), 0.01f);
    EXPECT_TRUE(rb.IsSleeping());
    rb.WakeUp();
    EXPECT_FALSE(rb.IsSleeping());
}

TEST(MeshColliderTest, WheelRollsAcrossInternalEdgesWithoutHopping) {
    PhysicsScene s;
    MeshGround(s, 40);
    auto& wheel = s.Object("wheel", {-4, 0.3f, 0});
    auto& cyl = wheel.AddComponent<CylinderCollider>();
    cyl.SetRadius(0.3f);
    cyl.SetHeight(0.2f);
    cyl.SetDirection(2);
    auto& rb = wheel.AddComponent<Rigidbody>();
    rb.SetConstraints(RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                      RigidbodyConstraints::FreezeRotationY);
    rb.SetMaxAngularVelocity(100);
    rb.SetAngularDrag(0);
    s.Steps(20);
    rb.SetVelocity({6, 0, 0});
    rb.SetAngularVelocity({0, 0, -20});
    float maxHop = 0;
    for (int i = 0; i < 100 && rb.position().x < 30; ++i) {
        s.Steps(1);
        maxHop = std::max(maxHop, std::fabs(rb.position().y - 0.3f));
    }
    EXPECT_GT(rb.position().x, 5.0f);
    EXPECT_LT(maxHop, 0.01f);
}

TEST(MeshColliderTest, ConvexMeshOnABodyIsAHullWithItsMassProperties) {
    PhysicsScene s;
    s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    // A unit cube given as 8 corners, offset so its centre of mass is at (1, 0.5, 0) in the object.
    std::vector<Vec3> v;
    for (int i = 0; i < 8; ++i)
        v.push_back({0.5f + static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1), -0.5f + static_cast<float>((i >> 2) & 1)});
    auto& obj = s.Object("ramp", {0, 3, 0});
    auto& mesh = obj.AddComponent<MeshCollider>();
    mesh.SetConvex(true);
    mesh.SetMesh(v, {});
    auto& rb = obj.AddComponent<Rigidbody>();
    rb.SetMass(6);
    ExpectVec(rb.centerOfMass(), {1, 0.5f, 0}, 1e-4f);
    ExpectVec(rb.inertiaTensor(), {1, 1, 1}, 1e-3f);  // 6 kg cube: m/6
    s.Steps(120);
    EXPECT_NEAR(rb.position().y, 0.0f, 0.02f);  // its bottom face rests on the ground
}

TEST(RigidbodyInterpolation, ChildBodyAndTeleportsStayRightInFramesWithoutAStep) {
    PhysicsScene s;
    auto& parent = s.DynamicBox("parent", {0, 0, 0}, {1, 1, 1});
    auto& prb = *parent.GetComponent<Rigidbody>();
    prb.SetUseGravity(false);
    prb.SetInterpolation(RigidbodyInterpolation::Interpolate);
    prb.SetVelocity({10, 0, 0});
    auto& child = s.Object("child", {0, 3, 0}, &parent.transform());
    child.AddComponent<BoxCollider>();
    auto& crb = child.AddComponent<Rigidbody>();
    crb.SetUseGravity(false);
    crb.SetVelocity({0, 1, 0});
    for (int frame = 0; frame < 20; ++frame) {
        s.engine.Tick(1.0f / 60.0f);
        // The child is not interpolated: its transform is its physics pose, wherever the parent is drawn.
        ExpectVec(child.transform().position(), crb.position(), 1e-4f);
    }
    // Game code moves the interpolated parent between frames; a frame without a step keeps the move.
    parent.transform().SetPosition({-20, 0, 0});
    for (int frame = 0; frame < 3; ++frame) {
        s.engine.Tick(1.0f / 120.0f);
        EXPECT_LT(parent.transform().position().x, -19.5f);
    }
    EXPECT_LT(prb.position().x, -19.5f);
}

TEST(RigidbodyLifetime, CollidersOfARemovedBodyBecomeStatic) {
    PhysicsScene s;
    s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto& crate = s.DynamicBox("crate", {0, 0.5f, 0}, {1, 1, 1});
    s.Steps(10);
    crate.transform().SetPosition({0, 3, 0});  // lift it, then take its body away: it hangs there
    s.engine.Destroy(crate.GetComponent<Rigidbody>());
    s.Steps(1);  // the body still falls during this frame's step; it goes at the frame's end
    EXPECT_EQ(crate.GetComponent<Collider>()->attachedRigidbody(), nullptr);
    const float hangs = crate.transform().position().y;
    EXPECT_NEAR(hangs, 3.0f, 0.01f);
    auto& ball = s.DynamicBox("ball", {0, 5, 0}, {0.5f, 0.5f, 0.5f});
    s.Steps(60);
    EXPECT_NEAR(ball.GetComponent<Rigidbody>()->position().y, hangs + 0.75f, 0.02f);  // landed on the static crate
    EXPECT_EQ(crate.transform().position().y, hangs);
}

TEST(ColliderScale, TheObjectScaleScalesTheShape) {
    struct Row {
        const char* name;
        Vec3 scale;
        float restHeight;  // centre height of a unit box, or of a unit-diameter sphere, on the ground
        bool sphere;
    };
    for (Row r : {Row{"box x2", {2, 2, 2}, 1.0f, false}, Row{"box flat", {3, 0.5f, 3}, 0.25f, false},
                  Row{"sphere by largest axis", {1, 3, 1}, 1.5f, true}}) {
        SCOPED_TRACE(r.name);
        PhysicsScene s;
        s.StaticBox("ground", {0, -0.5f, 0}, {40, 1, 40});
        auto& o = s.Object("thing", {0, 4, 0});
        o.transform().SetLocalScale(r.scale);
        if (r.sphere)
            o.AddComponent<SphereCollider>();
        else
            o.AddComponent<BoxCollider>();
        auto& rb = o.AddComponent<Rigidbody>();
        s.Steps(150);
        EXPECT_NEAR(rb.position().y, r.restHeight, 0.02f);
    }
}

TEST(ColliderScale, AScaleSetDuringTheRideReshapesTheBody) {
    // A box at rest, scaled up through its own object and then through a parent: each time it
    // settles on its new size.
    PhysicsScene s;
    s.StaticBox("ground", {0, -0.5f, 0}, {40, 1, 40});
    auto& holder = s.Object("holder", {0, 0, 0});
    auto& box = s.Object("box", {0, 0.5f, 0}, &holder.transform());
    box.AddComponent<BoxCollider>();
    auto& rb = box.AddComponent<Rigidbody>();
    s.Steps(50);
    ASSERT_NEAR(rb.position().y, 0.5f, 0.02f);
    box.transform().SetLocalScale({2, 2, 2});
    s.Steps(100);
    EXPECT_NEAR(rb.position().y, 1.0f, 0.02f);
    holder.transform().SetLocalScale({1.5f, 1.5f, 1.5f});
    s.Steps(100);
    EXPECT_NEAR(rb.position().y, 1.5f, 0.02f);
}

TEST(PhysicsDeterminism, TheSameSceneGivesTheSameRide) {
    auto run = []() {
        PhysicsScene s;
        MeshGround(s, 30);
        std::vector<Rigidbody*> bodies;
        for (int i = 0; i < 12; ++i) {
            auto& b = s.DynamicBox("b" + std::to_string(i), {static_cast<float>(i % 4) - 1.5f, 1 + 1.1f * static_cast<float>(i / 4), 0},
                                   {0.8f, 0.8f, 0.8f});
            bodies.push_back(b.GetComponent<Rigidbody>());
        }
        bodies[0]->SetVelocity({3, 4, 0});
        s.Steps(150);
        std::vector<float> out;
        for (Rigidbody* b : bodies) {
            const Vec3 p = b->position();
            out.insert(out.end(), {p.x, p.y, p.z});
        }
        return out;
    };
    EXPECT_EQ(run(), run());
}
