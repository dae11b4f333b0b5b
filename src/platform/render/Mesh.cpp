/*
 * Builds triangle meshes for the 3D scene on the CPU. Shape functions fill a Builder with vertices
 * and indices, and its Make hands both to the Mesh constructor, which assigns an id and derives
 * the bounds and the flat-face flag. Round primitives go through MeshDetail, which chains four
 * versions from fine to far. Outlines go through cleaning, checks and ear clipping before
 * ExtrudedPolygon adds caps and walls; Ramp and Ground only prepare an outline for it. Unit
 * primitives and capsules sit in function statics and are shared by later calls, while the other
 * meshes are new on each call.
 */
#include "platform/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace render {

using engine::Vec2;
using engine::Vec3;

namespace {

// The counter has no lock. Ids start at 1, so 0 is never handed out.
std::uint64_t NextMeshId() {
    static std::uint64_t next = 1;  // meshes are made on the main thread only
    return next++;
}

// Twice the signed area of the triangle o, a, b: positive when it turns counter-clockwise with y
// up. For (0,0), (1,0), (0,1) it gives 1; swapping the last two gives -1.
float Cross2(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Collects vertices and triangles; every triangle is given as it should be stored.
class Builder {
public:
    // Appends without looking for an equal vertex, so faces that meet at an edge can keep separate
    // normals there. The returned index stays valid because vertices are only ever appended.
    std::uint32_t Add(Vec3 p, Vec3 n) {
        vertices.push_back({p, n});
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
    void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) { indices.insert(indices.end(), {a, b, c}); }

    // A flat triangle; skipped when it has no area.
    void FlatTri(Vec3 a, Vec3 b, Vec3 c) {
        // The length of the cross product is twice the area, so the limit on its square drops
        // triangles below an area of about 5e-8. Their normal could not be normalised reliably.
        Vec3 n = engine::Cross(b - a, c - a);
        if (n.SqrLength() < 1e-14f) return;
        n = n.Normalized();
        Tri(Add(a, n), Add(b, n), Add(c, n));
    }
    // A flat quad with outward normal n = cross(u, v); corners centre -/+ u -/+ v.
    void FlatQuad(Vec3 centre, Vec3 u, Vec3 v) {
        Vec3 n = engine::Cross(u, v).Normalized();
        // The corners go round as -u-v, +u-v, +u+v, -u+v. From p0 the edges to p1 and p2 are 2u
        // and 2u + 2v, whose cross product is 4 cross(u, v), so the winding agrees with n.
        auto p0 = Add(centre - u - v, n), p1 = Add(centre + u - v, n);
        auto p2 = Add(centre + u + v, n), p3 = Add(centre - u + v, n);
        Tri(p0, p1, p2);
        Tri(p0, p2, p3);
    }

    // One circle of the profile: its radius and height, and the outward and upward parts of its
    // normal. Revolve normalises the normal, so the two parts need not have unit length.
    struct Ring {
        float radius, y, normalR, normalY;
    };
    // A surface of revolution about +y from a profile that runs from bottom to top.
    void Revolve(const std::vector<Ring>& rings, int slices) {
        // Indices count from here, so a surface can be added to a builder that already holds
        // vertices.
        const std::uint32_t base = static_cast<std::uint32_t>(vertices.size());
        for (const Ring& r : rings)
            for (int j = 0; j <= slices; ++j) {
                // The loop runs to j == slices inclusive, repeating the first position at the end
                // of the ring. That makes slices + 1 vertices per ring and lets the index code use
                // a + 1 without wrapping round.
                float phi = 2 * engine::kPi * static_cast<float>(j) / static_cast<float>(slices);
                float c = std::cos(phi), s = std::sin(phi);
                Add({r.radius * c, r.y, r.radius * s}, Vec3{r.normalR * c, r.normalY, r.normalR * s}.Normalized());
            }
        const std::uint32_t stride = static_cast<std::uint32_t>(slices + 1);
        for (std::uint32_t i = 0; i + 1 < rings.size(); ++i)
            for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(slices); ++j) {
                // a and b lie on the lower ring, d and c above them. Since phi turns from +x
                // towards +z, the order a, c, b makes the cross product point away from the axis;
                // a, b, c would turn the surface inside out.
                std::uint32_t a = base + i * stride + j, b = a + 1;
                std::uint32_t d = base + (i + 1) * stride + j, c = d + 1;
                // At a pole one ring has no radius and half of the quad collapses.
                if (rings[i].radius > 1e-6f) Tri(a, c, b);
                // At the upper pole d and c coincide, so this triangle would have no area. A
                // sphere of 16 stacks and 32 slices thus has 2 * 16 * 32 - 2 * 32 = 960 triangles.
                if (rings[i + 1].radius > 1e-6f) Tri(a, d, c);
            }
    }
    // A flat disc at height y facing up (+y) or down.
    void Disc(float radius, float y, bool up, int slices) {
        // The disc gets its own centre and rim vertices instead of reusing those of the side,
        // whose normals point outwards, so the edge between them stays sharp.
        Vec3 n{0, up ? 1.0f : -1.0f, 0};
        std::uint32_t centre = Add({0, y, 0}, n);
        std::uint32_t first = static_cast<std::uint32_t>(vertices.size());
        for (int j = 0; j <= slices; ++j) {
            float phi = 2 * engine::kPi * static_cast<float>(j) / static_cast<float>(slices);
            Add({radius * std::cos(phi), y, radius * std::sin(phi)}, n);
        }
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(slices); ++j) {
            // Rising phi runs clockwise seen from above in x-z with z up the page reversed by the
            // cross product's sign: taking j + 1 before j gives +y, and the lower disc needs the
            // opposite order.
            if (up) Tri(centre, first + j + 1, first + j);
            else Tri(centre, first + j, first + j + 1);
        }
    }
    // Turns a +y-axis shape onto another axis by a cyclic swap of coordinates (a rotation, so the
    // winding stays valid).
    void OrientAlong(Axis axis) {
        // For X the point (0, 1, 0) becomes (1, 0, 0), for Z it becomes (0, 0, 1). Exchanging just
        // two coordinates would mirror the shape and turn its triangles inwards. The turn applies
        // to everything collected so far, so it comes after the last part is added.
        auto turn = [axis](Vec3 p) {
            switch (axis) {
                case Axis::X: return Vec3{p.y, p.z, p.x};
                case Axis::Z: return Vec3{p.z, p.x, p.y};
                case Axis::Y: break;
            }
            return p;
        };
        for (auto& v : vertices) {
            v.position = turn(v.position);
            v.normal = turn(v.normal);
        }
    }
    // Moves the buffers out, so this is the last call on a builder.
    std::shared_ptr<const Mesh> Make(std::string name) {
        return std::make_shared<const Mesh>(std::move(name), std::move(vertices), std::move(indices));
    }

