#pragma once
// Private to the physics adapter: a body's pose carried over a sub-step at its velocities.

#include "platform/physics/detail/Bullet.h"

namespace physics::detail {

// The pose `h` seconds on, as Bullet's exponential map gives it (its cap on the turn included). A
// body turning about the world's z axis alone, as every part of a ride does, turns in closed form:
// Bullet's way goes through a quaternion, its product and a normalisation, and back to a matrix.
// The closed form may differ from Bullet's in the last bits, so the bodies themselves move by
// Bullet's integration; this one says where they head, which only sizes their boxes.
void IntegratePose(const btTransform& from, const btVector3& linear, const btVector3& angular, btScalar h, btTransform& out);

}  // namespace physics::detail
