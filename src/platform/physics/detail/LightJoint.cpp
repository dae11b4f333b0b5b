/*
 * Hands a joint's rows to Bullet's solver. SetRules fixes the row count from the rules, getInfo1
 * reports it, and getInfo2 copies out the rows ForEachRow makes. The count and the rows emitted
 * must agree for every rule kind.
 */
#include "platform/physics/detail/LightJoint.h"

#include <algorithm>
#include <cmath>

namespace physics::detail {

btVector3 light_joint::RotationVector(btQuaternion q) {
    // q and -q are the same turn; a non-negative w keeps the angle within pi, so 350 degrees
    // becomes 10 the other way.
    if (q.w() < 0) q = -q;
    const btVector3 v(q.x(), q.y(), q.z());
    const btScalar s = v.length();
    // Near no turn atan2(s, w) / s tends to 1, so the factor is 2 and nothing divides by zero.
    if (s < btScalar(1e-9)) return v * 2;
    return v * (2 * std::atan2(s, q.w()) / s);
}

LightJoint::LightJoint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB)
    : btTypedConstraint(kType, a, b), m_frameA(frameA), m_frameB(frameB) {}

void LightJoint::setFrames(const btTransform& frameA, const btTransform& frameB) {
    m_frameA = frameA;
    m_frameB = frameB;
}

void LightJoint::SetRules(const std::array<AxisRule, 6>& rules, int freeAngle) {
    m_rules = rules;
    m_freeAngle = freeAngle;
    m_rows = 0;
    for (const AxisRule& r : m_rules)
        m_rows += r.kind == AxisRule::Kind::Range ? 2 : r.kind == AxisRule::Kind::Locked ? 1 : 0;
}

void LightJoint::getInfo1(btConstraintInfo1* info) {
    info->m_numConstraintRows = m_rows;
    info->nub = 0;
}

void LightJoint::getInfo2(btConstraintInfo2* info) {
    int s = 0;
    ForEachRow(info->fps, [&](const JointRow& r) {
        for (int k = 0; k < 3; ++k) {
            info->m_J1linearAxis[s + k] = r.j1Linear[k];
            info->m_J1angularAxis[s + k] = r.j1Angular[k];
            info->m_J2linearAxis[s + k] = r.j2Linear[k];
            info->m_J2angularAxis[s + k] = r.j2Angular[k];
        }
        info->m_constraintError[s] = r.error;
        info->cfm[s] = r.cfm;
        info->m_lowerLimit[s] = r.lo;
        info->m_upperLimit[s] = r.hi;
        // rowskip is the stride between rows in the solver's arrays.
        s += info->rowskip;
    });
}

}  // namespace physics::detail
