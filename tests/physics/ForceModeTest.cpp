// Force modes, freezes, the rotation lock and the angular velocity cap on a body of known mass and
// inertia: a 1 × 2 × 3 box of 2 kg, so Ixx = 2/12·(4+9), Iyy = 2/12·(1+9), Izz = 2/12·(1+4).

#include <gtest/gtest.h>

#include "support/ExpectVec.h"

#include <cmath>

#include "PhysicsScene.h"

using namespace physics;
using namespace physics_test;

using testsupport::ExpectVec;

namespace {

// The tests apply forces, torques and constraints to a Rigidbody and compare the resulting motion
// with values worked out by hand. In most cases the body is a FloatingBox, which removes gravity
// and angular drag so that the applied load alone explains the result. Some checks read the
// velocity straight after the call, others after scene.Steps, because the Force and Acceleration
// modes act only over a step. The expected values use kDt as the length of one such step, so the
// two must agree.
constexpr float kDt = 0.02f;
// Comes to about 2.167, 1.667 and 0.833. The leading 2.0f keeps the division in floating point; 2
// / 12 in integers would be 0.
constexpr float kIxx = 2.0f / 12 * 13, kIyy = 2.0f / 12 * 10, kIzz = 2.0f / 12 * 5;

struct FloatingBox {
    // Must stay the first member: members are initialised in declaration order, and obj and rb are
    // taken from this scene.
    PhysicsScene scene;
    engine::GameObject& obj = scene.DynamicBox("box", {0, 10, 0}, {1, 2, 3}, 2.0f);
    Rigidbody& rb = *obj.GetComponent<Rigidbody>();
    FloatingBox() {
        rb.SetUseGravity(false);
        // With any angular drag, the angular velocities read after a step would fall short of
        // torque · time / inertia.
        rb.SetAngularDrag(0);
    }
};


struct ForceCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and use only
    // characters gtest accepts.
    const char* name;
    // Picks AddTorque over AddForce, and also which of the two velocities is compared with
    // expected.
    bool torque;
    ForceMode mode;
    Vec3 input;
    Vec3 expected;  // change of velocity (or angular velocity) after one step
};

class ForceModeTable : public ::testing::TestWithParam<ForceCase> {};

}  // namespace

TEST(RigidbodyMass, InertiaComesFromTheColliders) {
    FloatingBox b;
    ExpectVec(b.rb.inertiaTensor(), {kIxx, kIyy, kIzz}, 1e-4f);
    EXPECT_NEAR(b.rb.mass(), 2.0f, 1e-6f);
    ExpectVec(b.rb.centerOfMass(), {0, 0, 0}, 1e-6f);
}

TEST_P(ForceModeTable, ChangesVelocityAsDocumented) {
    const ForceCase& c = GetParam();
    FloatingBox b;
    // Nothing acts on the box yet, so it is still at rest afterwards and the velocity read at the
    // end equals the change.
    b.scene.Steps(1);
    if (c.torque)
        b.rb.AddTorque(c.input, c.mode);
    else
        b.rb.AddForce(c.input, c.mode);
    // Force and Acceleration need this step to show up; Impulse and VelocityChange must come
    // through it unaltered.
    b.scene.Steps(1);
    ExpectVec(c.torque ? b.rb.angularVelocity() : b.rb.velocity(), c.expected, 1e-4f);
    // The other kind of motion is untouched.
    ExpectVec(c.torque ? b.rb.velocity() : b.rb.angularVelocity(), {0, 0, 0}, 1e-6f);
}

// The same input of 4 tells the modes apart: Force gives 4 / 2 kg · 0.02 s = 0.04, Acceleration
// leaves out the mass and gives 0.08, Impulse gives 4 / 2 = 2 and VelocityChange gives 4. Torques
// divide by the moment about their axis instead, so an impulse of 1 about z gives 1 / 0.833 = 1.2.
// Each torque lies along one axis of the unturned box, so a single moment is enough.
INSTANTIATE_TEST_SUITE_P(
    Modes, ForceModeTable,
    ::testing::Values(ForceCase{"Force", false, ForceMode::Force, {4, 0, 0}, {4 / 2.0f * kDt, 0, 0}},
                      ForceCase{"Acceleration", false, ForceMode::Acceleration, {4, 0, 0}, {4 * kDt, 0, 0}},
                      ForceCase{"Impulse", false, ForceMode::Impulse, {4, 0, 0}, {2, 0, 0}},
                      ForceCase{"VelocityChange", false, ForceMode::VelocityChange, {4, 0, 0}, {4, 0, 0}},
                      ForceCase{"TorqueForce", true, ForceMode::Force, {0, 0, 1}, {0, 0, kDt / kIzz}},
                      ForceCase{"TorqueForceX", true, ForceMode::Force, {1, 0, 0}, {kDt / kIxx, 0, 0}},
                      ForceCase{"TorqueAcceleration", true, ForceMode::Acceleration, {0, 0, 1}, {0, 0, kDt}},
                      ForceCase{"TorqueImpulse", true, ForceMode::Impulse, {0, 0, 1}, {0, 0, 1 / kIzz}},
                      ForceCase{"TorqueImpulseY", true, ForceMode::Impulse, {0, 2, 0}, {0, 2 / kIyy, 0}},
                      ForceCase{"TorqueVelocityChange", true, ForceMode::VelocityChange, {0, 0, 1}, {0, 0, 1}}),
    [](const ::testing::TestParamInfo<ForceCase>& p) { return std::string(p.param.name); });

