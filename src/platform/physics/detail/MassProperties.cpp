/*
 * Works out volume, centroid and inertia for shapes, then combines them into one body's mass
 * properties. HullMassProperties integrates a convex hull as tetrahedra and stores inertia per
 * kilogram about the shape's centroid. ComputeMassProperties relies on that form: it scales each
 * inertia by the child's share of the mass, turns it into the body's frame and moves it to the
 * common centre before diagonalising the sum.
 */
#include "platform/physics/detail/MassProperties.h"

#include <algorithm>
#include <cmath>

namespace physics::detail {

// A half extent of 0.1 gives 0.02; from 0.2 up the margin stays at 0.04, and below 0.005 it stays
// at 0.001.
float ConvexMargin(float minHalfExtent) { return std::clamp(0.2f * minHalfExtent, 0.001f, 0.04f); }

btMatrix3x3 DiagonalInertia(float ixx, float iyy, float izz) {
    return btMatrix3x3(ixx, 0, 0, 0, iyy, 0, 0, 0, izz);
}

namespace {

btMatrix3x3 Outer(const btVector3& a, const btVector3& b) {
    return btMatrix3x3(a.x() * b.x(), a.x() * b.y(), a.x() * b.z(),   //
                       a.y() * b.x(), a.y() * b.y(), a.y() * b.z(),   //
                       a.z() * b.x(), a.z() * b.y(), a.z() * b.z());
}

btMatrix3x3 Scaled(const btMatrix3x3& m, btScalar s) {
    return btMatrix3x3(m[0][0] * s, m[0][1] * s, m[0][2] * s, m[1][0] * s, m[1][1] * s, m[1][2] * s, m[2][0] * s,
                       m[2][1] * s, m[2][2] * s);
}

btMatrix3x3 Sum(const btMatrix3x3& a, const btMatrix3x3& b) {
    return btMatrix3x3(a[0][0] + b[0][0], a[0][1] + b[0][1], a[0][2] + b[0][2], a[1][0] + b[1][0], a[1][1] + b[1][1],
                       a[1][2] + b[1][2], a[2][0] + b[2][0], a[2][1] + b[2][1], a[2][2] + b[2][2]);
}

// Inertia of a point mass at offset d (parallel axis term): m (|d|² E − d dᵀ).
btMatrix3x3 ParallelAxis(const btVector3& d, btScalar m) {
    // For d = (2, 0, 0) and m = 3 the outer product gives -12 at xx; adding 12 down the diagonal
    // leaves 0, 12, 12.
    btMatrix3x3 r = Scaled(Outer(d, d), -m);
    const btScalar d2 = d.length2() * m;
    r[0][0] += d2;
    r[1][1] += d2;
    r[2][2] += d2;
    return r;
}

}  // namespace

bool HullMassProperties(const std::vector<btVector3>& points, ShapeBuild& out, std::vector<btVector3>& hullPoints) {
    hullPoints.clear();
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (const btVector3& p : points) {
        lo.setMin(p);
        hi.setMax(p);
    }
    // Captures lo and hi by reference, so it must run after the bounds loop. It overwrites every
    // result, including hull points already gathered.
    auto boxFallback = [&]() {
        // With no points the bounds are still inverted (lo huge, hi its negative), so they
        // collapse to the origin.
        if (points.empty()) {
            lo.setZero();
            hi.setZero();
        }
        btVector3 half = (hi - lo) * 0.5f;
        // Flat or single-point input still gets 5 mm each way, which keeps the volume above zero.
        half.setMax(btVector3(0.005f, 0.005f, 0.005f));
        out.volume = 8 * half.x() * half.y() * half.z();
        out.centroid = (lo + hi) * 0.5f;
        // Squares of the full widths, hence the factor 4 on the squared half extents.
        const float x2 = 4 * half.x() * half.x(), y2 = 4 * half.y() * half.y(), z2 = 4 * half.z() * half.z();
        out.inertia = DiagonalInertia((y2 + z2) / 12, (x2 + z2) / 12, (x2 + y2) / 12);
        out.minHalfExtent = std::min({half.x(), half.y(), half.z()});
        hullPoints = points;
    };
    if (points.size() < 4) {
        boxFallback();
        return false;
    }

    btConvexHullComputer hull;
    hull.compute(&points[0].x(), static_cast<int>(sizeof(btVector3)), static_cast<int>(points.size()), 0, 0);
    if (hull.vertices.size() < 4 || hull.faces.size() < 4) {
        boxFallback();
        return false;
    }
    for (int i = 0; i < hull.vertices.size(); ++i) hullPoints.push_back(hull.vertices[i]);

    // Signed tetrahedra from a reference vertex to every face triangle.
    const btVector3 ref = hull.vertices[0];
    // Integrals over the hull, measured from ref: volume, first moment and second moment.
    btScalar volume = 0;
    btVector3 first(0, 0, 0);
    btMatrix3x3 second(0, 0, 0, 0, 0, 0, 0, 0, 0);
    std::vector<int> face;
    for (int f = 0; f < hull.faces.size(); ++f) {
        face.clear();
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* e = start;
        do {
            face.push_back(e->getSourceVertex());
            e = e->getNextEdgeOfFace();
        } while (e != start && face.size() < 1024);
        // A fan from the face's first corner: four corners give two triangles.
        for (std::size_t k = 1; k + 1 < face.size(); ++k) {
            const btVector3 a = hull.vertices[face[0]] - ref;
            const btVector3 b = hull.vertices[face[k]] - ref;
            const btVector3 c = hull.vertices[face[k + 1]] - ref;
            const btScalar v = a.dot(b.cross(c)) / 6;
            const btVector3 s = a + b + c;
            volume += v;
            // The tetrahedron's fourth corner is ref itself, the zero vector here, so its centroid
            // is s / 4.
            first += s * (v / 4);
            second = Sum(second, Scaled(Sum(Sum(Outer(a, a), Outer(b, b)), Sum(Outer(c, c), Outer(s, s))), v / 20));
        }
    }
    if (volume < 0) {  // faces wound the other way round: every term flips together
        volume = -volume;
        first = -first;
        second = Scaled(second, -1);
    }
    if (volume < 1e-9f) {
        boxFallback();
        return false;
    }
    const btVector3 g = first / volume;
    // Moves the second moment from ref to the centroid g by taking off volume times g gᵀ.
    const btMatrix3x3 central = Sum(second, Scaled(Outer(g, g), -volume));
    const btScalar trace = central[0][0] + central[1][1] + central[2][2];
    // Inertia is the trace times the identity, less the second moment.
    btMatrix3x3 inertia = Scaled(central, -1);
    inertia[0][0] += trace;
    inertia[1][1] += trace;
    inertia[2][2] += trace;
    out.volume = volume;
    out.centroid = ref + g;
    // Dividing by the volume leaves inertia per kilogram, as ComputeMassProperties expects.
    out.inertia = Scaled(inertia, 1 / volume);
    const btVector3 half = (hi - lo) * 0.5f;
    out.minHalfExtent = std::max(0.001f, std::min({half.x(), half.y(), half.z()}));
    return true;
}

MassResult ComputeMassProperties(const std::vector<MassChild>& children, float mass, const btVector3* comOverride) {
    MassResult r;
    if (children.empty()) {
        if (comOverride) r.centerOfMass = *comOverride;
        return r;
    }
    btScalar totalVolume = 0;
    for (const MassChild& c : children) totalVolume += std::max(0.0f, c.shape->volume);
    std::vector<btScalar> masses;
    masses.reserve(children.size());
    // By volume, 10 kg over volumes 1 and 3 splits into 2.5 and 7.5; when the volumes add up to
    // almost nothing, the children share equally.
    for (const MassChild& c : children)
        masses.push_back(totalVolume > 1e-12f ? mass * std::max(0.0f, c.shape->volume) / totalVolume
                                              : mass / static_cast<btScalar>(children.size()));

    btVector3 com(0, 0, 0);
    for (std::size_t i = 0; i < children.size(); ++i) com += (children[i].frame * children[i].shape->centroid) * masses[i];
    // The mass must not be zero once there are children.
    com /= mass;
    // Replaced before the tensor is summed, so the offsets d below are taken from the override.
    if (comOverride) com = *comOverride;

    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const btMatrix3x3& rot = children[i].frame.getBasis();
        const btMatrix3x3 local = rot * Scaled(children[i].shape->inertia, masses[i]) * rot.transpose();
        const btVector3 d = children[i].frame * children[i].shape->centroid - com;
        tensor = Sum(tensor, Sum(local, ParallelAxis(d, masses[i])));
    }
    btMatrix3x3 axes = btMatrix3x3::getIdentity();
    tensor.diagonalize(axes, btScalar(1e-6), 32);
    // Rounding or thin shapes can leave a moment at or below zero; the floor keeps each one
    // positive, so it can be inverted.
    const btScalar floor = std::max(btScalar(1e-9), mass * btScalar(1e-9));
    r.principalMoments = btVector3(std::max(tensor[0][0], floor), std::max(tensor[1][1], floor), std::max(tensor[2][2], floor));
    axes.getRotation(r.principalRotation);
    r.principalRotation.normalize();
    r.centerOfMass = com;
    return r;
}

}  // namespace physics::detail
