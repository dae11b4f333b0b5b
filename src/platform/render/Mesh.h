#pragma once
// Triangle meshes for the 3D scene: positions, normals and indices on the CPU. Free of GL, so
// level loading builds meshes in headless runs too; the renderer uploads each mesh once, the
// first time it is drawn, and drops the upload when the last reference goes.
//
// Conventions: the world is left-handed (x right, y up, z away from the viewer). Triangles are
// stored so that cross(b - a, c - a) points out of the solid; seen from outside, a front face
// winds clockwise on screen. Normals are unit length and point outwards.
//
// Primitives are unit sized and centred on the origin, built once and shared:
//   Box          1 x 1 x 1, flat faces
//   Sphere       diameter 1, smooth
//   Cylinder     diameter 1, length 1 along the chosen axis, flat caps
//   Capsule      given radius and total length along the chosen axis (cached per parameters,
//                since scaling a capsule would squash its ends)
//   Plane        1 x 1 in x-z facing +y (single-sided)
//   Quad         1 x 1 in x-y facing -z, towards the default camera (single-sided)
//   Ramp         a wedge inside the unit box: full height at +x, zero height at -x, so its
//                slope rises towards +x, the direction of travel
// Arbitrary meshes: FromTriangles (flat shaded), ExtrudedPolygon (a simple polygon in x-y
// extruded along z) and Ground (a polyline closed down to a floor level, extruded along z).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace render {

enum class Axis { X, Y, Z };

struct Bounds {
    engine::Vec3 min, max;
    engine::Vec3 size() const { return max - min; }
    engine::Vec3 center() const { return (min + max) * 0.5f; }
};

class Mesh {
public:
    struct Vertex {
        engine::Vec3 position;
        engine::Vec3 normal;
    };

    Mesh(std::string name, std::vector<Vertex> vertices, std::vector<std::uint32_t> indices);
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    const std::string& name() const { return m_name; }
    // Unique for the life of the process; the renderer keys its uploads by it.
    std::uint64_t id() const { return m_id; }
    const std::vector<Vertex>& vertices() const { return m_vertices; }
    const std::vector<std::uint32_t>& indices() const { return m_indices; }
    std::size_t triangleCount() const { return m_indices.size() / 3; }
    const Bounds& bounds() const { return m_bounds; }
    // Whether the three corners of every triangle share one normal (boxes, ramps, grounds; not
    // the round primitives).
    bool flatFaces() const { return m_flatFaces; }
    // The same shape with fewer triangles, for the renderer to draw where it covers few pixels;
    // null when the mesh has none (everything but the round primitives). It may have a coarser
    // version of its own: the round primitives come in four levels, the third switching in at
    // kCoarsePixels.
    const std::shared_ptr<const Mesh>& lowDetail() const { return m_lowDetail; }
    // The size on screen (pixels across its bounds) below which the low-detail version's facets
    // stay within about 1.6 pixels of this one's outline.
    float lowDetailBelow() const { return m_lowDetailBelow; }
    static constexpr float kCoarsePixels = 96;

    // Shared unit primitives (see the top of this file).
    static std::shared_ptr<const Mesh> Box();
    static std::shared_ptr<const Mesh> Sphere();
    static std::shared_ptr<const Mesh> Cylinder(Axis axis = Axis::Y);
    static std::shared_ptr<const Mesh> Capsule(float radius = 0.5f, float length = 2.0f, Axis axis = Axis::Y);
    static std::shared_ptr<const Mesh> Plane();
    static std::shared_ptr<const Mesh> Quad();
    static std::shared_ptr<const Mesh> Ramp();

    // Flat-shaded mesh from a triangle list (three indices per triangle, wound as above).
    // Returns null and sets `error` when an index is out of range or the count is not a multiple
    // of three.
    static std::shared_ptr<const Mesh> FromTriangles(std::string name, const std::vector<engine::Vec3>& positions,
                                                     const std::vector<std::uint32_t>& indices, std::string* error = nullptr);
    // A simple polygon in the x-y plane (either winding, no repeated closing point), extruded from
    // z = zNear to z = zFar: front and back caps plus the side walls. Null with an error when the
    // polygon has fewer than three distinct points or crosses itself.
    static std::shared_ptr<const Mesh> ExtrudedPolygon(std::string name, const std::vector<engine::Vec2>& outline,
                                                       float zNear, float zFar, std::string* error = nullptr);
    // Ground: a polyline of surface points (ordered along x) closed down to y = floorY and
    // extruded over `depth`, centred on z = 0.
    static std::shared_ptr<const Mesh> Ground(std::string name, const std::vector<engine::Vec2>& surface, float floorY,
                                              float depth, std::string* error = nullptr);

private:
    std::string m_name;
    std::uint64_t m_id;
    std::vector<Vertex> m_vertices;
    std::vector<std::uint32_t> m_indices;
    Bounds m_bounds;
    bool m_flatFaces = true;
    std::shared_ptr<const Mesh> m_lowDetail;
    float m_lowDetailBelow = 0;
    friend struct MeshDetail;
};

// Triangulates a simple polygon by ear clipping. Returns index triples into `polygon` wound
// counter-clockwise in the usual x-right, y-up picture, or an empty list when the polygon is
// degenerate or self-intersecting.
std::vector<std::uint32_t> TriangulatePolygon(const std::vector<engine::Vec2>& polygon);

// Signed area: positive for counter-clockwise outlines (x right, y up).
float PolygonArea(const std::vector<engine::Vec2>& polygon);

}  // namespace render
