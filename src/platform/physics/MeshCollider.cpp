/*
 * Turns a vertex list and triangle indices into a Bullet collision shape. SetMesh keeps the data
 * as given and only reports faults; bad triangles are dropped later, when BuildShape copies the
 * data with the scale applied. BuildShape then takes one of two paths: BuildHull for a convex hull
 * with mass properties, or an exact triangle mesh with a search tree. The result travels in a
 * ShapeBuild, which owns the shape together with the arrays and edge map it points into.
 */
#include "platform/physics/MeshCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/physics/detail/MassProperties.h"

namespace physics {

void MeshCollider::SetMesh(std::vector<engine::Vec3> vertices, std::vector<int> indices) {
    m_vertices = std::move(vertices);
    m_indices = std::move(indices);
    if (m_indices.size() % 3 != 0)
        engine::Log::Warning("MeshCollider: " + std::to_string(m_indices.size()) +
                             " indices are not whole triangles; the last " + std::to_string(m_indices.size() % 3) +
                             " are ignored");
    const int count = static_cast<int>(m_vertices.size());
    std::size_t bad = 0;
    // Written as t + 2 < size because size is unsigned: size - 2 would wrap round for an empty
    // list. With 7 indices the loop visits t = 0 and 3 and leaves the seventh alone.
    for (std::size_t t = 0; t + 2 < m_indices.size(); t += 3)
        for (std::size_t k = 0; k < 3; ++k)
            if (m_indices[t + k] < 0 || m_indices[t + k] >= count) {
                ++bad;
                // One bad corner condemns the triangle, so it is counted once.
                break;
            }
    if (bad)
        engine::Log::Warning("MeshCollider: " + std::to_string(bad) + " triangles refer to vertices outside 0.." +
                             std::to_string(count - 1) + " and are skipped");
    ShapeChanged();
}

void MeshCollider::SetConvex(bool convex) {
    if (m_convex == convex) return;
    m_convex = convex;
    ShapeChanged();
}

std::unique_ptr<detail::ShapeBuild> MeshCollider::BuildHull(engine::Vec3 scale) const {
    std::vector<btVector3> points;
    points.reserve(m_vertices.size());
    for (const engine::Vec3& v : m_vertices) points.emplace_back(v.x * scale.x, v.y * scale.y, v.z * scale.z);
    auto out = std::make_unique<detail::ShapeBuild>();
    std::vector<btVector3> hull;
    // On false there is no usable hull, but centroid and minHalfExtent are still read from out
    // below.
    if (!detail::HullMassProperties(points, *out, hull)) {
        // Flat or empty: the thin box the mass properties assumed.
        const btVector3 c = out->centroid;
        const float h = out->minHalfExtent;
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (const btVector3& p : points) {
            lo.setMin(p);
            hi.setMax(p);
        }
        // Without points the inverted start box would yield enormous extents; collapsing it leaves
        // a cube of half size h.
        if (points.empty()) lo = hi = c;
        // Adding h gives a flat sheet thickness: 2 x 0 x 2 with h = 0.01 becomes half extents
        // 1.01, 0.01, 1.01.
        const btVector3 half = ((hi - lo) * 0.5f).absolute() + btVector3(h, h, h);
        hull.clear();
        // The bits of i choose the signs: i = 5 is the corner +x, -y, +z.
        for (int i = 0; i < 8; ++i)
            hull.emplace_back(c.x() + ((i & 1) ? half.x() : -half.x()), c.y() + ((i & 2) ? half.y() : -half.y()),
                              c.z() + ((i & 4) ? half.z() : -half.z()));
    }
    auto shape = std::make_unique<btConvexHullShape>(&hull[0].x(), static_cast<int>(hull.size()),
                                                     static_cast<int>(sizeof(btVector3)));
    // A hull's margin lies outside its points: keep it thin so ramps keep their shape.
    shape->setMargin(std::min(0.01f, detail::ConvexMargin(out->minHalfExtent)));
    out->shape = std::move(shape);
    return out;
}

std::unique_ptr<detail::ShapeBuild> MeshCollider::BuildShape(engine::Vec3 scale, bool convexOnly) const {
    if (m_convex || convexOnly) {
        if (!m_convex && !m_warnedHull) {
            m_warnedHull = true;
            engine::Log::Warning("MeshCollider on '" + gameObject().name() +
                                 "' moves with a Rigidbody: using its convex hull (set convex to silence this)");
        }
        return BuildHull(scale);
    }
    auto out = std::make_unique<detail::ShapeBuild>();
    out->isMesh = true;
    out->meshVertices.reserve(m_vertices.size());
    for (const engine::Vec3& v : m_vertices) out->meshVertices.emplace_back(v.x * scale.x, v.y * scale.y, v.z * scale.z);
    const int count = static_cast<int>(m_vertices.size());
    for (std::size_t t = 0; t + 2 < m_indices.size(); t += 3) {
        const int a = m_indices[t], b = m_indices[t + 1], c = m_indices[t + 2];
        // The vertices were all copied, so the remaining indices stay valid without renumbering.
        if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
        out->meshIndices.insert(out->meshIndices.end(), {a, b, c});
    }
    if (out->meshIndices.empty()) {
        out->shape = std::make_unique<btEmptyShape>();
        return out;
    }
    // Bullet keeps pointers into these arrays instead of copying them, so they must not be resized
    // or freed while the shape lives.
    out->meshInterface = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(out->meshIndices.size() / 3), out->meshIndices.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(out->meshVertices.size()), reinterpret_cast<btScalar*>(out->meshVertices.data()),
        static_cast<int>(sizeof(btVector3)));
    auto mesh = std::make_unique<btBvhTriangleMeshShape>(out->meshInterface.get(), true, true);
    // Neighbour information lets contacts on shared edges use the face normal (no bumps).
    out->edgeInfo = std::make_unique<btTriangleInfoMap>();
    // Needs the finished tree, which it searches for neighbouring triangles. The shape keeps a
    // pointer to the map, so the map must live as long as the shape.
    btGenerateInternalEdgeInfo(mesh.get(), out->edgeInfo.get());
    out->shape = std::move(mesh);
    btVector3 lo, hi;
    out->shape->getAabb(btTransform::getIdentity(), lo, hi);
    out->centroid = (lo + hi) * 0.5f;
    out->inertia = detail::DiagonalInertia(1, 1, 1);
    return out;
}

}  // namespace physics