    std::vector<Mesh::Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// The ends of each segment must lie strictly on opposite sides of the other. Segments that only
// touch, or overlap along one line, give a zero and do not count as crossing.
bool SegmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    float d1 = Cross2(c, d, a), d2 = Cross2(c, d, b), d3 = Cross2(a, b, c), d4 = Cross2(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Drops repeated consecutive points (and a closing point equal to the first).
std::vector<Vec2> CleanOutline(const std::vector<Vec2>& in) {
    std::vector<Vec2> out;
    for (Vec2 p : in) {
        if (!out.empty() && std::fabs(out.back().x - p.x) < 1e-6f && std::fabs(out.back().y - p.y) < 1e-6f) continue;
        out.push_back(p);
    }
    // Several points at the end may lie within the tolerance of the first, hence a loop; the size
    // test keeps one point when all of them coincide.
    while (out.size() > 1 && std::fabs(out.back().x - out.front().x) < 1e-6f &&
           std::fabs(out.back().y - out.front().y) < 1e-6f)
        out.pop_back();
    return out;
}

// Tests each pair of edges that share no corner, where edge i runs from point i to the next and
// the last one closes the outline. The work grows with the square of the point count, and a
// triangle never reports a crossing.
bool SelfIntersects(const std::vector<Vec2>& poly) {
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
            if (SegmentsCross(poly[i], poly[(i + 1) % n], poly[j], poly[(j + 1) % n])) return true;
        }
    return false;
}

}  // namespace

