#pragma once
// Bullet adapter: joints between two bodies (a light constraint of our own underneath where the
// axes allow, Bullet's btGeneric6DofSpring2Constraint where an angle is limited).
//
// A joint sits on an object that has a Rigidbody (the joint's own body) and holds it to
// connectedBody(). Each of the six degrees of freedom of the joint frame (x = axis, y = the
// secondary axis made orthogonal, z = x × y, at the anchor) is locked, limited or free.
//
// Supported
//   - Anchor in the own object's local space; connectedAnchor in the connected object's local space,
//     computed when the body is connected (autoConfigureConnectedAnchor, the default) so that the
//     joint holds the two bodies as they are at that moment. The relative rotation at connection is
//     the joint's zero angle.
//   - Per-axis locked / limited / free motion, limits with bounciness, and soft limits with a spring
//     and damper (converted to the solver's error reduction and constraint mixing).
//   - breakForce / breakTorque (N, N·m): a joint whose constraint needed more during a step breaks: its
//     onJointBreak callback runs and the joint component is destroyed.
//   - enableCollision (default false): whether the two joined bodies' colliders collide.
//   - Fields are read every physics step; changes take effect at the next step.
// The connected body, by design:
//   - With no connected body the joint holds nothing: clearing it (SetConnectedBody(nullptr)) frees the
//     own body at once, and connecting a body again creates a new constraint from the poses of that
//     moment. (Engines that pin a body to the world when the connected body is empty do not do this;
//     the game's crash relies on "clear = free". To pin a body in place, connect it to a kinematic body.)
//   - A joint between a kinematic body and a body it rides on in the hierarchy (a kinematic child of
//     the other body's object, as the rider sits on the vehicle), or between two kinematic bodies,
//     exerts nothing until one of them becomes dynamic: the hierarchy already carries the kinematic
//     body, and holding the carrier to it would freeze the carrier's motion.
// Not supported
//   - Motors and drives (target positions, velocities, rotations), projection, mass scales.
//   - Angular limits wider than ±90° on the joint's second (swing 1 / y) axis.

#include <functional>
#include <limits>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace physics {

class Rigidbody;

namespace detail {
struct JointState;
struct Access;
}  // namespace detail

enum class ConfigurableJointMotion { Locked, Limited, Free };

// A limit: `limit` in metres for linear axes, degrees for angular ones.
struct SoftJointLimit {
    float limit = 0;
    float bounciness = 0;       // 0 stops dead at the limit, 1 bounces back at full speed
    float contactDistance = 0;  // accepted for data compatibility; Bullet needs no limit margin
};

// Makes a limit soft: the joint is pulled back like a spring (N/m or N·m/rad) with damping
// (N·s/m or N·m·s/rad) instead of stopping hard. spring = 0 keeps the limit hard.
struct SoftJointLimitSpring {
    float spring = 0;
    float damper = 0;
};

class Joint : public engine::Component {
public:
    ~Joint() override;

    // The body this joint holds its own body to; null holds nothing (see above).
    Rigidbody* connectedBody() const { return m_connectedBody.get(); }
    void SetConnectedBody(Rigidbody* body);
    // The joint's own body (the Rigidbody on this object), or null.
    Rigidbody* ownBody() const;
    // True while a constraint acts between the two bodies.
    bool isHolding() const;

    engine::Vec3 anchor;                          // own object's local space
    engine::Vec3 axis{1, 0, 0};                   // primary axis, own object's local space
    bool autoConfigureConnectedAnchor = true;
    engine::Vec3 connectedAnchor;                 // connected object's local space
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();
    bool enableCollision = false;
    // Runs when the joint breaks, with the force that broke it; the joint is destroyed afterwards.
    std::function<void(float)> onJointBreak;

    // Force and torque (about the anchor) the joint applied to its own body during the last sub-step.
    engine::Vec3 currentForce() const;
    engine::Vec3 currentTorque() const;

    void OnEnable() override;
    void OnDisable() override;
    bool WantsFrameCallbacks() const override { return false; }

    // The description of the six axes the subclasses provide (angles in degrees).
    struct Axis {
        ConfigurableJointMotion motion = ConfigurableJointMotion::Free;
        float low = 0, high = 0;
        float spring = 0, damper = 0, bounciness = 0;
    };
    struct Axes {
        Axis linear[3];
        Axis angular[3];
    };

protected:
    Joint();
    virtual engine::Vec3 SecondaryAxis() const = 0;
    virtual void DescribeAxes(Axes& out) const = 0;

private:
    friend struct detail::Access;
    engine::Handle<Rigidbody> m_connectedBody;
    std::unique_ptr<detail::JointState> m_state;
};

}  // namespace physics
