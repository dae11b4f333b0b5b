#pragma once
// A ball-and-socket joint with twist and swing limits, for ragdoll limbs (see Joint.h for what every
// joint supports and how the connected body works).
//
// The anchors are locked together. Twist turns about `axis` between lowTwistLimit and highTwistLimit
// (degrees, the own body relative to the connected body, right-handed); swing 1 turns about
// `swingAxis` within ±swing1Limit; swing 2 about axis × swingAxis within ±swing2Limit.
// Supported: twist, swing 1 and swing 2 limits with bounciness and spring/damper softness.
// Not supported: swing1Limit beyond 89° (capped), projection.

#include "platform/physics/Joint.h"

namespace physics {

class CharacterJoint : public Joint {
public:
    CharacterJoint();

    engine::Vec3 swingAxis{0, 1, 0};
    SoftJointLimit lowTwistLimit;
    SoftJointLimit highTwistLimit;
    SoftJointLimit swing1Limit;
    SoftJointLimit swing2Limit;
    SoftJointLimitSpring twistLimitSpring;
    SoftJointLimitSpring swingLimitSpring;

protected:
    engine::Vec3 SecondaryAxis() const override { return swingAxis; }
    void DescribeAxes(Axes& out) const override;
};

}  // namespace physics
