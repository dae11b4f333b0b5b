/*
 * Puts one component's settings, motion requests and forces onto a Bullet rigid body. Settings
 * live in the component's own fields, while the BodyState it owns holds the Bullet body, pending
 * requests and mass data. While the body is not registered with a world, settings are stored, pose
 * calls go to the transform, and velocity changes and forces are dropped. Velocity changes and
 * SetPosition act at once; forces, accelerations and Move requests gather in the state for a later
 * step. Mass edits on a registered body mark both body and world dirty, then flush.
 */
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/detail/WorldImpl.h"

namespace physics {

using detail::Access;
using detail::BodyState;
using detail::ToBt;
using detail::ToVec;

namespace {

// The test is exact, so however small a non-zero force is, it still counts and wakes the body.
bool IsZero(engine::Vec3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Scales the whole vector, which keeps the axis of the spin: (0, 6, 8) has length 10 and under a
// cap of 5 becomes (0, 3, 4). A cap of 0 stops the spin.
void Cap(btRigidBody& rb, float maxAngular) {
    btVector3 w = rb.getAngularVelocity();
    const btScalar len = w.length();
    if (len > maxAngular && len > 0) rb.setAngularVelocity(w * (maxAngular / len));
}

}  // namespace

Rigidbody::Rigidbody() : m_state(std::make_unique<BodyState>()) {}

Rigidbody::~Rigidbody() {
    // A body destroyed while registered has to leave the world first. The state is still alive
    // here, because members are destroyed only after this block has run.
    if (m_state && m_state->registered && m_state->world) m_state->world->UnregisterBody(*this);
}

void Rigidbody::OnEnable() { Access::Impl(engine().Service<PhysicsWorld>()).RegisterBody(*this); }

void Rigidbody::OnDisable() {
    if (m_state->registered && m_state->world) m_state->world->UnregisterBody(*this);
}

PhysicsWorld* Rigidbody::world() const { return m_state->registered ? &m_state->world->owner : nullptr; }

// ---------------------------------------------------------------------------------------------
// Properties

void Rigidbody::SetMass(float mass) {
    // The floor turns zero and negative masses into 1e-7, so AddForce can divide by m_mass.
    m_mass = std::max(mass, 1e-7f);
    if (!m_state->registered) return;
    m_state->massDirty = true;
    m_state->world->structureDirty = true;
    m_state->world->Flush();
}

void Rigidbody::SetDrag(float drag) { m_drag = std::max(0.0f, drag); }
void Rigidbody::SetAngularDrag(float drag) { m_angularDrag = std::max(0.0f, drag); }

void Rigidbody::SetUseGravity(bool use) {
    if (m_useGravity == use) return;
    m_useGravity = use;
    if (!m_state->registered) return;
    m_state->world->ApplyBodyKind(*this);
    // Bullet does not integrate a sleeping body, so without this the new gravity setting would
    // show only once something else woke it.
    m_state->body->activate(true);
}

void Rigidbody::SetIsKinematic(bool kinematic) {
    if (m_isKinematic == kinematic) return;
    m_isKinematic = kinematic;
    if (m_state->registered) m_state->world->BodyKindChanged(*this);
}

void Rigidbody::SetConstraints(RigidbodyConstraints constraints) {
    // The mask drops bits that are no freeze flag: 1 | 2 is stored as 2.
    m_constraints = constraints & RigidbodyConstraints::FreezeAll;
    if (!m_state->registered) return;
    m_state->world->ApplyFactors(*this);
    m_state->body->activate(true);
}

void Rigidbody::SetFreezeRotation(bool freeze) {
    if (m_freezeRotation == freeze) return;
    // Kept apart from m_constraints, so clearing the lock loses none of the freezes set there.
    m_freezeRotation = freeze;
    if (!m_state->registered) return;
    m_state->world->ApplyFactors(*this);
    m_state->body->activate(true);
}

void Rigidbody::SetInterpolation(RigidbodyInterpolation mode) {
    // Setting the same mode again must not reset prevPose, which would cut short a blend in
    // progress.
    if (m_interpolation == mode) return;
    m_interpolation = mode;
    // Start from the current pose, not from one recorded before interpolation was wanted.
    if (m_state->registered) m_state->prevPose = m_state->curPose;
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode mode) {
    m_collisionDetection = mode;
    if (m_state->registered) m_state->world->ApplyCcd(*this);
}

void Rigidbody::SetDetectCollisions(bool detect) {
    if (m_detectCollisions == detect) return;
    m_detectCollisions = detect;
    if (!m_state->registered) return;
    // The narrow phase re-checks every pair each sub-step; wake the body so that it does.
    m_state->body->activate(true);
}

void Rigidbody::SetMaxAngularVelocity(float radiansPerSecond) {
    m_maxAngularVelocity = std::max(0.0f, radiansPerSecond);
    // Cuts the present spin at once, so angularVelocity() respects a lowered cap right after this
    // call.
    if (m_state->registered && !m_isKinematic) Cap(*m_state->body, m_maxAngularVelocity);
}

// ---------------------------------------------------------------------------------------------
// Motion

engine::Vec3 Rigidbody::velocity() const {
    return m_state->registered ? ToVec(m_state->body->getLinearVelocity()) : engine::Vec3{};
}

void Rigidbody::SetVelocity(engine::Vec3 v) {
    if (!m_state->registered || m_isKinematic) return;
    btRigidBody& rb = *m_state->body;
    // The product is per axis and a frozen axis has factor 0: with x frozen, (3, 4, 0) becomes (0,
    // 4, 0).
    rb.setLinearVelocity(ToBt(v) * rb.getLinearFactor());
    rb.activate(true);
}

engine::Vec3 Rigidbody::angularVelocity() const {
    return m_state->registered ? ToVec(m_state->body->getAngularVelocity()) : engine::Vec3{};
}

void Rigidbody::SetAngularVelocity(engine::Vec3 w) {
    if (!m_state->registered || m_isKinematic) return;
    btRigidBody& rb = *m_state->body;
    rb.setAngularVelocity(ToBt(w) * rb.getAngularFactor());
    // The cap comes after the freezes, so that only free axes count towards the speed. With y
    // frozen and a cap of 7, (6, 8, 0) becomes (6, 0, 0) and passes; capped first, it would end as
    // (4.2, 0, 0).
    Cap(rb, m_maxAngularVelocity);
    rb.activate(true);
}

engine::Vec3 Rigidbody::GetPointVelocity(engine::Vec3 worldPoint) const {
    if (!m_state->registered) return {};
    const btRigidBody& rb = *m_state->body;
    // Bullet wants the offset from the centre of mass, in world axes, and returns v + w × r. A
    // body at rest but for a spin of (0, 0, 2) gives (0, 2, 0) at offset (1, 0, 0).
    return ToVec(rb.getVelocityInLocalPoint(ToBt(worldPoint) - rb.getWorldTransform().getOrigin()));
}

// ---------------------------------------------------------------------------------------------
// Pose

engine::Vec3 Rigidbody::position() const {
    if (!m_state->registered) return transform().position();
    // Bullet's transform sits at the centre of mass; comInverse leads back to the object's origin.
    // With an unrotated body at (0, 5, 0) and a local centre of mass of (0, 1, 0), the result is
    // (0, 4, 0).
    return detail::PositionOf(m_state->body->getWorldTransform() * m_state->comInverse);
}

engine::Quat Rigidbody::rotation() const {
    if (!m_state->registered) return transform().rotation();
    return detail::RotationOf(m_state->body->getWorldTransform() * m_state->comInverse);
}

namespace {

// Expects the object's pose, not that of the centre of mass. Body, kinematic path, transform and
// the written record all get the same pose; RecordChain runs last, when the transform already
// holds it.
void TeleportNow(Rigidbody& b, BodyState& bs, const btTransform& pose) {
    bs.world->Teleport(b, pose);
    // Equal ends leave no path to travel, so the jump is not taken for a motion.
    bs.kinStart = bs.kinEnd = pose;
    b.transform().SetPositionAndRotation(detail::PositionOf(pose), detail::RotationOf(pose));
    bs.written = pose;
    bs.hasWritten = true;
    bs.world->RecordChain(b);
}

}  // namespace

void Rigidbody::SetPosition(engine::Vec3 p) {
    if (!m_state->registered) {
        transform().SetPosition(p);
        return;
    }
    // Starts from the physics pose, since an interpolated transform may lag behind it and would
    // bring in an old rotation.
    btTransform pose = m_state->body->getWorldTransform() * m_state->comInverse;
    pose.setOrigin(ToBt(p));
    TeleportNow(*this, *m_state, pose);
}

void Rigidbody::SetRotation(const engine::Quat& q) {
    if (!m_state->registered) {
        transform().SetRotation(q);
        return;
    }
    btTransform pose = m_state->body->getWorldTransform() * m_state->comInverse;
    // The object's origin stays put, so an off-centre centre of mass swings around it.
    pose.setRotation(ToBt(q.Normalized()));
    TeleportNow(*this, *m_state, pose);
}

void Rigidbody::MovePosition(engine::Vec3 p) {
    if (!m_state->registered) {
        transform().SetPosition(p);
        return;
    }
    // Position and rotation have flags of their own, so either can be requested alone. A second
    // call before the request is consumed replaces the first.
    m_state->movePosition = true;
    m_state->movePositionValue = ToBt(p);
}

void Rigidbody::MoveRotation(const engine::Quat& q) {
    if (!m_state->registered) {
        transform().SetRotation(q);
        return;
    }
    m_state->moveRotation = true;
    m_state->moveRotationValue = ToBt(q.Normalized());
}

// ---------------------------------------------------------------------------------------------
// Mass properties

engine::Vec3 Rigidbody::centerOfMass() const {
    if (!m_state->registered) return ToVec(m_state->comValue);
    // Pending changes go in first, or com could predate them.
    m_state->world->Flush();
    return ToVec(m_state->com.getOrigin());
}

void Rigidbody::SetCenterOfMass(engine::Vec3 localCenter) {
    m_state->comOverride = true;
    m_state->comValue = ToBt(localCenter);
    // Marked even while unregistered, so the override is not forgotten; only the flush needs a
    // world.
    m_state->massDirty = true;
    if (m_state->registered) {
        m_state->world->structureDirty = true;
        m_state->world->Flush();
    }
}

void Rigidbody::ResetCenterOfMass() {
    m_state->comOverride = false;
    m_state->massDirty = true;
    if (m_state->registered) {
        m_state->world->structureDirty = true;
        m_state->world->Flush();
    }
}

engine::Vec3 Rigidbody::worldCenterOfMass() const {
    if (!m_state->registered) return transform().TransformPoint(ToVec(m_state->comValue));
    m_state->world->Flush();
    // No offset is needed, as Bullet's origin is the centre of mass. The flush must come first
    // because it may move that centre.
    return ToVec(m_state->body->getWorldTransform().getOrigin());
}

engine::Vec3 Rigidbody::inertiaTensor() const {
    if (m_state->registered) m_state->world->Flush();
    return ToVec(m_state->principal);
}

engine::Quat Rigidbody::inertiaTensorRotation() const {
    if (m_state->registered) m_state->world->Flush();
    // com carries both mass results: its origin is the centre of mass, its rotation the principal
    // axes.
    return detail::RotationOf(m_state->com);
}

void Rigidbody::SetInertiaTensor(engine::Vec3 moments) {
    m_state->inertiaOverride = true;
    m_state->inertiaValue = ToBt(moments).absolute();
    // Keeps each moment above zero so that it can be inverted: (-2, 0, 3) is stored as (2, 1e-9,
    // 3).
    m_state->inertiaValue.setMax(btVector3(1e-9f, 1e-9f, 1e-9f));
    m_state->massDirty = true;
    if (m_state->registered) {
        m_state->world->structureDirty = true;
        m_state->world->Flush();
    }
}

void Rigidbody::SetInertiaTensorRotation(const engine::Quat& q) {
    // Has its own flag, so the axes can be overridden while the moments still come from the
    // colliders, or the reverse.
    m_state->inertiaRotationOverride = true;
    m_state->inertiaRotationValue = ToBt(q.Normalized());
    m_state->massDirty = true;
    if (m_state->registered) {
        m_state->world->structureDirty = true;
        m_state->world->Flush();
    }
}

void Rigidbody::ResetInertiaTensor() {
    // Drops both inertia overrides but leaves a centre of mass override in force.
    m_state->inertiaOverride = false;
    m_state->inertiaRotationOverride = false;
    m_state->massDirty = true;
    if (m_state->registered) {
        m_state->world->structureDirty = true;
        m_state->world->Flush();
    }
}

// ---------------------------------------------------------------------------------------------
// Forces

void Rigidbody::AddForce(engine::Vec3 force, ForceMode mode) {
    // Leaving on zero also skips the wake-up, so a zero force sent every frame lets the body
    // sleep.
    if (!m_state->registered || m_isKinematic || IsZero(force)) return;
    btRigidBody& rb = *m_state->body;
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            // Calls add up. The mass is divided out now, so a later SetMass does not rescale what
            // is already gathered: 10 N on 2 kg adds 5 m/s².
            m_state->linearAcceleration += f / m_mass;
            break;
        case ForceMode::Acceleration:
            m_state->linearAcceleration += f;
            break;
        case ForceMode::Impulse:
            rb.setLinearVelocity(rb.getLinearVelocity() + f / m_mass * rb.getLinearFactor());
            break;
        case ForceMode::VelocityChange:
            rb.setLinearVelocity(rb.getLinearVelocity() + f * rb.getLinearFactor());
            break;
    }
    rb.activate(true);
}

void Rigidbody::AddTorque(engine::Vec3 torque, ForceMode mode) {
    if (!m_state->registered || m_isKinematic || IsZero(torque)) return;
    // The impulse case reads the inertia, which has to be up to date.
    m_state->world->Flush();
    btRigidBody& rb = *m_state->body;
    const btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force:
            // Summed as a torque, apart from angularAcceleration, because its effect depends on
            // the inertia and that of an acceleration does not.
            m_state->torque += t;
            break;
        case ForceMode::Acceleration:
            m_state->angularAcceleration += t;
            break;
        case ForceMode::Impulse:
            // Frozen axes are removed from the impulse before the inverse inertia is applied, so
            // they cannot feed spin into the free ones.
            rb.setAngularVelocity(rb.getAngularVelocity() + detail::InverseInertiaFree(*m_state, t * rb.getAngularFactor()));
            Cap(rb, m_maxAngularVelocity);
            break;
        case ForceMode::VelocityChange:
            rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor());
            Cap(rb, m_maxAngularVelocity);
            break;
    }
    rb.activate(true);
}

