/*
 * Checks the built-in primitives, the outline builders and the polygon triangulation by geometry
 * rather than by comparing vertex lists. Two helpers carry most of it: one integrates the signed
 * volume of a closed mesh, the other compares each triangle's winding with its corner normals.
 * They complement each other, since a solid turned inside out together with its normals passes the
 * second and fails the first. The remaining tests cover sharing of built meshes, the chain of
 * coarser levels, flat-face detection and the reasons given for rejected input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/render/Mesh.h"

using engine::Vec2;
using engine::Vec3;
using render::Axis;
using render::Mesh;

namespace {

// Volume by the divergence theorem: positive only when every triangle winds outwards
// (cross(b - a, c - a) pointing out of the solid).
double SignedVolume(const Mesh& m) {
    double v = 0;
    const auto& vs = m.vertices();
    const auto& is = m.indices();
    for (std::size_t i = 0; i < is.size(); i += 3) {
        Vec3 a = vs[is[i]].position, b = vs[is[i + 1]].position, c = vs[is[i + 2]].position;
        // Six times the signed volume of the tetrahedron between the origin and this triangle.
        // Parts outside the solid cancel between near and far faces, so for a closed mesh the
        // position of the origin does not matter.
        v += engine::Dot(a, engine::Cross(b, c));
    }
    // A unit cube sums to 6 and so gives 1; wound inwards it would give -1.
    return v / 6;
}

// Every triangle's winding agrees with its vertices' normals, and the normals are unit length.
void ExpectWindingMatchesNormals(const Mesh& m) {
    const auto& vs = m.vertices();
    const auto& is = m.indices();
    // Must hold before the loop, which reads three indices at a time without a further bounds
    // check. A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(is.size() % 3, 0u);
    int bad = 0;
    for (std::size_t i = 0; i < is.size(); i += 3) {
        Vec3 a = vs[is[i]].position, b = vs[is[i + 1]].position, c = vs[is[i + 2]].position;
        Vec3 face = engine::Cross(b - a, c - a);
        // A triangle without area has a zero cross product and therefore no winding to compare.
        ASSERT_GT(face.Length(), 0.0f) << "degenerate triangle " << i / 3;
        for (int k = 0; k < 3; ++k) {
            const Vec3 n = vs[is[i + k]].normal;
            EXPECT_NEAR(n.Length(), 1.0f, 1e-4f);
            // Only the sign matters: on a smooth shape a corner's normal leans away from the flat
            // face, but it must stay on the same side. Mismatches are counted, so a wholly flipped
            // mesh reports them in one failure.
            if (engine::Dot(face, n) <= 0) ++bad;
        }
    }
    EXPECT_EQ(bad, 0) << "vertices whose normal disagrees with their triangle's winding";
}

struct SolidCase {
    const char* name;
    // A function rather than a mesh, so that building happens inside the running test and not
    // while the suite is being registered.
    std::function<std::shared_ptr<const Mesh>()> make;
    double volume;
    double tolerance;  // tessellated curves are a little smaller than the ideal solid
    // Full extents, compared with bounds().size(), not half extents.
    Vec3 size;
};

class ClosedMesh : public ::testing::TestWithParam<SolidCase> {};

}  // namespace

TEST_P(ClosedMesh, WindsOutwardsWithTheExpectedVolumeAndSize) {
    const SolidCase& c = GetParam();
    auto mesh = c.make();
    ASSERT_NE(mesh, nullptr);
    ExpectWindingMatchesNormals(*mesh);
    // The tolerance is relative: the sphere's 0.03 allows about 0.016 around 0.524. An inside-out
    // solid fails here, as its volume is negative.
    EXPECT_NEAR(SignedVolume(*mesh), c.volume, c.volume * c.tolerance);
    const Vec3 size = mesh->bounds().size();
    EXPECT_NEAR(size.x, c.size.x, 1e-4f);
    EXPECT_NEAR(size.y, c.size.y, 1e-4f);
    EXPECT_NEAR(size.z, c.size.z, 1e-4f);
}

// The ideal volumes follow from unit-diameter shapes: pi/6 for the sphere and pi/4 for a cylinder
// of height 1. A capsule's length includes its caps, so radius 0.25 and length 3 leave a straight
// part of 2.5 plus one whole sphere. The lambda at the end turns each row's name into the test's
// suffix.
INSTANTIATE_TEST_SUITE_P(
    Primitives, ClosedMesh,
    ::testing::Values(
        SolidCase{"Box", [] { return Mesh::Box(); }, 1.0, 1e-5, {1, 1, 1}},
        SolidCase{"Sphere", [] { return Mesh::Sphere(); }, engine::kPi / 6, 0.03, {1, 1, 1}},
        SolidCase{"CylinderX", [] { return Mesh::Cylinder(Axis::X); }, engine::kPi / 4, 0.01, {1, 1, 1}},
        SolidCase{"CylinderY", [] { return Mesh::Cylinder(Axis::Y); }, engine::kPi / 4, 0.01, {1, 1, 1}},
        SolidCase{"CylinderZ", [] { return Mesh::Cylinder(Axis::Z); }, engine::kPi / 4, 0.01, {1, 1, 1}},
        SolidCase{"CapsuleZ", [] { return Mesh::Capsule(0.5f, 2, Axis::Z); }, engine::kPi * 0.25 + engine::kPi / 6,
                  0.02, {1, 1, 2}},
        SolidCase{"CapsuleX", [] { return Mesh::Capsule(0.25f, 3, Axis::X); },
                  engine::kPi * 0.0625 * 2.5 + 4.0 / 3 * engine::kPi * 0.015625, 0.02, {3, 0.5f, 0.5f}},
        SolidCase{"Ramp", [] { return Mesh::Ramp(); }, 0.5, 1e-5, {1, 1, 1}},
        // An L-shaped (concave) outline: the triangulation must not cover the notch.
        SolidCase{"Extruded", [] {
                      // The L covers 3 * 1 + 1 * 2 = 5 and is 2 deep, hence 10. Filling the notch
                      // up to the convex hull would add 2 to the area and give 14.
                      return Mesh::ExtrudedPolygon("L", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}, -1, 1);
                  },
                  10.0, 1e-5, {3, 3, 2}},
        // A ground line with a dip and a collinear run, closed down to y = -2, 4 deep.
        SolidCase{"Ground", [] {
                      // Heights above y = -2 give 8 for x from 0 to 4, 1.5 on each side of the dip
                      // and 2 * 2.5 for the last stretch: 16 in all, times the depth of 4 makes
                      // 64.
                      return Mesh::Ground("ground", {{0, 0}, {2, 0}, {4, 0}, {5, -1}, {6, 0}, {8, 1}}, -2, 4);
                  },
                  4.0 * (2 * 4 + 1.5 + 1.5 + 2 * 2.5), 1e-5, {8, 3, 4}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(MeshPrimitives, AreBuiltOnceAndShared) {
    // Shared pointers compare by address, so equality means one and the same mesh, not merely
    // equal contents.
    EXPECT_EQ(Mesh::Box(), Mesh::Box());
    EXPECT_EQ(Mesh::Cylinder(Axis::X), Mesh::Cylinder(Axis::X));
    EXPECT_NE(Mesh::Cylinder(Axis::X), Mesh::Cylinder(Axis::Z));
    EXPECT_EQ(Mesh::Capsule(0.3f, 1.5f, Axis::Y), Mesh::Capsule(0.3f, 1.5f, Axis::Y));
    // The length is part of what tells two capsules apart, not just radius and axis.
    EXPECT_NE(Mesh::Capsule(0.3f, 1.5f, Axis::Y), Mesh::Capsule(0.3f, 2.0f, Axis::Y));
    EXPECT_NE(Mesh::Box()->id(), Mesh::Sphere()->id());
}

TEST(MeshPrimitives, RoundOnesComeInCoarserLevelsOfTheSameShape) {
    for (const auto& fine : {Mesh::Sphere(), Mesh::Cylinder(Axis::X), Mesh::Capsule(0.3f, 1.5f, Axis::Z)}) {
        SCOPED_TRACE(fine->name());
        int levels = 1;
        // `levels` is the number of `m` in the chain, starting at 1 for the finest, so it ends as
        // the total number of levels.
        for (auto m = fine; m->lowDetail(); m = m->lowDetail(), ++levels) {
            const Mesh& low = *m->lowDetail();
            ExpectWindingMatchesNormals(low);
            // Within the fine one's bounds, short of them only where no corner falls on an axis.
            const Vec3 a = low.bounds().size(), b = fine->bounds().size();
            // Each coarser level is held against the finest one, not against its predecessor, so
            // shrinkage cannot add up unnoticed along the chain.
            for (auto [x, y] : {std::pair{a.x, b.x}, std::pair{a.y, b.y}, std::pair{a.z, b.z}}) {
                EXPECT_LE(x, y + 1e-4f);
                EXPECT_GE(x, 0.95f * y);
            }
            EXPECT_LT(low.triangleCount(), m->triangleCount());
            // Each coarser level takes over at a smaller size; the third at 96 pixels.
            if (low.lowDetail()) {
                EXPECT_GT(m->lowDetailBelow(), low.lowDetailBelow());
            }
            // In this round `m` is the second level, so its threshold is where the third takes
            // over.
            if (levels == 2) {
                EXPECT_FLOAT_EQ(m->lowDetailBelow(), 96);
            }
        }
        EXPECT_EQ(levels, 4);
    }
}

TEST(MeshPrimitives, KnowWhetherEveryFaceIsFlat) {
    for (const auto& m : {Mesh::Box(), Mesh::Ramp(), Mesh::Plane(), Mesh::Quad(),
                          Mesh::Ground("ground", {{0, 0}, {2, 1}, {4, 0}}, -2, 4)})
        EXPECT_TRUE(m->flatFaces()) << m->name();
    for (const auto& fine : {Mesh::Sphere(), Mesh::Cylinder(Axis::Y), Mesh::Capsule(0.3f, 1.5f, Axis::Z)})
        for (auto m = fine; m; m = m->lowDetail()) EXPECT_FALSE(m->flatFaces()) << m->name() << " " << m->triangleCount();
    // One corner's normal turned a little is enough.
    std::vector<Mesh::Vertex> vertices = Mesh::Quad()->vertices();
    // Normalised again so that only the direction changes, by about 0.06 degrees, and the length
    // stays 1.
    vertices[0].normal = (vertices[0].normal + Vec3{1e-3f, 0, 0}).Normalized();
    EXPECT_FALSE(Mesh("bent", vertices, Mesh::Quad()->indices()).flatFaces());
}

TEST(MeshPrimitives, OpenSurfacesFaceTheirDocumentedSide) {
    for (auto [mesh, normal] : {std::pair{Mesh::Plane(), Vec3{0, 1, 0}}, std::pair{Mesh::Quad(), Vec3{0, 0, -1}}}) {
        SCOPED_TRACE(mesh->name());
        ExpectWindingMatchesNormals(*mesh);
        for (const auto& v : mesh->vertices()) EXPECT_EQ(v.normal, normal);
    }
    // The ramp rises towards +x.
    auto ramp = Mesh::Ramp();
    // Starts below the ramp's lowest point of -0.5, so a side on which no vertex is found fails
    // the checks below.
    float highestAtLeft = -1, highestAtRight = -1;
    for (const auto& v : ramp->vertices()) {
        if (v.position.x < -0.49f) highestAtLeft = std::max(highestAtLeft, v.position.y);
        if (v.position.x > 0.49f) highestAtRight = std::max(highestAtRight, v.position.y);
    }
    EXPECT_NEAR(highestAtLeft, -0.5f, 1e-6f);
    EXPECT_NEAR(highestAtRight, 0.5f, 1e-6f);
}

TEST(MeshBuilders, RejectBadInputWithAReason) {
    std::string error;
    EXPECT_EQ(Mesh::FromTriangles("t", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3}, &error), nullptr);
    // `error` is shared by all the cases, so each one looks for its own wording.
    EXPECT_NE(error.find("index 3 is out of range"), std::string::npos) << error;
    EXPECT_EQ(Mesh::FromTriangles("t", {{0, 0, 0}}, {0, 0}, &error), nullptr);
    EXPECT_NE(error.find("multiple of 3"), std::string::npos) << error;
    // A bow tie crosses itself.
    EXPECT_EQ(Mesh::ExtrudedPolygon("bow", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0, 1, &error), nullptr);
    // The first and third edges meet at (1, 1). The two lobes also cancel to a signed area of
    // zero, yet the reason given has to be the crossing.
    EXPECT_NE(error.find("crosses itself"), std::string::npos) << error;
    EXPECT_EQ(Mesh::ExtrudedPolygon("line", {{0, 0}, {1, 1}, {2, 2}}, 0, 1, &error), nullptr);
    EXPECT_NE(error.find("enclosing an area"), std::string::npos) << error;
    EXPECT_EQ(Mesh::Ground("g", {{0, 0}}, -1, 1, &error), nullptr);
    EXPECT_NE(error.find("two surface points"), std::string::npos) << error;
}

TEST(MeshBuilders, FromTrianglesKeepsTheGivenWinding) {
    // A tetrahedron wound outwards.
    auto mesh = Mesh::FromTriangles("tet", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                    {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
    ASSERT_NE(mesh, nullptr);
    ExpectWindingMatchesNormals(*mesh);
    // Three of the faces touch the origin and add nothing to the sum; the slanted one adds 1,
    // which SignedVolume divides by 6.
    EXPECT_NEAR(SignedVolume(*mesh), 1.0 / 6, 1e-6);
}

TEST(MeshBuilders, TriangulationCoversTheAreaOfEitherWinding) {
    const std::vector<Vec2> star = {{0, 3}, {1, 1}, {3, 1}, {1.5f, -0.5f}, {2, -3}, {0, -1.5f},
                                    {-2, -3}, {-1.5f, -0.5f}, {-3, 1}, {-1, 1}};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "clockwise" : "counter-clockwise");
        std::vector<Vec2> poly = star;
        if (reversed) std::reverse(poly.begin(), poly.end());
        auto tris = render::TriangulatePolygon(poly);
        // A simple polygon of n corners splits into n - 2 triangles: ten corners give 8 triangles
        // and 24 indices.
        ASSERT_EQ(tris.size(), (poly.size() - 2) * 3);
        double area = 0;
        for (std::size_t i = 0; i < tris.size(); i += 3) {
            double a = render::PolygonArea({poly[tris[i]], poly[tris[i + 1]], poly[tris[i + 2]]});
            EXPECT_GT(a, 0);  // counter-clockwise, never folded over
            area += a;
        }
        // The outline's signed area is negative for one of the two orders, while the triangles'
        // sum is positive for both. With no triangle folded over, an equal total means nothing was
        // left out or covered twice.
        EXPECT_NEAR(area, std::fabs(render::PolygonArea(poly)), 1e-4);
    }
}