TEST(RigidbodyForces, ImpulseAndVelocityChangeActAtOnce) {
    FloatingBox b;
    b.rb.AddForce({4, 0, 0}, ForceMode::Impulse);
    ExpectVec(b.rb.velocity(), {2, 0, 0}, 1e-6f);
    b.rb.AddForce({4, 0, 0}, ForceMode::Force);  // only over the next step
    // Still 2; had the force been applied at once, this would read 4 if treated as an impulse, or
    // 2.04 with one step's worth added.
    ExpectVec(b.rb.velocity(), {2, 0, 0}, 1e-6f);
}

TEST(RigidbodyForces, ForceAtPositionAddsItsTorque) {
    FloatingBox b;
    // The arm is measured from the centre of mass, so the box's height of 10 adds nothing. Arm (1,
    // 0, 0) × impulse (0, 4, 0) is an angular impulse of 4 about z, hence 4.8 rad/s, which stays
    // below the default cap of 7.
    b.rb.AddForceAtPosition({0, 4, 0}, b.rb.worldCenterOfMass() + Vec3{1, 0, 0}, ForceMode::Impulse);
    ExpectVec(b.rb.velocity(), {0, 2, 0}, 1e-5f);
    ExpectVec(b.rb.angularVelocity(), {0, 0, 4 / kIzz}, 1e-4f);
}

TEST(RigidbodyForces, RelativeForceFollowsTheBodyRotation) {
    FloatingBox b;
    // A quarter turn about z carries local x onto world y, so the push of 3 along local x must
    // appear as world y.
    b.rb.SetRotation(engine::Quat::Euler(0, 0, 90));
    b.rb.AddRelativeForce({3, 0, 0}, ForceMode::VelocityChange);
    ExpectVec(b.rb.velocity(), {0, 3, 0}, 1e-5f);
    b.rb.AddRelativeTorque({0, 1, 0}, ForceMode::VelocityChange);  // local y is world -x
    ExpectVec(b.rb.angularVelocity(), {-1, 0, 0}, 1e-5f);
}

TEST(RigidbodyForces, KinematicBodiesIgnoreForces) {
    FloatingBox b;
    b.rb.SetIsKinematic(true);
    b.rb.AddForce({4, 0, 0}, ForceMode::VelocityChange);
    b.rb.AddTorque({0, 0, 4}, ForceMode::VelocityChange);
    // Had the velocity change of 4 been taken up, two steps would have moved the box 0.16 along x.
    b.scene.Steps(2);
    ExpectVec(b.rb.position(), {0, 10, 0}, 1e-6f);
}

TEST(RigidbodyConstraintsTest, PlaneConstraintMasksForcesAndTorques) {
    FloatingBox b;
    b.rb.SetConstraints(RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                        RigidbodyConstraints::FreezeRotationY);
    b.rb.AddForce({2, 2, 2}, ForceMode::VelocityChange);
    b.rb.AddTorque({1, 1, 1}, ForceMode::VelocityChange);
    ExpectVec(b.rb.velocity(), {2, 2, 0}, 1e-6f);
    ExpectVec(b.rb.angularVelocity(), {0, 0, 1}, 1e-6f);
    // Forces over a step as well, and the pose keeps z and turns about z only.
    b.rb.AddForce({0, 0, 50}, ForceMode::Force);
    // These loads are masked over the step too: the z force alone would otherwise add 50 / 2 ·
    // 0.02 = 0.5 to the velocity, and the box would leave z = 0.
    b.rb.AddTorque({30, 30, 0}, ForceMode::Force);
    b.scene.Steps(25);
    EXPECT_NEAR(b.rb.position().z, 0.0f, 1e-6f);
    ExpectVec(b.rb.angularVelocity(), {0, 0, 1}, 1e-5f);
    // This is the body's z axis in world space, despite the variable's name. A turn about z leaves
    // it in place, while a tilt about x or y would move it.
    const Vec3 up = b.rb.rotation() * Vec3::Forward();
    ExpectVec(up, {0, 0, 1}, 1e-5f);
}

