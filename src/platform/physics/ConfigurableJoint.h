#pragma once
// A joint whose six degrees of freedom are each locked, limited or free (see Joint.h for what every
// joint supports and how the connected body works).
//
// Axes: x = `axis`, y = `secondaryAxis` made orthogonal to it, z = x × y, at the anchor.
// Linear limits are symmetric: a limited axis keeps the anchors within ±linearLimit.limit.
// Angular x has a low and a high limit (degrees, the own body's rotation relative to the connected
// body about the primary axis, right-handed); angular y and z are symmetric (±limit).
// Defaults: every axis free, as in mainstream engines; set the motions you need.
// Not supported: target positions, rotations and velocities (drives), projection, per-axis linear
// limits (one distance serves all limited linear axes).

#include "platform/physics/Joint.h"

namespace physics {

class ConfigurableJoint : public Joint {
public:
    ConfigurableJoint() = default;

    engine::Vec3 secondaryAxis{0, 1, 0};
    ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion yMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion zMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;

    SoftJointLimit linearLimit;
    SoftJointLimitSpring linearLimitSpring;
    SoftJointLimit lowAngularXLimit;
    SoftJointLimit highAngularXLimit;
    SoftJointLimit angularYLimit;
    SoftJointLimit angularZLimit;
    SoftJointLimitSpring angularXLimitSpring;
    SoftJointLimitSpring angularYZLimitSpring;

protected:
    engine::Vec3 SecondaryAxis() const override { return secondaryAxis; }
    void DescribeAxes(Axes& out) const override;
};

}  // namespace physics
