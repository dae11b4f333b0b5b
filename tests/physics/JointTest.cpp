// Joints: holding, freeing when the connected body is cleared, connecting again, limits, breaking,
// and the rule for kinematic bodies carried by the body they are joined to.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PhysicsScene.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/ConfigurableJoint.h"

using namespace physics;
using namespace physics_test;

namespace {

ConfigurableJoint& LockedJoint(engine::GameObject& obj, Rigidbody* to) {
    auto& j = obj.AddComponent<ConfigurableJoint>();
    j.xMotion = j.yMotion = j.zMotion = ConfigurableJointMotion::Locked;
    j.angularXMotion = j.angularYMotion = j.angularZMotion = ConfigurableJointMotion::Locked;
    j.SetConnectedBody(to);
    return j;
}

// A 2 kg box hung 1 m below a kinematic hook on a soft lock along y.
struct Hung {
    engine::GameObject& load;
    Rigidbody& hook;
};
Hung HangOnSpring(PhysicsScene& s, SoftJointLimitSpring spring) {
    auto& hook = s.Object("hook", {0, 3, 0}).AddComponent<Rigidbody>();
    hook.SetIsKinematic(true);
    auto& load = s.DynamicBox("load", {0, 2, 0}, {0.5f, 0.5f, 0.5f}, 2);
    auto& joint = LockedJoint(load, &hook);
    joint.axis = {0, 1, 0};
    joint.xMotion = ConfigurableJointMotion::Limited;
    joint.linearLimitSpring = spring;
    return {load, hook};
}

// Signed rotation about z of a body, in degrees, from its x axis.
float AngleZ(const Rigidbody& rb) {
    const Vec3 x = rb.rotation() * Vec3::Right();
    return std::atan2(x.y, x.x) * engine::kRad2Deg;
}

}  // namespace

TEST(Joints, HoldFreeAndHoldAgain) {
    PhysicsScene s;
    auto& hook = s.Object("hook", {0, 5, 0});
    hook.AddComponent<Rigidbody>().SetIsKinematic(true);
    auto& load = s.DynamicBox("load", {0, 3, 0}, {1, 1, 1}, 5);
    auto& rb = *load.GetComponent<Rigidbody>();
    auto& joint = LockedJoint(load, hook.GetComponent<Rigidbody>());
    EXPECT_TRUE(joint.isHolding());
    EXPECT_NEAR(joint.connectedAnchor.y, -2.0f, 1e-5f);  // worked out when connected
    s.Steps(100);
    EXPECT_NEAR(rb.position().y, 3.0f, 0.01f);
    EXPECT_NEAR(joint.currentForce().y, 5 * 9.81f, 1.0f);  // carries the load's weight

    joint.SetConnectedBody(nullptr);  // the load is free at once
    EXPECT_FALSE(joint.isHolding());
    s.Steps(25);
    EXPECT_LT(rb.position().y, 2.0f);

    joint.SetConnectedBody(hook.GetComponent<Rigidbody>());  // held where it is now
    const float heldAt = rb.position().y;
    s.Steps(10);
    const float after = rb.position().y;
    s.Steps(40);
    EXPECT_NEAR(rb.position().y, after, 0.01f);
    EXPECT_NEAR(after, heldAt, 0.1f);
}

TEST(Joints, TwoDynamicBodiesMoveTogether) {
    PhysicsScene s;
    auto& a = s.DynamicBox("a", {0, 5, 0}, {1, 1, 1});
    auto& b = s.DynamicBox("b", {1.5f, 5, 0}, {1, 1, 1});
    for (auto* o : {&a, &b}) o->GetComponent<Rigidbody>()->SetUseGravity(false);
    LockedJoint(b, a.GetComponent<Rigidbody>());
    a.GetComponent<Rigidbody>()->AddForce({10, 0, 0}, ForceMode::Impulse);
    s.Steps(50);
    const Vec3 pa = a.GetComponent<Rigidbody>()->position(), pb = b.GetComponent<Rigidbody>()->position();
    EXPECT_NEAR(engine::Distance(pa, pb), 1.5f, 0.01f);
    EXPECT_NEAR(pa.x, 5.0f, 0.1f);  // the impulse shared by both bodies: 5 m/s over 1 s
}

