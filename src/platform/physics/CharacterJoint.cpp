/*
 * Translates the twist and swing settings into the axis table that WorldImpl::UpdateJoint reads
 * each time it updates the joint, so changed limits need no setter call.
 */
#include "platform/physics/CharacterJoint.h"

#include <algorithm>

namespace physics {

CharacterJoint::CharacterJoint() {
    // Limits a limb typically has.
    lowTwistLimit.limit = -20;
    highTwistLimit.limit = 70;
    swing1Limit.limit = 40;
    swing2Limit.limit = 40;
}

void CharacterJoint::DescribeAxes(Axes& out) const {
    for (Axis& a : out.linear) a.motion = ConfigurableJointMotion::Locked;
    Axis& twist = out.angular[0];
    twist.motion = ConfigurableJointMotion::Limited;
    twist.low = lowTwistLimit.limit;
    twist.high = highTwistLimit.limit;
    twist.spring = twistLimitSpring.spring;
    twist.damper = twistLimitSpring.damper;
    // An axis holds one bounciness for both of its ends, so the larger one serves.
    twist.bounciness = std::max(lowTwistLimit.bounciness, highTwistLimit.bounciness);
    // The sign is dropped first: -120 becomes 120, then 89. This is the middle Euler axis, which
    // UpdateJoint narrows further, to 88.2 degrees.
    const float swing1 = std::min(std::abs(swing1Limit.limit), 89.0f);
    const float swing2 = std::abs(swing2Limit.limit);
    const float limits[2] = {swing1, swing2};
    const float bounce[2] = {swing1Limit.bounciness, swing2Limit.bounciness};
    for (int i = 0; i < 2; ++i) {
        Axis& a = out.angular[i + 1];
        a.motion = ConfigurableJointMotion::Limited;
        a.low = -limits[i];
        a.high = limits[i];
        a.spring = swingLimitSpring.spring;
        a.damper = swingLimitSpring.damper;
        a.bounciness = bounce[i];
    }
}

}  // namespace physics