TEST(RigidbodyConstraintsTest, FrozenAxesUseTheInertiaAboutTheFreeAxis) {
    // Turned 30° about x, the box's world inertia couples y and z; turning about z alone it must
    // respond with 1 / Izz(world) = 1 / (sin²30°·Iyy + cos²30°·Izz).
    FloatingBox b;
    b.rb.SetRotation(engine::Quat::Euler(30, 0, 0));
    b.rb.SetConstraints(RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationY);
    b.rb.AddTorque({0, 0, 1}, ForceMode::Impulse);
    // 0.25 · 1.667 + 0.75 · 0.833 = 1.042, so the spin is 0.96. Taking the zz entry of the full
    // inverse inertia instead would give 0.25 / 1.667 + 0.75 / 0.833 = 1.05, which the tolerance
    // rejects.
    const float izz = 0.25f * kIyy + 0.75f * kIzz;
    ExpectVec(b.rb.angularVelocity(), {0, 0, 1 / izz}, 1e-4f);
}

TEST(RigidbodyConstraintsTest, FreezeRotationLocksAllAxesAndRestoresTheConstraintsWhenCleared) {
    FloatingBox b;
    b.rb.SetConstraints(RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationY);
    b.rb.SetAngularVelocity({0, 0, 2});
    // Stops the spin about z, the one axis the constraints had left free, yet constraints() goes
    // on reporting only what was set.
    b.rb.SetFreezeRotation(true);
    EXPECT_EQ(b.rb.constraints(), RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationY);
    ExpectVec(b.rb.angularVelocity(), {0, 0, 0}, 1e-6f);
    b.rb.AddTorque({1, 1, 1}, ForceMode::VelocityChange);
    b.scene.Steps(1);
    ExpectVec(b.rb.angularVelocity(), {0, 0, 0}, 1e-6f);
    b.rb.SetFreezeRotation(false);
    b.rb.AddTorque({1, 1, 1}, ForceMode::VelocityChange);
    // Only z answers again, and the result is 1, not 3: the spin of 2 from before the freeze does
    // not come back.
    ExpectVec(b.rb.angularVelocity(), {0, 0, 1}, 1e-6f);
}

TEST(RigidbodyConstraintsTest, ReleasedFromThePlaneTheBodyDriftsInZ) {
    PhysicsScene s;
    s.StaticBox("ground", {0, -0.5f, 0}, {50, 1, 50});
    auto& obj = s.DynamicBox("bike", {0, 0.5f, 0}, {1, 1, 1});
    auto& rb = *obj.GetComponent<Rigidbody>();
    rb.SetConstraints(RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                      RigidbodyConstraints::FreezeRotationY);
    // The z part of 2 must have no effect while z is frozen; over these 30 steps (0.6 s) it would
    // otherwise carry the box off the plane.
    rb.SetVelocity({3, 0, 2});
    s.Steps(30);
    EXPECT_NEAR(rb.position().z, 0.0f, 1e-6f);
    EXPECT_GT(rb.position().x, 0.5f);
    rb.SetConstraints(RigidbodyConstraints::None);
    rb.AddForce({0, 0, 2}, ForceMode::VelocityChange);
    s.Steps(30);
    EXPECT_GT(rb.position().z, 0.3f);
}

TEST(RigidbodyAngularCap, MaxAngularVelocityIsEnforcedEveryStep) {
    FloatingBox b;
    b.rb.AddTorque({0, 0, 100}, ForceMode::VelocityChange);
    EXPECT_NEAR(b.rb.angularVelocity().Length(), 7.0f, 1e-4f);  // the default cap
    b.rb.SetMaxAngularVelocity(60);
    for (int i = 0; i < 10; ++i) {
        // Each step adds 500 · 0.02 / 0.833 = 12 rad/s. From 7 the spin goes 19, 31, 43, 55 and
        // would then pass 60, so the cap is at work from the fifth step on.
        b.rb.AddTorque({0, 0, 500}, ForceMode::Force);
        b.scene.Steps(1);
        EXPECT_LE(b.rb.angularVelocity().Length(), 60.0f + 1e-3f);
    }
    EXPECT_NEAR(b.rb.angularVelocity().Length(), 60.0f, 1e-3f);
    b.rb.SetMaxAngularVelocity(20);  // lowering the cap takes effect at once
    EXPECT_NEAR(b.rb.angularVelocity().Length(), 20.0f, 1e-3f);
}

TEST(RigidbodyDrag, DragSlowsPerStepIndependentlyOfMass) {
    FloatingBox b;
    b.rb.SetDrag(2);
    b.rb.SetVelocity({10, 0, 0});
    b.scene.Steps(50);  // one second
    const int n = b.scene.world.subSteps();
    const float h = kDt / static_cast<float>(n);
    // Each sub-step divides the speed by 1 + drag · h. With four sub-steps, for example, h is
    // 0.005 and 10 / 1.01^200 is about 1.37. The count is read from the world because the result
    // depends on it, and the mass does not appear at all.
    const float expected = 10 * std::pow(1 / (1 + 2 * h), 50.0f * static_cast<float>(n));
    EXPECT_NEAR(b.rb.velocity().x, expected, 1e-3f);
}
