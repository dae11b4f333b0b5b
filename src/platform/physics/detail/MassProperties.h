#pragma once
// Private to the physics adapter: shape building helpers and the mass properties of compound bodies.

#include <memory>
#include <vector>

#include "platform/physics/detail/State.h"

namespace physics::detail {

// Collision margin for convex shapes of the given smallest half extent: Bullet's 4 cm where the shape
// is large enough, less for small shapes so that corners stay sharp.
float ConvexMargin(float minHalfExtent);

// Inertia tensor per kilogram with the given principal moments.
btMatrix3x3 DiagonalInertia(float ixx, float iyy, float izz);

// Fills volume, centroid and inertia of a convex hull (uniform density) and the hull's own points.
// Returns false when the points span no volume (then a thin box of their bounds is used).
bool HullMassProperties(const std::vector<btVector3>& points, ShapeBuild& out, std::vector<btVector3>& hullPoints);

struct MassChild {
    btTransform frame;  // shape frame in the body object's frame
    const ShapeBuild* shape;
};

struct MassResult {
    btVector3 centerOfMass{0, 0, 0};                      // body object frame
    btQuaternion principalRotation = btQuaternion::getIdentity();  // principal axes in the object frame
    btVector3 principalMoments{1, 1, 1};                  // kg·m²
};

// Mass distributed over the children by volume; inertia about the centre of mass (or about
// `comOverride` when given), diagonalised. A body without children gets unit moments.
MassResult ComputeMassProperties(const std::vector<MassChild>& children, float mass, const btVector3* comOverride);

}  // namespace physics::detail
