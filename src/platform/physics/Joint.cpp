#include "platform/physics/Joint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/physics/detail/LaneMath.h"
#include "platform/physics/detail/WorldImpl.h"

namespace physics {

using detail::Access;
using detail::BodyState;
using detail::JointState;
using detail::ToBt;
using detail::ToVec;

namespace detail {

namespace {

btMatrix3x3 JointBasis(engine::Vec3 axis, engine::Vec3 secondary) {
    btVector3 x = ToBt(axis);
    if (x.length2() < 1e-12f) x = btVector3(1, 0, 0);
    x.normalize();
    btVector3 y = ToBt(secondary);
    y -= x * x.dot(y);
    if (y.length2() < 1e-10f) y = x.cross(std::fabs(x.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0));
    y.normalize();
    const btVector3 z = x.cross(y);
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

btTransform PhysicsPose(const Rigidbody& b) {
    const BodyState& bs = Access::State(b);
    return Mul(bs.body->getWorldTransform(), bs.comInverse);
}

bool Usable(const Rigidbody* b, const WorldImpl* w) {
    if (!b) return false;
    const BodyState& bs = Access::State(*b);
    return bs.registered && bs.world == w && bs.body;
}

// A kinematic body riding on the other one in the hierarchy: the hierarchy carries it already.
bool Carried(const Rigidbody& kinematic, const Rigidbody& other) {
    return kinematic.isKinematic() && kinematic.transform().IsChildOf(other.transform());
}

btScalar InverseMassAlong(const Rigidbody& b, const btVector3& axis, bool angular) {
    if (b.isKinematic()) return 0;
    const btRigidBody& rb = *Access::State(b).body;
    return angular ? axis.dot(rb.getInvInertiaTensorWorld() * axis) : rb.getInvMass();
}

// Whether an impulse along (or, for `angular`, about) the world direction can move the body: a
// dynamic body whose axis constraints leave that direction free.
bool MovesAlong(const Rigidbody& b, const btVector3& dir, bool angular) {
    if (b.isKinematic()) return false;
    const btRigidBody& rb = *Access::State(b).body;
    return (dir * (angular ? rb.getAngularFactor() : rb.getLinearFactor())).length2() > 1e-10f;
}

}  // namespace

btVector3 JointTorqueAboutAnchor(const Joint& j) {
    const JointState& js = Access::State(j);
    if (!js.constraint || !js.bodyA) return {0, 0, 0};
    const btVector3 anchor =
        (js.light ? js.light->getCalculatedTransformA() : js.sixDof->getCalculatedTransformA()).getOrigin();
    const btVector3 com = Access::State(*js.bodyA).body->getWorldTransform().getOrigin();
    return js.feedback.m_appliedTorqueBodyA - (anchor - com).cross(js.feedback.m_appliedForceBodyA);
}

void WorldImpl::RegisterJoint(Joint& j) {
    JointState& js = Access::State(j);
    if (!js.serial) js.serial = nextSerial++;
    js.world = this;
    js.registered = true;
    js.broken = false;
    joints.Set(js.serial, &j);
    UpdateJoint(j);
}

void WorldImpl::UnregisterJoint(Joint& j) {
    JointState& js = Access::State(j);
    if (!js.registered) return;
    RemoveConstraint(j);
    joints.Erase(js.serial);
    js.registered = false;
    js.world = nullptr;
}

void WorldImpl::RemoveConstraint(Joint& j) {
    JointState& js = Access::State(j);
    if (js.constraint) {
        if (js.inWorld) world.removeConstraint(js.constraint.get());
        js.constraint.reset();
        js.light = nullptr;
        js.sixDof = nullptr;
        // What the joint held may have fallen asleep there: it is free to move now.
        for (Rigidbody* b : {js.bodyA, js.bodyB})
            if (Usable(b, this)) Access::State(*b).body->activate(true);
    }
    js.inWorld = false;
    js.bodyA = js.bodyB = nullptr;
    js.connectPending = true;
}

[[gnu::flatten]] void WorldImpl::UpdateJoint(Joint& j) {
    JointState& js = Access::State(j);
    if (!js.registered || js.broken) return;
    // A registered body leaves only by changing the set of bodies, so the cached one is still there.
    Rigidbody* a = js.ownBodySetVersion == bodySetVersion ? js.ownBody : j.ownBody();
    js.ownBody = Usable(a, this) ? a : nullptr;
    js.ownBodySetVersion = js.ownBody ? bodySetVersion : 0;
    Rigidbody* b = j.connectedBody();
    if (!a && !js.missingBodyLogged) {
        js.missingBodyLogged = true;
        engine::Log::Warning("Joint on '" + j.gameObject().name() + "' needs a Rigidbody on the same object; it holds nothing");
    }
    if (!Usable(a, this) || !Usable(b, this) || a == b) {
        RemoveConstraint(j);
        return;
    }
    if (js.constraint && (js.bodyA != a || js.bodyB != b)) RemoveConstraint(j);

    const bool acts = !(a->isKinematic() && b->isKinematic()) && !Carried(*a, *b) && !Carried(*b, *a);
    if (!acts && !js.connectPending && js.constraint && js.inWorld) {
        // Holds nothing this step (a rider riding as one figure): frames and limits wait until it acts.
        if (js.constraint->isEnabled()) {
            js.constraint->setEnabled(false);
            Access::State(*a).body->activate(true);
            Access::State(*b).body->activate(true);
        }
        return;
    }
    const engine::Vec3 scaleA = a->transform().lossyScale();
    const engine::Vec3 scaleB = b->transform().lossyScale();
    if (js.connectPending) {
        // The moment of connection: its relative pose is what the joint holds.
        js.connectPending = false;
        const btTransform poseA = PhysicsPose(*a);
        const btTransform poseB = PhysicsPose(*b);
        js.relRotation = poseB.getRotation().inverse() * poseA.getRotation();
        if (j.autoConfigureConnectedAnchor) {
            const btVector3 world = poseA * ToBt(engine::Scale(scaleA, j.anchor));
            const engine::Vec3 local = ToVec(poseB.inverse() * world);
            auto div = [](float v, float s) { return std::fabs(s) > 1e-9f ? v / s : v; };
            j.connectedAnchor = {div(local.x, scaleB.x), div(local.y, scaleB.y), div(local.z, scaleB.z)};
        }
    }
    const BodyState& ba = Access::State(*a);
    const BodyState& bb = Access::State(*b);
    // The frames in the bodies follow from the joint's set-up and the bodies' mass frames, which
    // seldom change: they are built again only when an input's bits did, so they keep their bits.
    const JointState::FrameInputs inputs{j.axis,        Access::SecondaryAxis(j), engine::Scale(scaleA, j.anchor),
                                         engine::Scale(scaleB, j.connectedAnchor), js.relRotation, ba.comInverse,
                                         bb.comInverse};
    if (!js.framesBuilt || std::memcmp(&inputs, &js.frameInputs, sizeof inputs) != 0) {
        const btMatrix3x3 basisA = JointBasis(inputs.axis, inputs.secondary);
        const btTransform frameA(basisA, ToBt(inputs.anchorA));
        const btTransform frameB(Mul(btMatrix3x3(js.relRotation), basisA), ToBt(inputs.anchorB));
        js.inA = Mul(ba.comInverse, frameA);
        js.inB = Mul(bb.comInverse, frameB);
        js.frameInputs = inputs;
        js.framesBuilt = true;
    }
    const btTransform& inA = js.inA;
    const btTransform& inB = js.inB;
    // Limits, axis by axis.
    Joint::Axes axes;
    Access::DescribeAxes(j, axes);
    const btScalar h = lastStep / static_cast<btScalar>(std::max(1, subSteps));
    // A locked row corrects erp of its drift each sub-step, and the drift a steady load leaves
    // grows with the square of the sub-step: the world's erp holds at 200 Hz, and at a coarser rate
    // it grows to keep the joints as tight (0.36 at 150 Hz).
    constexpr btScalar kErpStep = 0.005f;
    const btScalar erp = std::min(btScalar(0.8), world.getSolverInfo().m_erp * std::max(btScalar(1), h * h / (kErpStep * kErpStep)));
    const btTransform frameWorldA = Mul(ba.body->getWorldTransform(), inA);
    std::array<AxisRule, 6> rules;
    // A light constraint serves the joint unless an angle is limited; with an angle locked, at
    // most one may be free (a hinge).
    bool light = true;
    int freeAngles = 0, freeAngle = -1, lockedAngles = 0;
    for (int i = 0; i < 6; ++i) {
        const bool angular = i >= 3;
        const Joint::Axis& ax = angular ? axes.angular[i - 3] : axes.linear[i];
        btScalar lo = 0, hi = 0;
        switch (ax.motion) {
            case ConfigurableJointMotion::Locked:
                break;
            case ConfigurableJointMotion::Limited:
                lo = std::min(ax.low, ax.high);
                hi = std::max(ax.low, ax.high);
                if (angular) {
                    lo *= SIMD_RADS_PER_DEG;
                    hi *= SIMD_RADS_PER_DEG;
                    // The middle Euler axis cannot reach ±90°.
                    const btScalar cap = i == 4 ? SIMD_HALF_PI * 0.98f : SIMD_PI;
                    lo = std::max(lo, -cap);
                    hi = std::min(hi, cap);
                }
                break;
            case ConfigurableJointMotion::Free:
                lo = 1;
                hi = -1;
                break;
        }
        // Held in a direction that neither body can move in anyway (bodies kept to the plane): the
        // solver would spend a row on it for nothing.
        const btVector3 dir = frameWorldA.getBasis().getColumn(i % 3);
        if (!MovesAlong(*a, dir, angular) && !MovesAlong(*b, dir, angular)) {
            lo = 1;
            hi = -1;
        }
        AxisRule& r = rules[static_cast<std::size_t>(i)];
        r.kind = lo > hi ? AxisRule::Kind::None : lo == hi ? AxisRule::Kind::Locked : AxisRule::Kind::Range;
        r.lo = lo;
        r.hi = hi;
        r.bounce = std::clamp(ax.bounciness, 0.0f, 1.0f);
        r.erp = erp;
        r.cfm = 0;
        if (ax.motion == ConfigurableJointMotion::Limited && ax.spring > 0) {
            // A spring-damper limit as error reduction and constraint mixing for this sub-step.
            const btScalar inv = InverseMassAlong(*a, dir, angular) + InverseMassAlong(*b, dir, angular);
            const btScalar effective = inv > 0 ? 1 / inv : 1;
            const btScalar k = ax.spring, c = std::max(0.0f, ax.damper);
            r.erp = h * k / (h * k + c);
            r.cfm = effective / (h * (h * k + c));
        }
        if (!angular) continue;
        if (r.kind == AxisRule::Kind::Range || (r.kind == AxisRule::Kind::Locked && lo != 0)) light = false;
        if (r.kind == AxisRule::Kind::Locked) ++lockedAngles;
        if (ax.motion != ConfigurableJointMotion::Locked) {
            ++freeAngles;
            freeAngle = i - 3;
        }
    }
    if (lockedAngles > 0 && freeAngles > 1) light = false;

    if (js.constraint && (light ? !js.light : !js.sixDof)) {
        // The other kind serves from now on.
        if (js.inWorld) world.removeConstraint(js.constraint.get());
        js.constraint.reset();
        js.light = nullptr;
        js.sixDof = nullptr;
        js.inWorld = false;
    }
    if (!js.constraint) {
        if (light) {
            auto made = std::make_unique<LightJoint>(*ba.body, *bb.body, inA, inB);
            js.light = made.get();
            js.constraint = std::move(made);
        } else {
            auto made = std::make_unique<btGeneric6DofSpring2Constraint>(*ba.body, *bb.body, inA, inB, RO_XYZ);
            js.sixDof = made.get();
            js.constraint = std::move(made);
        }
        js.constraint->setJointFeedback(&js.feedback);
        js.bodyA = a;
        js.bodyB = b;
        js.inWorld = false;
    } else if (js.light) {
        if (!(js.light->getFrameOffsetA() == inA) || !(js.light->getFrameOffsetB() == inB)) js.light->setFrames(inA, inB);
    } else if (!(js.sixDof->getFrameOffsetA() == inA) || !(js.sixDof->getFrameOffsetB() == inB)) {
        js.sixDof->setFrames(inA, inB);
    }
    if (js.light) {
        js.light->SetRules(rules, lockedAngles > 0 && freeAngles == 1 ? freeAngle : -1);
    } else {
        for (int i = 0; i < 6; ++i) {
            const AxisRule& r = rules[static_cast<std::size_t>(i)];
            js.sixDof->setLimit(i, r.kind == AxisRule::Kind::None ? 1 : r.lo, r.kind == AxisRule::Kind::None ? -1 : r.hi);
            js.sixDof->setBounce(i, r.bounce);
            js.sixDof->setParam(BT_CONSTRAINT_STOP_ERP, r.erp, i);
            js.sixDof->setParam(BT_CONSTRAINT_STOP_CFM, r.cfm, i);
        }
    }

    const bool disableCollisions = !j.enableCollision;
    if (js.inWorld && js.addedWithCollisionsDisabled != disableCollisions) {
        world.removeConstraint(js.constraint.get());
        js.inWorld = false;
    }
    if (!js.inWorld) {
        world.addConstraint(js.constraint.get(), disableCollisions);
        js.inWorld = true;
        js.addedWithCollisionsDisabled = disableCollisions;
        // Contacts the two bodies had cached must not outlive the rule.
        if (disableCollisions) {
            dirtyObjects.insert(ba.body.get());
            dirtyObjects.insert(bb.body.get());
            filtersDirty = true;
        }
        ba.body->activate(true);
        bb.body->activate(true);
    }
    if (js.constraint->isEnabled() != acts) {
        js.constraint->setEnabled(acts);
        ba.body->activate(true);
        bb.body->activate(true);
    }
}

void WorldImpl::CheckJointBreaks() {
    std::vector<engine::Handle<engine::Component>> broken;
    for (auto& [serial, joint] : joints) {
        JointState& js = Access::State(*joint);
        if (!js.breaking) continue;
        js.breaking = false;
        js.broken = true;
        broken.emplace_back(joint);
    }
    for (auto& h : broken) {
        auto* joint = static_cast<Joint*>(h.get());
        if (!joint) continue;
        const float force = Access::State(*joint).feedback.m_appliedForceBodyA.length();
        RemoveConstraint(*joint);
        dispatching = true;
        if (joint->onJointBreak) joint->onJointBreak(force);
        dispatching = false;
        ProcessRemovals();
        engine.Destroy(static_cast<engine::Component*>(joint));
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// The component

Joint::Joint() : m_state(std::make_unique<JointState>()) {}

Joint::~Joint() {
    if (m_state && m_state->registered && m_state->world) m_state->world->UnregisterJoint(*this);
}

void Joint::OnEnable() { Access::Impl(engine().Service<PhysicsWorld>()).RegisterJoint(*this); }

void Joint::OnDisable() {
    if (m_state->registered && m_state->world) m_state->world->UnregisterJoint(*this);
}

Rigidbody* Joint::ownBody() const { return GetComponent<Rigidbody>(); }

void Joint::SetConnectedBody(Rigidbody* body) {
    if (m_connectedBody.get() == body && (body || !m_state->constraint)) return;
    m_connectedBody = body;
    if (!m_state->registered || !m_state->world) return;
    // Clearing frees the own body at once; a new body is held from the poses of this moment.
    m_state->world->RemoveConstraint(*this);
    if (body) {
        m_state->world->Flush();
        m_state->world->UpdateJoint(*this);
    }
}

bool Joint::isHolding() const { return m_state->constraint && m_state->inWorld && m_state->constraint->isEnabled(); }

engine::Vec3 Joint::currentForce() const {
    return m_state->constraint ? ToVec(m_state->feedback.m_appliedForceBodyA) : engine::Vec3{};
}

engine::Vec3 Joint::currentTorque() const { return ToVec(detail::JointTorqueAboutAnchor(*this)); }

}  // namespace physics