TEST(Joints, HoldInDirectionsABodyRegainsWhenItsConstraintsAreCleared) {
    // Bodies kept to the plane spend nothing on holding each other out of it; once one is free to
    // leave the plane the joint holds it there again.
    PhysicsScene s;
    const auto planar = RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                        RigidbodyConstraints::FreezeRotationY;
    auto& a = s.DynamicBox("a", {0, 5, 0}, {1, 1, 1});
    auto& b = s.DynamicBox("b", {1.5f, 5, 0}, {1, 1, 1});
    auto& ra = *a.GetComponent<Rigidbody>();
    auto& rb = *b.GetComponent<Rigidbody>();
    for (Rigidbody* r : {&ra, &rb}) {
        r->SetUseGravity(false);
        r->SetConstraints(planar);
    }
    LockedJoint(b, &ra);
    ra.AddForce({10, 0, 0}, ForceMode::Impulse);
    s.Steps(25);
    EXPECT_NEAR(engine::Distance(ra.position(), rb.position()), 1.5f, 0.01f);
    rb.SetConstraints(RigidbodyConstraints::None);
    rb.AddForce({0, 0, 5}, ForceMode::Impulse);
    rb.AddTorque({3, 0, 0}, ForceMode::Impulse);
    s.Steps(25);
    EXPECT_NEAR(rb.position().z, 0.0f, 0.02f);  // held to the planar body
    EXPECT_NEAR(engine::Distance(ra.position(), rb.position()), 1.5f, 0.02f);
    const Vec3 up = rb.rotation() * Vec3::Up();
    EXPECT_NEAR(up.y, 1.0f, 0.01f);  // and not tipped over
}

TEST(Joints, AngularLimitsFollowTheRightHandRuleOfTheOwnBody) {
    PhysicsScene s;
    auto& base = s.Object("base", {0, 0, 0});
    base.AddComponent<Rigidbody>().SetIsKinematic(true);
    auto& arm = s.DynamicBox("arm", {1, 0, 0}, {2, 0.2f, 0.2f});
    auto& rb = *arm.GetComponent<Rigidbody>();
    rb.SetUseGravity(false);
    auto& j = arm.AddComponent<ConfigurableJoint>();
    j.anchor = {-1, 0, 0};
    j.axis = {0, 0, 1};  // twist about world z
    j.xMotion = j.yMotion = j.zMotion = ConfigurableJointMotion::Locked;
    j.angularXMotion = ConfigurableJointMotion::Limited;
    j.lowAngularXLimit.limit = -10;
    j.highAngularXLimit.limit = 45;
    j.angularYMotion = j.angularZMotion = ConfigurableJointMotion::Locked;
    j.SetConnectedBody(base.GetComponent<Rigidbody>());
    for (int i = 0; i < 100; ++i) {
        rb.AddTorque({0, 0, 5});
        s.Steps(1);
    }
    EXPECT_NEAR(AngleZ(rb), 45.0f, 2.0f);
    for (int i = 0; i < 100; ++i) {
        rb.AddTorque({0, 0, -5});
        s.Steps(1);
    }
    EXPECT_NEAR(AngleZ(rb), -10.0f, 2.0f);
    // The anchor stayed put.
    EXPECT_NEAR(engine::Distance(rb.position() + rb.rotation() * Vec3{-1, 0, 0}, {0, 0, 0}), 0.0f, 0.01f);
}

TEST(Joints, AHingeSpinsAboutItsAxisAndHoldsTheOtherTwo) {
    PhysicsScene s;
    auto& base = s.Object("base", {0, 2, 0});
    base.AddComponent<Rigidbody>().SetIsKinematic(true);
    auto& wheel = s.DynamicBox("wheel", {0, 2, 0}, {1, 1, 0.2f}, 2);
    auto& rb = *wheel.GetComponent<Rigidbody>();
    auto& j = wheel.AddComponent<ConfigurableJoint>();
    j.axis = {0, 0, 1};
    j.xMotion = j.yMotion = j.zMotion = ConfigurableJointMotion::Locked;
    j.angularXMotion = ConfigurableJointMotion::Free;
    j.angularYMotion = j.angularZMotion = ConfigurableJointMotion::Locked;
    j.SetConnectedBody(base.GetComponent<Rigidbody>());
    float turned = 0, last = AngleZ(rb);
    for (int i = 0; i < 100; ++i) {
        rb.AddTorque({2, 0, 3});  // spins about z; the tilt about x is held
        s.Steps(1);
        float d = AngleZ(rb) - last;
        if (d < -180) d += 360;
        if (d > 180) d -= 360;
        turned += d;
        last = AngleZ(rb);
    }
    EXPECT_GT(turned, 360) << "whole turns about the free axis";
    EXPECT_NEAR((rb.rotation() * Vec3::Forward()).z, 1.0f, 0.01f) << "the axis stays where it was";
    EXPECT_NEAR(engine::Distance(rb.position(), {0, 2, 0}), 0.0f, 0.01f) << "and so does the anchor";
}

