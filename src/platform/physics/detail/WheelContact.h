#pragma once
// Private to the physics adapter: the contact of a wheel with a triangle mesh.
//
// A wheel is a capsule or a cylinder on a body that may turn only about the shape's own axis (its
// rotation about the two other axes frozen). Against a static mesh it gets contacts worked out in
// closed form from the closest points of its axis and each nearby triangle, one per surface it
// touches: where neighbouring triangles meet, the nearest of them answers for the shared edge, so a
// wheel rolls across internal edges and over crests without the hop of a contact that sees a lone
// triangle's edge. Contacts are made afresh in every sub-step; those that match last sub-step's
// keep their impulses for the solver's warm start.
//
// A cylinder is taken as its rim: exact while the contact lies on the tread (the surface's normal
// across the axis, as on any track), rounded like a capsule beyond its flat ends. Other shapes and
// bodies, and triggers, keep Bullet's own convex-against-mesh contact.

#include "platform/physics/detail/Bullet.h"

namespace physics::detail {

// Registers the wheel contact for capsules and cylinders against triangle meshes (both orders).
void RegisterWheelContact(btCollisionDispatcher& dispatcher);

}  // namespace physics::detail
