#pragma once
// Private to the physics adapter: a joint constraint for the common joints, which Bullet's 6-dof
// constraint serves at several times the cost.
//
// Linear axes are locked, held within a range or free, as with the 6-dof constraint (the same
// rows, errors, bounce and per-axis error reduction and mixing). Angular axes are locked or free,
// with at most one free axis when any is locked: a hinge measures the tilt of its free axis, a
// fully locked joint the rotation between its frames. Limited angles stay with the 6-dof
// constraint. The row count is fixed by the rules, so the solver's set-up costs no trigonometry.

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/physics/detail/LaneMath.h"

namespace physics::detail {

struct AxisRule {
    enum class Kind { None, Locked, Range };
    Kind kind = Kind::None;
    btScalar lo = 0, hi = 0;   // Range (metres; the angular axes have no ranges)
    btScalar bounce = 0;
    btScalar erp = 0.2f, cfm = 0;
};

// One solver row: the Jacobian's four parts, the error it corrects (already scaled by the error
// reduction and the step rate), its mixing and its impulse bounds.
struct JointRow {
    btVector3 j1Linear, j1Angular, j2Linear, j2Angular;
    btScalar error = 0, cfm = 0;
    btScalar lo = -SIMD_INFINITY, hi = SIMD_INFINITY;
};

class LightJoint final : public btTypedConstraint {
public:
    // The solver finds its light joints by this type and sets their rows up in one pass.
    static constexpr btTypedConstraintType kType = MAX_CONSTRAINT_TYPE;

    LightJoint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB);

    void setFrames(const btTransform& frameA, const btTransform& frameB);
    const btTransform& getFrameOffsetA() const { return m_frameA; }
    const btTransform& getFrameOffsetB() const { return m_frameB; }
    // Frame A in the world, as of the last solver set-up.
    const btTransform& getCalculatedTransformA() const { return m_calculatedA; }
    // Rules for the six axes (linear x, y, z, then angular); `freeAngle` is the free angular axis
    // (0..2) of a hinge, or -1 when no angular axis is free. Angular Range rules are not allowed.
    void SetRules(const std::array<AxisRule, 6>& rules, int freeAngle);

    void getInfo1(btConstraintInfo1* info) override;
    void getInfo2(btConstraintInfo2* info) override;
    // The rows getInfo2 describes, in its order, each handed to `row` (as a JointRow) as it is made.
    // `fps` is the solver's step rate.
    template <class RowSink>
    void ForEachRow(btScalar fps, RowSink&& row);
    // The rules carry every parameter.
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    btTransform m_frameA, m_frameB;
    btTransform m_calculatedA = btTransform::getIdentity();
    std::array<AxisRule, 6> m_rules{};
    int m_freeAngle = -1;
    int m_rows = 0;
};

namespace light_joint {
// The rotation vector (axis times angle) of a unit quaternion, the short way round.
btVector3 RotationVector(btQuaternion q);
}  // namespace light_joint

template <class RowSink>
[[gnu::always_inline]] inline void LightJoint::ForEachRow(btScalar fps, RowSink&& emit) {
    using Kind = AxisRule::Kind;
    const btTransform& bodyA = m_rbA.getCenterOfMassTransform();
    const btTransform& bodyB = m_rbB.getCenterOfMassTransform();
    m_calculatedA = Mul(bodyA, m_frameA);
    const btTransform frameB = Mul(bodyB, m_frameB);
    const btMatrix3x3& basis = m_calculatedA.getBasis();
    const btVector3 zero(0, 0, 0);
    JointRow row;

    // Angular rows first, as the 6-dof constraint orders them. The error is the rotation of B
    // against A about the axis; a hinge's is the tilt of its free axis.
    btVector3 angleError(0, 0, 0);
    bool anyAngle = false;
    for (int i = 3; i < 6; ++i) anyAngle = anyAngle || m_rules[i].kind == Kind::Locked;
    if (anyAngle) {
        if (m_freeAngle >= 0) {
            const btVector3 tilt = basis.getColumn(m_freeAngle).cross(frameB.getBasis().getColumn(m_freeAngle));
            angleError = TransposeMul(basis, tilt);
        } else {
            btQuaternion qa, qb;
            basis.getRotation(qa);
            frameB.getBasis().getRotation(qb);
            angleError = light_joint::RotationVector(qa.inverse() * qb);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const AxisRule& r = m_rules[3 + i];
        if (r.kind != Kind::Locked) continue;
        const btVector3 n = basis.getColumn(i);
        row.j1Linear = zero;
        row.j1Angular = n;
        row.j2Linear = zero;
        row.j2Angular = -n;
        row.error = fps * r.erp * angleError[i];
        row.cfm = r.cfm;
        emit(row);
    }

    // Linear rows: the offset of B's anchor from A's along A's axes.
    const btVector3 diff = TransposeMul(basis, frameB.getOrigin() - m_calculatedA.getOrigin());
    const btVector3 relA = m_calculatedA.getOrigin() - bodyA.getOrigin();
    const btVector3 relB = frameB.getOrigin() - bodyB.getOrigin();
    const btScalar invA = m_rbA.getInvMass(), invB = m_rbB.getInvMass();
    const bool hasStatic = invA < SIMD_EPSILON || invB < SIMD_EPSILON;
    const btScalar factA = invA + invB > 0 ? invB / (invA + invB) : btScalar(0.5);
    const btScalar factB = 1 - factA;
    for (int i = 0; i < 3; ++i) {
        const AxisRule& r = m_rules[i];
        if (r.kind == Kind::None) continue;
        const btVector3 n = basis.getColumn(i);
        btVector3 crossA = relA.cross(n), crossB = relB.cross(n);
        // Held to a static body with both other angles pulled away: the pull is shared by mass,
        // as the 6-dof constraint does.
        const int o1 = (i + 1) % 3, o2 = (i + 2) % 3;
        auto pulled = [&](int k) {
            return m_rules[3 + k].kind == Kind::Locked && std::fabs(angleError[k]) > btScalar(1e-3);
        };
        if (hasStatic && pulled(o1) && pulled(o2)) {
            crossA *= factA;
            crossB *= factB;
        }
        row.j1Linear = n;
        row.j1Angular = crossA;
        row.j2Linear = -n;
        row.j2Angular = -crossB;
        row.cfm = r.cfm;
        if (r.kind == Kind::Locked) {
            row.error = fps * r.erp * (diff[i] - r.lo);
            emit(row);
            continue;
        }
        // A range: one row keeps B above the low end, one below the high end, each pushing one way.
        const btScalar vel = m_rbA.getLinearVelocity().dot(n) - m_rbB.getLinearVelocity().dot(n);
        btScalar low = fps * r.erp * (diff[i] - r.lo);
        if (low - vel * r.erp < 0) low = std::min(low, -r.bounce * vel);
        row.error = low;
        row.lo = -SIMD_INFINITY;
        row.hi = 0;
        emit(row);
        btScalar high = fps * r.erp * (diff[i] - r.hi);
        if (high - vel * r.erp > 0) high = std::max(high, -r.bounce * vel);
        row.error = high;
        row.lo = 0;
        row.hi = SIMD_INFINITY;
        emit(row);
        row.lo = -SIMD_INFINITY;
        row.hi = SIMD_INFINITY;
    }
}

}  // namespace physics::detail
