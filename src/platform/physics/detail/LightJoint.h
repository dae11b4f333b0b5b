#pragma once
// Private to the physics adapter: a joint constraint for the common joints, which Bullet's 6-dof
// constraint serves at several times the cost.
//
// Linear axes are locked, held within a range or free, as with the 6-dof constraint (the same
// rows, errors, bounce and per-axis error reduction and mixing). Angular axes are locked or free,
// with at most one free axis when any is locked: a hinge measures the tilt of its free axis, a
// fully locked joint the rotation between its frames. Limited angles stay with the 6-dof
// constraint. The row count is fixed by the rules, so the solver's set-up costs no trigonometry.

#include <array>

#include "platform/physics/detail/Bullet.h"

namespace physics::detail {

struct AxisRule {
    enum class Kind { None, Locked, Range };
    Kind kind = Kind::None;
    btScalar lo = 0, hi = 0;   // Range (metres; the angular axes have no ranges)
    btScalar bounce = 0;
    btScalar erp = 0.2f, cfm = 0;
};

class LightJoint final : public btTypedConstraint {
public:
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

}  // namespace physics::detail
