#include "platform/physics/detail/LightJoint.h"

#include <algorithm>
#include <cmath>

namespace physics::detail {

namespace {

using Kind = AxisRule::Kind;

// The rotation vector (axis times angle) of a unit quaternion, the short way round.
btVector3 RotationVector(btQuaternion q) {
    if (q.w() < 0) q = -q;
    const btVector3 v(q.x(), q.y(), q.z());
    const btScalar s = v.length();
    if (s < btScalar(1e-9)) return v * 2;
    return v * (2 * std::atan2(s, q.w()) / s);
}

void SetRow(btTypedConstraint::btConstraintInfo2& info, int row, const btVector3& j1Linear, const btVector3& j1Angular,
            const btVector3& j2Linear, const btVector3& j2Angular) {
    const int s = row * info.rowskip;
    for (int k = 0; k < 3; ++k) {
        info.m_J1linearAxis[s + k] = j1Linear[k];
        info.m_J1angularAxis[s + k] = j1Angular[k];
        info.m_J2linearAxis[s + k] = j2Linear[k];
        info.m_J2angularAxis[s + k] = j2Angular[k];
    }
}

}  // namespace

LightJoint::LightJoint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB)
    : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b), m_frameA(frameA), m_frameB(frameB) {}

void LightJoint::setFrames(const btTransform& frameA, const btTransform& frameB) {
    m_frameA = frameA;
    m_frameB = frameB;
}

void LightJoint::SetRules(const std::array<AxisRule, 6>& rules, int freeAngle) {
    m_rules = rules;
    m_freeAngle = freeAngle;
    m_rows = 0;
    for (const AxisRule& r : m_rules) m_rows += r.kind == Kind::Range ? 2 : r.kind == Kind::Locked ? 1 : 0;
}

void LightJoint::getInfo1(btConstraintInfo1* info) {
    info->m_numConstraintRows = m_rows;
    info->nub = 0;
}

[[gnu::flatten]] void LightJoint::getInfo2(btConstraintInfo2* info) {
    const btTransform& bodyA = m_rbA.getCenterOfMassTransform();
    const btTransform& bodyB = m_rbB.getCenterOfMassTransform();
    m_calculatedA = bodyA * m_frameA;
    const btTransform frameB = bodyB * m_frameB;
    const btMatrix3x3& basis = m_calculatedA.getBasis();
    int row = 0;

    // Angular rows first, as the 6-dof constraint orders them. The error is the rotation of B
    // against A about the axis; a hinge's is the tilt of its free axis.
    btVector3 angleError(0, 0, 0);
    bool anyAngle = false;
    for (int i = 3; i < 6; ++i) anyAngle = anyAngle || m_rules[i].kind == Kind::Locked;
    if (anyAngle) {
        if (m_freeAngle >= 0) {
            const btVector3 tilt = basis.getColumn(m_freeAngle).cross(frameB.getBasis().getColumn(m_freeAngle));
            angleError = basis.transpose() * tilt;
        } else {
            btQuaternion qa, qb;
            basis.getRotation(qa);
            frameB.getBasis().getRotation(qb);
            angleError = RotationVector(qa.inverse() * qb);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const AxisRule& r = m_rules[3 + i];
        if (r.kind != Kind::Locked) continue;
        const btVector3 n = basis.getColumn(i);
        SetRow(*info, row, btVector3(0, 0, 0), n, btVector3(0, 0, 0), -n);
        const int s = row * info->rowskip;
        info->m_constraintError[s] = info->fps * r.erp * angleError[i];
        info->cfm[s] = r.cfm;
        ++row;
    }

    // Linear rows: the offset of B's anchor from A's along A's axes.
    const btVector3 diff = basis.transpose() * (frameB.getOrigin() - m_calculatedA.getOrigin());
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
        const btScalar vel = m_rbA.getLinearVelocity().dot(n) - m_rbB.getLinearVelocity().dot(n);
        const int first = row;
        const int count = r.kind == Kind::Range ? 2 : 1;
        for (int k = 0; k < count; ++k) {
            SetRow(*info, row, n, crossA, -n, -crossB);
            const int s = row * info->rowskip;
            info->cfm[s] = r.cfm;
            ++row;
        }
        const int s = first * info->rowskip;
        if (r.kind == Kind::Locked) {
            info->m_constraintError[s] = info->fps * r.erp * (diff[i] - r.lo);
            continue;
        }
        // A range: one row keeps B above the low end, one below the high end, each pushing one way.
        btScalar low = info->fps * r.erp * (diff[i] - r.lo);
        if (low - vel * r.erp < 0) low = std::min(low, -r.bounce * vel);
        info->m_constraintError[s] = low;
        info->m_lowerLimit[s] = -SIMD_INFINITY;
        info->m_upperLimit[s] = 0;
        const int t = s + info->rowskip;
        btScalar high = info->fps * r.erp * (diff[i] - r.hi);
        if (high - vel * r.erp > 0) high = std::max(high, -r.bounce * vel);
        info->m_constraintError[t] = high;
        info->m_lowerLimit[t] = 0;
        info->m_upperLimit[t] = SIMD_INFINITY;
    }
}

}  // namespace physics::detail
