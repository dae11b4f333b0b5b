#pragma once
// A collider made of triangles.
//
// Supported
//   - Static (no Rigidbody above it, the default use): an exact triangle mesh with a bounding-volume
//     tree, for grounds and scenery of any shape, also as a trigger. Bodies slide and roll across
//     the edges between neighbouring triangles without bumping (internal edges are smoothed); for
//     that, triangles should be wound consistently so that (v1 - v0) × (v2 - v0) points out of the
//     surface (towards the side bodies touch).
//   - Convex (`convex` set, or attached to a Rigidbody): the convex hull of the vertices with exact
//     volume, centre of mass and inertia, usable on dynamic and kinematic bodies (ramps, crates).
// Not supported
//   - A non-convex mesh moving with a body: it uses its hull and logs a warning once.
//   - Meshes against meshes (two triangle meshes never collide), per-triangle materials.
//   - Cheap updates: SetMesh and scale changes rebuild the whole tree.

#include <vector>

#include "platform/physics/Collider.h"

namespace physics {

class MeshCollider : public Collider {
public:
    MeshCollider() = default;
    // Vertices in the object's local space and triangle indices (three per triangle). Indices out of
    // range or a count that is not a multiple of three are reported in the log and the faulty
    // triangles are skipped.
    void SetMesh(std::vector<engine::Vec3> vertices, std::vector<int> indices);
    const std::vector<engine::Vec3>& vertices() const { return m_vertices; }
    const std::vector<int>& indices() const { return m_indices; }
    bool convex() const { return m_convex; }
    void SetConvex(bool convex);

protected:
    std::unique_ptr<detail::ShapeBuild> BuildShape(engine::Vec3 scale, bool convexOnly) const override;
    engine::Vec3 ShapeCenter() const override { return {}; }

private:
    std::unique_ptr<detail::ShapeBuild> BuildHull(engine::Vec3 scale) const;
    std::vector<engine::Vec3> m_vertices;
    std::vector<int> m_indices;
    bool m_convex = false;
    mutable bool m_warnedHull = false;
};

}  // namespace physics