TEST(Joints, ASpringCarriesItsLoadAndAHardRangeStopsIt) {
    // A hanging load on a soft lock (spring 4000 N/m): it sags by m g / k. A second joint whose
    // range is shorter stops it there.
    for (const float range : {0.0f, 0.002f}) {
        PhysicsScene s;
        auto [load, hook] = HangOnSpring(s, {4000, 600});
        if (range > 0) {
            auto& stop = load.AddComponent<ConfigurableJoint>();
            stop.axis = {0, 1, 0};
            stop.xMotion = ConfigurableJointMotion::Limited;
            stop.linearLimit.limit = range;
            stop.SetConnectedBody(&hook);
        }
        s.Steps(150);
        const float sag = 2 - load.GetComponent<Rigidbody>()->position().y;
        EXPECT_NEAR(sag, range > 0 ? range : 2 * 9.81f / 4000, 0.0005f) << "range " << range;
    }
}

TEST(Joints, ASoftSpringSettlesAndSwingsTheSameAtAnyRateAndPassCount) {
    // A load dropped on a soft, lightly damped spring (400 N/m, 2 kg: period 0.444 s, sag 4.9 cm).
    // The solver must find the spring's own push in every sub-step, however many passes it makes.
    struct Case {
        int subSteps, passes;
    };
    const float period = 2 * engine::kPi * std::sqrt(2.0f / 400), sag = 2 * 9.81f / 400;
    for (const Case c : {Case{4, 8}, Case{4, 3}, Case{4, 30}, Case{2, 8}, Case{3, 8}}) {
        PhysicsScene s;
        s.world.SetSubSteps(c.subSteps);
        s.world.SetSolverIterations(c.passes);
        const auto& rb = *HangOnSpring(s, {400, 4}).load.GetComponent<Rigidbody>();
        // Periods from the first upward crossings of the rest height.
        std::vector<float> ups;
        float last = 0;
        for (int i = 1; i <= 100; ++i) {
            s.Steps(1);
            const float y = 2 - sag - rb.position().y;
            if (last > 0 && y <= 0) ups.push_back(0.02f * (static_cast<float>(i) - y / (y - last)));
            last = y;
        }
        const std::string at = std::to_string(c.subSteps) + " sub-steps, " + std::to_string(c.passes) + " passes";
        ASSERT_GE(ups.size(), 3u) << at;
        EXPECT_NEAR((ups.back() - ups.front()) / static_cast<float>(ups.size() - 1), period, 0.02f * period) << at;
        s.Steps(400);
        EXPECT_NEAR(2 - rb.position().y, sag, 0.01f * sag) << at;
    }
}

TEST(Joints, CharacterJointKeepsTheAnchorAndLimitsTheSwing) {
    PhysicsScene s;
    auto& shoulder = s.Object("shoulder", {0, 5, 0});
    shoulder.AddComponent<Rigidbody>().SetIsKinematic(true);
    auto& arm = s.DynamicBox("arm", {0, 4, 0}, {0.2f, 2, 0.2f});
    auto& rb = *arm.GetComponent<Rigidbody>();
    auto& j = arm.AddComponent<CharacterJoint>();
    j.anchor = {0, 1, 0};
    j.axis = {0, 1, 0};       // twist along the arm
    j.swingAxis = {0, 0, 1};  // swing 1 about z
    j.swing1Limit.limit = 30;
    j.SetConnectedBody(shoulder.GetComponent<Rigidbody>());
    rb.SetVelocity({6, 0, 0});  // a kick sideways: swings about z
    float widest = 0;
    for (int i = 0; i < 60; ++i) {
        s.Steps(1);
        const Vec3 down = rb.rotation() * Vec3{0, -1, 0};
        widest = std::max(widest, std::acos(std::clamp(-down.y, -1.0f, 1.0f)) * engine::kRad2Deg);
        const Vec3 anchor = rb.position() + rb.rotation() * Vec3{0, 1, 0};
        EXPECT_NEAR(engine::Distance(anchor, {0, 5, 0}), 0.0f, 0.03f);
    }
    EXPECT_GT(widest, 25.0f);
    EXPECT_LT(widest, 33.0f);
}

