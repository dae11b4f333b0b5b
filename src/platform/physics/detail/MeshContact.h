#pragma once
// Private to the physics adapter: contacts of convex shapes with triangle meshes.
//
// Each pair keeps the mesh's triangles around the shape, gathered by one walk of the mesh's tree
// for a box a metre larger than the shape's, and walks again only when the shape leaves that box;
// it sees the same triangles, in the same order, as a walk in every sub-step would.
//
// A wheel is a capsule or a cylinder on a body that may turn only about the shape's own axis (its
// rotation about the two other axes frozen). Its contacts are worked out in closed form from the
// closest points of its axis and each nearby triangle, one per surface it touches: where
// neighbouring triangles meet, the nearest of them answers for the shared edge, so a wheel rolls
// across internal edges and over crests without the hop of a contact that sees a lone triangle's
// edge. They are made afresh in every sub-step; those that match the last sub-step's keep their
// impulses for the solver's warm start. A cylinder is taken as its rim: exact while the contact
// lies on the tread (the surface's normal across the axis, as on any track), rounded like a capsule
// beyond its flat ends.
//
// A trigger sphere or capsule needs only whether it overlaps the mesh (its events carry no contact
// points): it gets one touch, with the first nearby triangle its axis comes within its radius of,
// from either side, worked out from the same closest points.
//
// A solid box meets each nearby triangle where the axis that parts their cores most says (the
// triangle's face, a face of the box or an edge of each), at the corners of what meets there: its
// face clipped to the triangle, the triangle clipped to its face, or the two edges' closest points.
// So a box resting on a face is held across the whole of it, and one over a ledge only as far as
// the ledge reaches. An edge flat with its neighbour's face (by the mesh's neighbour information)
// leaves the meeting to that face.
//
// Every other convex shape, and every other trigger, gets Bullet's contact: the closest points of
// the shape and each nearby triangle.
//
// A compound of one shape (a body whose one collider lies off its centre of mass) meets a mesh
// through that shape's contact directly, as Bullet's compound contact would hand it on.
//
// A sphere or a capsule and a box meet at the closest points of the axis and the box (the box's
// edges rounded by its margin, as Bullet's boxes are): a trigger overlaps within its radius; a
// solid one touches there, and at the far end of its axis too where it lies along the same face
// (a wheel at the middle of that line instead, as on meshes). An axis that enters the box gets
// Bullet's contact of convex shapes.

#include <cstddef>

#include "platform/physics/detail/Bullet.h"

namespace physics::detail {

// Registers these contacts for every convex shape and compound against triangle meshes, and for
// spheres and capsules against boxes (both orders).
void RegisterMeshContacts(btCollisionDispatcher& dispatcher);
// The size of their algorithms, for the dispatcher's pool.
std::size_t MeshContactSize();

}  // namespace physics::detail