Mesh::Mesh(std::string name, std::vector<Vertex> vertices, std::vector<std::uint32_t> indices)
    : m_name(std::move(name)), m_id(NextMeshId()), m_vertices(std::move(vertices)), m_indices(std::move(indices)) {
    // Without vertices the bounds keep their initial value and the flat-face flag stays true.
    // FromTriangles can get here when its list is empty or every triangle has been skipped.
    if (m_vertices.empty()) return;
    m_bounds.min = m_bounds.max = m_vertices.front().position;
    for (const Vertex& v : m_vertices) {
        m_bounds.min = {std::min(m_bounds.min.x, v.position.x), std::min(m_bounds.min.y, v.position.y),
                        std::min(m_bounds.min.z, v.position.z)};
        m_bounds.max = {std::max(m_bounds.max.x, v.position.x), std::max(m_bounds.max.y, v.position.y),
                        std::max(m_bounds.max.z, v.position.z)};
    }
    // Stops at the first triangle that is not flat. The range test stands first in the chain, so
    // an index past the vertices makes the flag false before any vertex is read with it.
    for (std::size_t t = 0; t + 2 < m_indices.size() && m_flatFaces; t += 3) {
        const std::uint32_t a = m_indices[t], b = m_indices[t + 1], c = m_indices[t + 2];
        m_flatFaces = std::max({a, b, c}) < m_vertices.size() && m_vertices[a].normal == m_vertices[b].normal &&
                      m_vertices[a].normal == m_vertices[c].normal;
    }
}

std::shared_ptr<const Mesh> Mesh::Box() {
    static const std::shared_ptr<const Mesh> box = [] {
        Builder b;
        const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (const Vec3& a : axes)
            for (float sign : {1.0f, -1.0f}) {
                Vec3 n = a * sign;
                // v: any axis perpendicular to n; u = cross(v, n) so that cross(u, v) = n.
                Vec3 v = std::fabs(n.y) > 0.5f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
                // For n = (0, 1, 0), v is (0, 0, 1) and u comes out as (-1, 0, 0); cross(u, v) is
                // then (0, 1, 0) again. The halves passed below put the corners at +/-0.5.
                Vec3 u = engine::Cross(v, n);
                b.FlatQuad(n * 0.5f, u * 0.5f, v * 0.5f);
            }
        return b.Make("Box");
    }();
    return box;
}

// A friend of Mesh, because the low-detail link is private and is filled in only after both meshes
// exist.
struct MeshDetail {
    // `fine` with `coarse` as its low-detail version, from `below` pixels across down.
    static std::shared_ptr<const Mesh> Pair(std::shared_ptr<const Mesh> fine, std::shared_ptr<const Mesh> coarse, float below) {
        Mesh& m = const_cast<Mesh&>(*fine);
        // The finer mesh holds the coarser one, never the reverse, so a whole chain lives as long
        // as its finest mesh and no cycle of references forms.
        m.m_lowDetail = std::move(coarse);
        m.m_lowDetailBelow = below;
        return fine;
    }
    // The four levels of a round primitive, `build(n)` making it with n segments around. The
    // coarse one switches in at Mesh::kCoarsePixels; each other one where its outline strays as
    // far from the fine one's as the coarse one's does there (a chord of n segments strays
    // (1 - cos(pi / n)) / 2 of the diameter). The far one is for distant scenery, which a software
    // rasteriser pays for by the vertex.
    template <typename Build>
    static std::shared_ptr<const Mesh> Levels(const Build& build, int fine, int middle, int coarse, int far) {
        const auto stray = [](int n) { return (1 - std::cos(engine::kPi / static_cast<float>(n))) / 2; };
        // For the sphere's 32, 20, 12 and 8 segments, 12 strays 0.0170 of the diameter, 20 strays
        // 0.0062 and 8 strays 0.0381. That gives about 266 pixels for the middle level and 43 for
        // the far one.
        const auto pixels = [&](int n) { return Mesh::kCoarsePixels * stray(coarse) / stray(n); };
        // Each limit is stored on the mesh being left, not on the one being entered: fine holds
        // pixels(middle), middle holds kCoarsePixels and coarse holds pixels(far). The far mesh
        // has no link and ends the chain.
        return Pair(build(fine), Pair(build(middle), Pair(build(coarse), build(far), pixels(far)), Mesh::kCoarsePixels), pixels(middle));
    }
};