// Local axes are those of the physics pose, not of the interpolated transform.
void Rigidbody::AddRelativeForce(engine::Vec3 localForce, ForceMode mode) { AddForce(rotation() * localForce, mode); }

void Rigidbody::AddRelativeTorque(engine::Vec3 localTorque, ForceMode mode) { AddTorque(rotation() * localTorque, mode); }

void Rigidbody::AddForceAtPosition(engine::Vec3 force, engine::Vec3 worldPoint, ForceMode mode) {
    if (!m_state->registered || m_isKinematic || IsZero(force)) return;
    const engine::Vec3 arm = worldPoint - worldCenterOfMass();
    AddForce(force, mode);
    // An arm of (1, 0, 0) and a force of (0, 3, 0) give a torque of (0, 0, 3). A force along the
    // arm gives zero, and AddTorque returns early.
    AddTorque(engine::Cross(arm, force), mode);
}

// ---------------------------------------------------------------------------------------------
// Sleeping

void Rigidbody::WakeUp() {
    if (m_state->registered) m_state->body->activate(true);
}

void Rigidbody::Sleep() {
    if (!m_state->registered || m_isKinematic) return;
    btRigidBody& rb = *m_state->body;
    // Velocities are cleared so that a later wake-up starts from rest.
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.setActivationState(ISLAND_SLEEPING);
}

bool Rigidbody::IsSleeping() const {
    // Kinematic bodies report false whatever their Bullet state.
    return m_state->registered && !m_isKinematic && m_state->body->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace physics