TEST(Joints, BreakForceBreaksAndDestroysTheJoint) {
    PhysicsScene s;
    auto& hook = s.Object("hook", {0, 5, 0});
    hook.AddComponent<Rigidbody>().SetIsKinematic(true);
    auto& load = s.DynamicBox("load", {0, 3, 0}, {1, 1, 1}, 5);
    auto& joint = LockedJoint(load, hook.GetComponent<Rigidbody>());
    joint.breakForce = 100;  // holds the 49 N weight...
    float brokeWith = -1;
    joint.onJointBreak = [&](float f) { brokeWith = f; };
    engine::Handle<ConfigurableJoint> handle(&joint);
    s.Steps(20);
    EXPECT_TRUE(handle);
    EXPECT_LT(brokeWith, 0);
    load.GetComponent<Rigidbody>()->AddForce({0, -2000, 0});  // ...not a 2 kN pull
    s.Steps(2);
    EXPECT_GT(brokeWith, 100.0f);
    EXPECT_FALSE(handle);
    s.Steps(25);
    EXPECT_LT(load.GetComponent<Rigidbody>()->position().y, 2.0f);
}

TEST(Joints, KinematicPassengerJoinedToItsCarrierDoesNotHoldItBack) {
    PhysicsScene s;
    auto& chassis = s.DynamicBox("chassis", {0, 5, 0}, {2, 0.5f, 1}, 10);
    auto& crb = *chassis.GetComponent<Rigidbody>();
    crb.SetUseGravity(false);
    auto& rider = s.Object("rider", {0, 1, 0}, &chassis.transform());
    rider.AddComponent<BoxCollider>().SetSize({0.4f, 1, 0.4f});
    auto& rrb = rider.AddComponent<Rigidbody>();
    rrb.SetIsKinematic(true);
    auto& anchor = LockedJoint(rider, &crb);
    EXPECT_FALSE(anchor.isHolding());  // the hierarchy carries the rider
    crb.SetVelocity({5, 0, 0});
    s.Steps(10);
    EXPECT_NEAR(crb.position().x, 1.0f, 0.01f);
    EXPECT_NEAR(crb.velocity().x, 5.0f, 0.01f);
    // Made dynamic, the rider is held to the chassis by the joint (and still rides along).
    rrb.SetIsKinematic(false);
    s.Steps(1);
    EXPECT_TRUE(anchor.isHolding());
    s.Steps(20);
    EXPECT_NEAR(rrb.position().x - crb.position().x, 0.0f, 0.02f);
    EXPECT_NEAR(rrb.position().y - crb.position().y, 1.0f, 0.02f);
    // Cleared, the rider flies on by itself.
    anchor.SetConnectedBody(nullptr);
    rrb.SetVelocity({0, 3, 0});
    s.Steps(20);
    EXPECT_GT(rrb.position().y - crb.position().y, 1.5f);
}

TEST(Joints, EnableCollisionDecidesWhetherTheJoinedBodiesCollide) {
    for (bool collide : {false, true}) {
        SCOPED_TRACE(collide ? "enableCollision" : "no collision");
        PhysicsScene s;
        auto& a = s.DynamicBox("a", {0, 5, 0}, {1, 1, 1});
        auto& b = s.DynamicBox("b", {0.5f, 5, 0}, {1, 1, 1});  // overlapping by half
        for (auto* o : {&a, &b}) o->GetComponent<Rigidbody>()->SetUseGravity(false);
        auto& j = b.AddComponent<ConfigurableJoint>();  // every axis free: the joint itself holds nothing
        j.enableCollision = collide;
        j.SetConnectedBody(a.GetComponent<Rigidbody>());
        s.Steps(30);
        const float gap = b.GetComponent<Rigidbody>()->position().x - a.GetComponent<Rigidbody>()->position().x;
        if (collide)
            EXPECT_GT(gap, 0.95f);
        else
            EXPECT_NEAR(gap, 0.5f, 1e-4f);
    }
}