namespace {

std::shared_ptr<const Mesh> BuildSphere(int stacks, int slices) {
    Builder b;
    std::vector<Builder::Ring> rings;
    for (int i = 0; i <= stacks; ++i) {
        float theta = -engine::kPi / 2 + engine::kPi * static_cast<float>(i) / stacks;
        float c = std::cos(theta), s = std::sin(theta);
        // The pole radius is set to zero outright because the cosine of a rounded pi / 2 is not
        // exactly zero. Revolve then sees a pole and leaves out the collapsed triangles.
        rings.push_back({i == 0 || i == stacks ? 0.0f : 0.5f * c, 0.5f * s, c, s});
    }
    b.Revolve(rings, slices);
    return b.Make("Sphere");
}

std::shared_ptr<const Mesh> BuildCylinder(Axis a, int slices) {
    Builder b;
    b.Revolve({{0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 0}}, slices);
    b.Disc(0.5f, 0.5f, true, slices);
    b.Disc(0.5f, -0.5f, false, slices);
    b.OrientAlong(a);
    return b.Make("Cylinder");
}

std::shared_ptr<const Mesh> BuildCapsule(float radius, float length, Axis axis, int half, int slices) {
    Builder b;
    // Distance from the origin to the centre of each cap. With radius 0.5 and length 2 it is 0.5,
    // so the poles lie at -1 and +1.
    const float centre = length / 2 - radius;
    std::vector<Builder::Ring> rings;
    for (int i = 0; i <= half; ++i) {  // lower cap, pole to equator
        float theta = -engine::kPi / 2 + engine::kPi / 2 * static_cast<float>(i) / half;
        float c = std::cos(theta), s = std::sin(theta);
        rings.push_back({i == 0 ? 0.0f : radius * c, -centre + radius * s, c, s});
    }
    // The equator appears again as the first ring of this cap, at +centre instead of -centre.
    // Revolve joins the two equal rings, and that band is the capsule's straight side.
    for (int i = 0; i <= half; ++i) {  // upper cap, equator to pole
        float theta = engine::kPi / 2 * static_cast<float>(i) / half;
        float c = std::cos(theta), s = std::sin(theta);
        rings.push_back({i == half ? 0.0f : radius * c, centre + radius * s, c, s});
    }
    b.Revolve(rings, slices);
    b.OrientAlong(axis);
    return b.Make("Capsule");
}

}  // namespace

std::shared_ptr<const Mesh> Mesh::Sphere() {
    static const std::shared_ptr<const Mesh> sphere =
        MeshDetail::Levels([](int slices) { return BuildSphere(slices / 2, slices); }, 32, 20, 12, 8);
    return sphere;
}

std::shared_ptr<const Mesh> Mesh::Cylinder(Axis axis) {
    auto build = [](Axis a) { return MeshDetail::Levels([a](int slices) { return BuildCylinder(a, slices); }, 32, 20, 12, 8); };
    // The first call builds the meshes for all three axes. Their order must match the values of
    // Axis, which index the array.
    static const std::shared_ptr<const Mesh> meshes[3] = {build(Axis::X), build(Axis::Y), build(Axis::Z)};
    return meshes[static_cast<int>(axis)];
}

std::shared_ptr<const Mesh> Mesh::Capsule(float radius, float length, Axis axis) {
    // Clamping comes before the key is made, so requests that end up as the same shape share one
    // entry: radius 0.5 with length 0.2 or 1 both give length 1. The least radius also keeps the
    // rings next to the poles above Revolve's limit for a pole.
    radius = std::max(radius, 1e-4f);
    length = std::max(length, 2 * radius);
    // Entries are never removed, so each distinct set of parameters keeps its four meshes until
    // the program ends.
    static std::map<std::tuple<float, float, int>, std::shared_ptr<const Mesh>> cache;
    auto key = std::make_tuple(radius, length, static_cast<int>(axis));
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // Its ends take a third as many rings as segments around, as the sphere's half does.
    auto mesh = MeshDetail::Levels([&](int slices) { return BuildCapsule(radius, length, axis, (slices + 1) / 3, slices); }, 24, 16, 10, 8);
    cache.emplace(key, mesh);
    return mesh;
}

std::shared_ptr<const Mesh> Mesh::Plane() {
    static const std::shared_ptr<const Mesh> plane = [] {
        Builder b;
        Vec3 n{0, 1, 0}, v{0, 0, 1};
        b.FlatQuad({}, engine::Cross(v, n) * 0.5f, v * 0.5f);
        return b.Make("Plane");
    }();
    return plane;
}

