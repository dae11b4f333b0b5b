/*
 * Copies the public motion, limit and spring settings into the axis table that
 * WorldImpl::UpdateJoint turns into solver limits. Nothing is checked or converted here; angles
 * stay in degrees.
 */
#include "platform/physics/ConfigurableJoint.h"

#include <algorithm>

namespace physics {

void ConfigurableJoint::DescribeAxes(Axes& out) const {
    const ConfigurableJointMotion linear[3] = {xMotion, yMotion, zMotion};
    for (int i = 0; i < 3; ++i) {
        Axis& a = out.linear[i];
        a.motion = linear[i];
        // Filled in for every motion, but UpdateJoint reads the range only when the axis is
        // Limited. It also sorts the ends, so a limit of -0.5 acts like 0.5.
        a.low = -linearLimit.limit;
        a.high = linearLimit.limit;
        a.spring = linearLimitSpring.spring;
        a.damper = linearLimitSpring.damper;
        a.bounciness = linearLimit.bounciness;
    }
    Axis& x = out.angular[0];
    x.motion = angularXMotion;
    x.low = lowAngularXLimit.limit;
    x.high = highAngularXLimit.limit;
    x.spring = angularXLimitSpring.spring;
    x.damper = angularXLimitSpring.damper;
    x.bounciness = std::max(lowAngularXLimit.bounciness, highAngularXLimit.bounciness);
    // Both arrays run y then z, matching angular[1] and angular[2]; UpdateJoint caps y at 88.2
    // degrees and z at 180.
    const SoftJointLimit* symmetric[2] = {&angularYLimit, &angularZLimit};
    const ConfigurableJointMotion motions[2] = {angularYMotion, angularZMotion};
    for (int i = 0; i < 2; ++i) {
        Axis& a = out.angular[i + 1];
        a.motion = motions[i];
        a.low = -symmetric[i]->limit;
        a.high = symmetric[i]->limit;
        a.spring = angularYZLimitSpring.spring;
        a.damper = angularYZLimitSpring.damper;
        a.bounciness = symmetric[i]->bounciness;
    }
}

}  // namespace physics
