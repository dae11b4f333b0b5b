#pragma once
// Bullet adapter: rigid bodies.
//
// Supported
//   - Dynamic and kinematic bodies with mass, linear drag and angular drag (velocity scaled by
//     1 / (1 + drag · dt) every internal sub-step), gravity on/off, sleeping and waking.
//   - Per-axis freezes in world axes (RigidbodyConstraints; Bullet linear and angular factors) and a
//     separate rotation lock (freezeRotation) that leaves the constraint flags untouched.
//   - Forces and torques by ForceMode, all respecting the freezes:
//       Force            N (N·m) spread over the next physics step: Δv = F/m · dt, Δω = I⁻¹τ · dt
//       Acceleration     m/s² (rad/s²) over the next step, whatever the mass: Δv = a · dt
//       Impulse          N·s (N·m·s) at once: Δv = J/m, Δω = I⁻¹J
//       VelocityChange   m/s (rad/s) at once, whatever the mass
//     With rotation freezes, I⁻¹ is the inverse of the inertia restricted to the free axes, so a
//     body turning about z alone responds to a z torque with 1 / Izz.
//   - maxAngularVelocity (rad/s, default 7) enforced after every internal sub-step.
//   - Interpolation: with Interpolate the object's transform shows the pose between the last two
//     physics steps at the frame's time; Extrapolate predicts from the velocity; position() and
//     rotation() always give the physics pose.
//   - Collision detection modes: Discrete, or (any continuous mode) motion clamping: when the body
//     moves farther than its own thickness in an internal sub-step, a sphere inscribed in it is swept
//     along the motion and the body stops where that sphere would first pass through a surface it
//     collides with (layers and ignored pairs respected); the next sub-step's contact does the rest.
//   - Kinematic bodies follow their transform; a kinematic body below another body in the hierarchy
//     rides along with it exactly during every internal sub-step (no one-step lag), with the carrying
//     body's velocity, so contacts and triggers see it where it is drawn. MovePosition/MoveRotation
//     move a kinematic body over the next step, carrying what rests on it; on a dynamic body they
//     teleport it at the next step.
//   - Game code setting a dynamic body's transform (or a parent's) teleports the body, keeping its
//     velocity.
//   - Mass properties from the colliders: each collider's share of the mass follows its volume;
//     centre of mass and inertia tensor (with its principal rotation) can be overridden.
// Not supported
//   - Per-body solver iteration counts, sleep thresholds, max depenetration velocity.
//   - Continuous modes are not told apart: all of them clamp the body's own motion (none sweeps
//     rotation or considers the other body's motion, as ContinuousDynamic would in engines that
//     distinguish them).
//   - Freezes along body-local axes (they are world axes, as Bullet's factors are).

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace physics {

class PhysicsWorld;

namespace detail {
struct BodyState;
struct Access;
}  // namespace detail

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

enum class RigidbodyInterpolation { None, Interpolate, Extrapolate };

enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

// World-axis freezes, combinable with | (values as in mainstream engines' serialised data).
enum class RigidbodyConstraints : unsigned {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 2 | 4 | 8,
    FreezeRotation = 16 | 32 | 64,
    FreezeAll = 2 | 4 | 8 | 16 | 32 | 64,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
    return static_cast<RigidbodyConstraints>(~static_cast<unsigned>(a) & static_cast<unsigned>(RigidbodyConstraints::FreezeAll));
}
constexpr bool HasAll(RigidbodyConstraints set, RigidbodyConstraints flags) { return (set & flags) == flags; }

class Rigidbody : public engine::Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    // --- mass and damping
    // Kilograms; values below 1e-7 are raised to it. Keeps the centre of mass and scales the inertia.
    float mass() const { return m_mass; }
    void SetMass(float mass);
    float drag() const { return m_drag; }
    void SetDrag(float drag);
    float angularDrag() const { return m_angularDrag; }
    void SetAngularDrag(float drag);
    bool useGravity() const { return m_useGravity; }
    void SetUseGravity(bool use);

    // --- kind and freezes
    // A kinematic body is moved by its transform or MovePosition and pushes dynamic bodies without
    // being pushed. Switching keeps the pose; a body made dynamic keeps the velocity it was moving with.
    bool isKinematic() const { return m_isKinematic; }
    void SetIsKinematic(bool kinematic);
    RigidbodyConstraints constraints() const { return m_constraints; }
    // Velocity along newly frozen axes is dropped.
    void SetConstraints(RigidbodyConstraints constraints);
    // Locks every rotation axis while set; clearing it restores the rotation freezes of constraints().
    bool freezeRotation() const { return m_freezeRotation; }
    void SetFreezeRotation(bool freeze);
    RigidbodyInterpolation interpolation() const { return m_interpolation; }
    void SetInterpolation(RigidbodyInterpolation mode);
    CollisionDetectionMode collisionDetectionMode() const { return m_collisionDetection; }
    void SetCollisionDetectionMode(CollisionDetectionMode mode);
    // While false the body's colliders collide with nothing and report nothing (triggers included).
    bool detectCollisions() const { return m_detectCollisions; }
    void SetDetectCollisions(bool detect);

    // --- motion (world axes; angular in radians per second)
    engine::Vec3 velocity() const;
    void SetVelocity(engine::Vec3 velocity);  // wakes the body
    engine::Vec3 angularVelocity() const;
    void SetAngularVelocity(engine::Vec3 angularVelocity);  // wakes the body; capped by maxAngularVelocity
    // The cap on the angular speed, enforced every internal sub-step. Default 7 rad/s.
    float maxAngularVelocity() const { return m_maxAngularVelocity; }
    void SetMaxAngularVelocity(float radiansPerSecond);
    // Velocity of a world point moving with the body.
    engine::Vec3 GetPointVelocity(engine::Vec3 worldPoint) const;

    // --- pose (the physics pose of the object; with interpolation the transform may lag behind it)
    engine::Vec3 position() const;
    engine::Quat rotation() const;
    // Teleport at once (no carrying, no interpolation across the jump); the transform follows.
    void SetPosition(engine::Vec3 position);
    void SetRotation(const engine::Quat& rotation);
    // Kinematic: moves there over the next physics step (touching bodies are carried). Dynamic:
    // teleports there at the next step.
    void MovePosition(engine::Vec3 position);
    void MoveRotation(const engine::Quat& rotation);

    // --- mass properties (derived from the colliders unless overridden)
    // Centre of mass in the object's local space (unscaled axes of the object).
    engine::Vec3 centerOfMass() const;
    void SetCenterOfMass(engine::Vec3 localCenter);
    void ResetCenterOfMass();
    engine::Vec3 worldCenterOfMass() const;
    // Principal moments of inertia (kg·m²) and the rotation of the principal axes relative to the object.
    engine::Vec3 inertiaTensor() const;
    engine::Quat inertiaTensorRotation() const;
    void SetInertiaTensor(engine::Vec3 principalMoments);
    void SetInertiaTensorRotation(const engine::Quat& rotation);
    void ResetInertiaTensor();

    // --- forces (all wake the body when non-zero; kinematic bodies ignore them)
    void AddForce(engine::Vec3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(engine::Vec3 localForce, ForceMode mode = ForceMode::Force);
    void AddTorque(engine::Vec3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(engine::Vec3 localTorque, ForceMode mode = ForceMode::Force);
    // A force at a world point: the force plus the torque (point − centre of mass) × force, both with
    // the same mode.
    void AddForceAtPosition(engine::Vec3 force, engine::Vec3 worldPoint, ForceMode mode = ForceMode::Force);

    // --- sleeping
    void WakeUp();
    void Sleep();
    bool IsSleeping() const;

    // The world this body is registered with, or null while it is disabled.
    PhysicsWorld* world() const;

    void OnEnable() override;
    void OnDisable() override;
    bool WantsFrameCallbacks() const override { return false; }

private:
    friend struct detail::Access;
    float m_mass = 1.0f;
    float m_drag = 0.0f;
    float m_angularDrag = 0.05f;
    bool m_useGravity = true;
    bool m_isKinematic = false;
    bool m_freezeRotation = false;
    bool m_detectCollisions = true;
    RigidbodyConstraints m_constraints = RigidbodyConstraints::None;
    RigidbodyInterpolation m_interpolation = RigidbodyInterpolation::None;
    CollisionDetectionMode m_collisionDetection = CollisionDetectionMode::Discrete;
    float m_maxAngularVelocity = 7.0f;
    std::unique_ptr<detail::BodyState> m_state;
};

}  // namespace physics