std::shared_ptr<const Mesh> Mesh::Quad() {
    static const std::shared_ptr<const Mesh> quad = [] {
        Builder b;
        Vec3 n{0, 0, -1}, v{0, 1, 0};
        b.FlatQuad({}, engine::Cross(v, n) * 0.5f, v * 0.5f);
        return b.Make("Quad");
    }();
    return quad;
}

std::shared_ptr<const Mesh> Mesh::Ramp() {
    static const std::shared_ptr<const Mesh> ramp =
        ExtrudedPolygon("Ramp", {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}}, -0.5f, 0.5f);
    return ramp;
}

std::shared_ptr<const Mesh> Mesh::FromTriangles(std::string name, const std::vector<Vec3>& positions,
                                                const std::vector<std::uint32_t>& indices, std::string* error) {
    if (indices.size() % 3 != 0) {
        SetError(error, "mesh '" + name + "': " + std::to_string(indices.size()) + " indices is not a multiple of 3");
        return nullptr;
    }
    // Corners are copied for each triangle, so neighbours that share a position still get their
    // own normals. Triangles without area are left out, and the result can have fewer than the
    // list.
    Builder b;
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k)
            if (indices[i + k] >= positions.size()) {
                SetError(error, "mesh '" + name + "': index " + std::to_string(indices[i + k]) + " is out of range (" +
                                    std::to_string(positions.size()) + " positions)");
                return nullptr;
            }
        b.FlatTri(positions[indices[i]], positions[indices[i + 1]], positions[indices[i + 2]]);
    }
    return b.Make(std::move(name));
}

float PolygonArea(const std::vector<Vec2>& polygon) {
    // Summed in double because the products of large coordinates nearly cancel, which would cost a
    // float sum much of its precision.
    double sum = 0;
    for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
        Vec2 a = polygon[i], c = polygon[(i + 1) % n];
        sum += static_cast<double>(a.x) * c.y - static_cast<double>(c.x) * a.y;
    }
    return static_cast<float>(sum / 2);
}

// Repeatedly cuts off a convex corner whose triangle holds no other remaining point. For the
// square (0,0), (1,0), (1,1), (0,1) the first corner gives 3, 0, 1 and the remaining three points
// give 1, 2, 3.
std::vector<std::uint32_t> TriangulatePolygon(const std::vector<Vec2>& polygon) {
    const std::size_t n = polygon.size();
    if (n < 3 || SelfIntersects(polygon)) return {};
    const bool ccw = PolygonArea(polygon) > 0;
    std::vector<std::uint32_t> ring(n);
    // The ring holds indices in counter-clockwise order, reversed for a clockwise outline, so the
    // results still refer to the caller's points.
    for (std::size_t i = 0; i < n; ++i) ring[i] = static_cast<std::uint32_t>(ccw ? i : n - 1 - i);

    // Scale the tolerance with the polygon's size so that large level outlines work as well.
    float extent = 0;
    for (Vec2 p : polygon) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
    // Cross products grow with the square of the coordinates: an extent of 100 gives a tolerance
    // of 0.001, while extents up to 1 keep 1e-7.
    const float eps = 1e-7f * std::max(1.0f, extent * extent);

    std::vector<std::uint32_t> out;
    std::size_t guard = 0;
    // Each pass removes one point or returns, so the guard is only a backstop against an endless
    // loop.
    while (ring.size() > 3 && guard++ < n * n) {
        bool clipped = false;
        const std::size_t m = ring.size();
        for (std::size_t i = 0; i < m; ++i) {
            std::uint32_t ip = ring[(i + m - 1) % m], ic = ring[i], in = ring[(i + 1) % m];
            Vec2 a = polygon[ip], b = polygon[ic], c = polygon[in];
            float turn = Cross2(a, b, c);
            if (std::fabs(turn) <= eps) {  // collinear: drop the point, no triangle
                ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
                // Erasing changes the neighbours and makes m out of date, so the search starts
                // over on the shorter ring.
                break;
            }
            if (turn < 0) continue;  // reflex
            bool inside = false;
            for (std::uint32_t k : ring) {
                if (k == ip || k == ic || k == in) continue;
                Vec2 p = polygon[k];
                // A point on the triangle's border, within the tolerance, counts as inside and
                // blocks the ear.
                if (Cross2(a, b, p) >= -eps && Cross2(b, c, p) >= -eps && Cross2(c, a, p) >= -eps) {
                    inside = true;
                    break;
                }
            }
            if (inside) continue;
            out.insert(out.end(), {ip, ic, in});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        // With no ear left to cut, the triangles found so far are discarded, so callers never
        // receive a partly filled polygon.
        if (!clipped) return {};
    }
    if (ring.size() == 3 && std::fabs(Cross2(polygon[ring[0]], polygon[ring[1]], polygon[ring[2]])) > eps)
        out.insert(out.end(), {ring[0], ring[1], ring[2]});
    return out;
}

std::shared_ptr<const Mesh> Mesh::ExtrudedPolygon(std::string name, const std::vector<Vec2>& outline, float zNear,
                                                  float zFar, std::string* error) {
    std::vector<Vec2> poly = CleanOutline(outline);
    // Crossing is tested before area because a figure of eight can enclose a signed area of zero
    // and would otherwise get the wrong message.
    if (poly.size() >= 3 && SelfIntersects(poly)) {
        SetError(error, "mesh '" + name + "': the outline crosses itself");
        return nullptr;
    }
    if (poly.size() < 3 || std::fabs(PolygonArea(poly)) < 1e-9f) {
        SetError(error, "mesh '" + name + "': the outline needs at least three points enclosing an area");
        return nullptr;
    }
    // The triangulation copes with either winding, but the walls below need a counter-clockwise
    // outline to face outwards.
    if (PolygonArea(poly) < 0) std::reverse(poly.begin(), poly.end());
    std::vector<std::uint32_t> tris = TriangulatePolygon(poly);
    if (tris.empty()) {
        SetError(error, "mesh '" + name + "': the outline could not be triangulated");
        return nullptr;
    }
    // The wall normals rely on zFar lying beyond zNear as well; with the two exchanged they would
    // point inwards.
    if (zFar < zNear) std::swap(zNear, zFar);
    Builder b;
    // Caps: the triangles run counter-clockwise in x-y, whose cross product points to +z.
    for (std::size_t i = 0; i < tris.size(); i += 3) {
        Vec2 p0 = poly[tris[i]], p1 = poly[tris[i + 1]], p2 = poly[tris[i + 2]];
        // The near cap takes its corners in reverse order so that it faces -z.
        b.FlatTri({p0.x, p0.y, zNear}, {p2.x, p2.y, zNear}, {p1.x, p1.y, zNear});
        b.FlatTri({p0.x, p0.y, zFar}, {p1.x, p1.y, zFar}, {p2.x, p2.y, zFar});
    }
    // Walls: walking counter-clockwise, the outside is on the right.
    for (std::size_t i = 0, n = poly.size(); i < n; ++i) {
        Vec2 p = poly[i], q = poly[(i + 1) % n];
        Vec3 A{p.x, p.y, zNear}, B{q.x, q.y, zNear}, C{q.x, q.y, zFar}, D{p.x, p.y, zFar};
        // For an edge running towards +x, B - A is (dx, 0, 0) and C - A is (dx, 0, dz), so the
        // normal is (0, -1, 0): down, away from the interior above it.
        Vec3 nrm = engine::Cross(B - A, C - A).Normalized();
        auto a = b.Add(A, nrm), bb = b.Add(B, nrm), c = b.Add(C, nrm), d = b.Add(D, nrm);
        b.Tri(a, bb, c);
        b.Tri(a, c, d);
    }
    return b.Make(std::move(name));
}

std::shared_ptr<const Mesh> Mesh::Ground(std::string name, const std::vector<Vec2>& surface, float floorY, float depth,
                                         std::string* error) {
    if (surface.size() < 2) {
        SetError(error, "mesh '" + name + "': a ground needs at least two surface points");
        return nullptr;
    }
    std::vector<Vec2> outline = surface;
    // The outline continues from the last surface point down to the floor and back beneath the
    // first. Points (0,0), (10,2) with a floor at -5 gain (10,-5) and (0,-5). A surface that dips
    // through the floor between its ends makes the outline cross itself and yields null.
    outline.push_back({surface.back().x, floorY});
    outline.push_back({surface.front().x, floorY});
    return ExtrudedPolygon(std::move(name), outline, -depth / 2, depth / 2, error);
}

}  // namespace render
