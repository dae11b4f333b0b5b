// The contacts of MeshContact.h, in sections:
//   Round shapes as segments      Wheel, AsWheel, AsRound
//   Closest points                of a point and a triangle, of two segments, of an axis and a triangle
//   Wheels and round triggers     TouchTriangle, ReachesTriangle, KeepNearestFeatures
//   Kept triangles                NearTriangles
//   Convex shapes on meshes       ConvexMeshAlgorithm (Bullet's per triangle), OwnOrOther (shared
//                                 bookkeeping), RoundMeshAlgorithm
//   Boxes on meshes               BoxTriangle, BoxMeshAlgorithm
//   Round shapes and boxes        ClosestOnSegmentAndBox, RoundOnBox, RoundBoxAlgorithm
//   Compounds of one shape        OneChildMeshAlgorithm
//   Registration
#include "platform/physics/detail/MeshContact.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>

namespace physics::detail {

namespace {

// ---- Round shapes as segments ----------------------------------------------------------------------

// A wheel's axis as a segment, and its radius.
struct Wheel {
    btVector3 p0, p1;
    btScalar radius = 0;
};

// The wheel an object is, if it is one (see the header).
bool AsWheel(const btCollisionObjectWrapper& w, Wheel& out) {
    const btCollisionObject* obj = w.getCollisionObject();
    const btRigidBody* body = btRigidBody::upcast(obj);
    if (!body || !obj->hasContactResponse()) return false;
    const btCollisionShape* shape = w.getCollisionShape();
    int axis = 0;
    btScalar half = 0;
    if (shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto* capsule = static_cast<const btCapsuleShape*>(shape);
        axis = capsule->getUpAxis();
        half = capsule->getHalfHeight();
        out.radius = capsule->getRadius();
    } else if (shape->getShapeType() == CYLINDER_SHAPE_PROXYTYPE) {
        const auto* cylinder = static_cast<const btCylinderShape*>(shape);
        axis = cylinder->getUpAxis();
        half = cylinder->getHalfExtentsWithMargin()[axis];
        out.radius = cylinder->getRadius();
    } else {
        return false;
    }
    const btTransform& t = w.getWorldTransform();
    const btVector3 dir = t.getBasis().getColumn(axis);
    const int k = dir.absolute().maxAxis();
    const btVector3& spin = body->getAngularFactor();
    if (std::fabs(dir[k]) < 0.9999f || spin[(k + 1) % 3] != 0 || spin[(k + 2) % 3] != 0) return false;
    out.p0 = t.getOrigin() - dir * half;
    out.p1 = t.getOrigin() + dir * half;
    return true;
}

// A sphere or a capsule as its axis (a sphere's is a point) and radius, if the object is one.
bool AsRound(const btCollisionObjectWrapper& w, Wheel& out) {
    const btCollisionShape* shape = w.getCollisionShape();
    const btTransform& t = w.getWorldTransform();
    if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        out.p0 = out.p1 = t.getOrigin();
        out.radius = static_cast<const btSphereShape*>(shape)->getRadius();
        return true;
    }
    if (shape->getShapeType() != CAPSULE_SHAPE_PROXYTYPE) return false;
    const auto* capsule = static_cast<const btCapsuleShape*>(shape);
    const btVector3 half = t.getBasis().getColumn(capsule->getUpAxis()) * capsule->getHalfHeight();
    out.p0 = t.getOrigin() - half;
    out.p1 = t.getOrigin() + half;
    out.radius = capsule->getRadius();
    return true;
}

// The round trigger an object is, if it is one: a sphere or a capsule that only reports overlaps.
bool AsRoundTrigger(const btCollisionObjectWrapper& w, Wheel& out) {
    return !w.getCollisionObject()->hasContactResponse() && AsRound(w, out);
}

// ---- Closest points --------------------------------------------------------------------------------

struct Foot {
    btVector3 point;
    bool edge = false;  // on the triangle's boundary
};

// The point of triangle abc closest to p, found by the region of the triangle's plane p lies over.
Foot ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return {a, true};
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return {b, true};
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return {a + ab * (d1 / (d1 - d3)), true};
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return {c, true};
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return {a + ac * (d2 / (d2 - d6)), true};
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return {b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))), true};
    const btScalar inv = 1 / (va + vb + vc);
    return {a + ab * (vb * inv) + ac * (vc * inv), false};
}

// The closest points of segments p0p1 and q0q1.
void ClosestOnSegments(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1, btVector3& onP,
                       btVector3& onQ) {
    constexpr btScalar kTiny = 1e-12f;
    const btVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
    btScalar s = 0, t = 0;
    if (a <= kTiny) {
        t = e <= kTiny ? 0 : btClamped(f / e, btScalar(0), btScalar(1));
    } else {
        const btScalar c = d1.dot(r);
        if (e <= kTiny) {
            s = btClamped(-c / a, btScalar(0), btScalar(1));
        } else {
            const btScalar b = d1.dot(d2), denom = a * e - b * b;
            s = denom > kTiny ? btClamped((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = btClamped(-c / a, btScalar(0), btScalar(1));
            } else if (t > 1) {
                t = 1;
                s = btClamped((b - c) / a, btScalar(0), btScalar(1));
            }
        }
    }
    onP = p0 + d1 * s;
    onQ = q0 + d2 * t;
}

// ---- Wheels and round triggers ---------------------------------------------------------------------

// Where a wheel meets one triangle, in the mesh's frame.
struct Touch {
    btVector3 onMesh, onAxis;
    btVector3 normal;      // from the mesh towards the wheel
    btScalar separation;   // of the surfaces; negative where they overlap
    bool edge = false;     // onMesh lies on the triangle's boundary
    bool dropped = false;  // another touch answers for it
    std::array<btVector3, 3> tri;
    int part = 0, index = 0;
};

// The unit normal n of triangle t and the heights h0, h1 of the axis's ends over its plane; false
// for a sliver of no area.
bool OverPlane(const Wheel& w, const btVector3* t, btVector3& n, btScalar& h0, btScalar& h1) {
    n = (t[1] - t[0]).cross(t[2] - t[0]);
    const btScalar area = n.length();
    if (area < 1e-12f) return false;
    n /= area;
    h0 = n.dot(w.p0 - t[0]);
    h1 = n.dot(w.p1 - t[0]);
    return true;
}

// The closest points of the wheel's axis and triangle t (see OverPlane; the axis not through the
// face) as out's onAxis, onMesh and edge, and the normal from the one to the other (the face's
// where they meet); returns their distance.
btScalar ClosestToAxis(const Wheel& w, const btVector3* t, const btVector3& n, btScalar h0, btScalar h1, Touch& out) {
    const Foot f0 = ClosestOnTriangle(w.p0, t[0], t[1], t[2]);
    const Foot f1 = ClosestOnTriangle(w.p1, t[0], t[1], t[2]);
    const btScalar d0 = (w.p0 - f0.point).length2(), d1 = (w.p1 - f1.point).length2();
    btScalar best;
    if (!f0.edge && !f1.edge && std::fabs(h0 - h1) < 1e-5f) {
        // The axis lies along the face: its middle stands for the whole line of contact.
        out.onAxis = (w.p0 + w.p1) * 0.5f;
        out.onMesh = (f0.point + f1.point) * 0.5f;
        out.edge = false;
        best = (out.onAxis - out.onMesh).length2();
    } else {
        const bool first = d0 <= d1;
        out.onAxis = first ? w.p0 : w.p1;
        out.onMesh = first ? f0.point : f1.point;
        out.edge = first ? f0.edge : f1.edge;
        best = first ? d0 : d1;
    }
    for (int i = 0; i < 3; ++i) {
        btVector3 onAxis, onEdge;
        ClosestOnSegments(w.p0, w.p1, t[i], t[(i + 1) % 3], onAxis, onEdge);
        const btScalar d = (onAxis - onEdge).length2();
        if (d < best - 1e-7f) {
            best = d;
            out.onAxis = onAxis;
            out.onMesh = onEdge;
            out.edge = true;
        }
    }
    const btScalar distance = std::sqrt(best);
    out.normal = distance > 1e-6f ? (out.onAxis - out.onMesh) / distance : n;
    return distance;
}

// The wheel's contact with the front of triangle t, if it comes within reach. Triangles are one
// sided: a wheel behind one belongs to the faces it is in front of.
bool TouchTriangle(const Wheel& w, const btVector3* t, btScalar reach, Touch& out) {
    btVector3 n;
    btScalar h0, h1;
    if (!OverPlane(w, t, n, h0, h1)) return false;
    if (h0 < 0 && h1 < 0) return false;
    if (std::min(h0, h1) - w.radius > reach) return false;
    if (h0 < 0 || h1 < 0) {
        // The axis passes through the face's plane: where it passes through the face, push the
        // deeper end out along the face normal.
        const btVector3 x = w.p0 + (w.p1 - w.p0) * (h0 / (h0 - h1));
        if (!ClosestOnTriangle(x, t[0], t[1], t[2]).edge) {
            const btScalar h = std::min(h0, h1);
            out.onAxis = h0 < h1 ? w.p0 : w.p1;
            out.onMesh = out.onAxis - n * h;
            out.normal = n;
            out.separation = h - w.radius;
            out.edge = false;
            return true;
        }
    }
    out.separation = ClosestToAxis(w, t, n, h0, h1, out) - w.radius;
    return out.separation <= reach;
}

// Whether a round trigger reaches triangle t, from either side, within `skin` of its surface; out
// holds where.
bool ReachesTriangle(const Wheel& w, const btVector3* t, btScalar skin, Touch& out) {
    btVector3 n;
    btScalar h0, h1;
    if (!OverPlane(w, t, n, h0, h1)) return false;
    const btScalar reach = w.radius + skin;
    if (std::min(h0, h1) > reach || std::max(h0, h1) < -reach) return false;
    if ((h0 < 0) != (h1 < 0)) {
        // The axis passes through the face's plane, and through the face unless beside it.
        const btVector3 x = w.p0 + (w.p1 - w.p0) * (h0 / (h0 - h1));
        if (!ClosestOnTriangle(x, t[0], t[1], t[2]).edge) {
            out.onAxis = out.onMesh = x;
            out.normal = n;
            out.separation = -reach;  // no closer pair: the surfaces cross
            return true;
        }
    }
    out.separation = ClosestToAxis(w, t, n, h0, h1, out) - reach;
    return out.separation <= 0;
}

// ---- Kept triangles --------------------------------------------------------------------------------

// A mesh's triangle with the box its leaf in the mesh's tree has.
struct Triangle {
    std::array<btVector3, 3> v;
    unsigned short lo[3], hi[3];
    int part = 0, index = 0;
};

// The triangles of a mesh around a box, gathered by one walk of the mesh's tree for a box a metre
// larger all round and kept until a box leaves it. The mesh reports the triangles whose leaf box
// overlaps the query, in the tree's order whatever the box: the kept ones that pass the same test
// for a smaller box are the very triangles a walk for it reports, in the same order.
class NearTriangles final : btTriangleCallback {
public:
    // The triangles a walk of the mesh for lo..hi (in the mesh's frame) reports, in its order.
    template <class Visit>
    void ForEach(const btConcaveShape& mesh, const btVector3& lo, const btVector3& hi, Visit&& visit) {
        // A MeshCollider's triangle mesh, with a quantised tree as it builds them.
        auto& bvhMesh = const_cast<btBvhTriangleMeshShape&>(static_cast<const btBvhTriangleMeshShape&>(mesh));
        m_tree = bvhMesh.getOptimizedBvh();
        if (!m_tree || !m_tree->isQuantized()) {
            // Nothing to keep: walk the tree for this box.
            struct Each final : btTriangleCallback {
                Visit& visit;
                explicit Each(Visit& v) : visit(v) {}
                void processTriangle(btVector3* v, int part, int index) override {
                    Triangle t{{v[0], v[1], v[2]}, {}, {}, part, index};
                    visit(t);
                }
            } each(visit);
            m_shape = nullptr;
            mesh.processAllTriangles(&each, lo, hi);
            return;
        }
        if (&mesh != m_shape || !Inside(lo, m_lo) || !Inside(m_hi, hi)) {
            constexpr btScalar kSlack = 1;
            m_shape = &mesh;
            m_lo = lo - btVector3(kSlack, kSlack, kSlack);
            m_hi = hi + btVector3(kSlack, kSlack, kSlack);
            m_triangles.clear();
            mesh.processAllTriangles(this, m_lo, m_hi);
        }
        unsigned short qlo[3], qhi[3];
        m_tree->quantizeWithClamp(qlo, lo, 0);
        m_tree->quantizeWithClamp(qhi, hi, 1);
        for (Triangle& t : m_triangles)
            if (testQuantizedAabbAgainstQuantizedAabb(qlo, qhi, t.lo, t.hi)) visit(t);
    }

private:
    static bool Inside(const btVector3& a, const btVector3& b) { return a.x() >= b.x() && a.y() >= b.y() && a.z() >= b.z(); }

    void processTriangle(btVector3* v, int part, int index) override {
        Triangle t{{v[0], v[1], v[2]}, {}, {}, part, index};
        // The leaf box as the tree was built: the triangle's bounds, at least 2 mm thick.
        btVector3 lo = v[0], hi = v[0];
        for (int k = 1; k < 3; ++k) {
            lo.setMin(v[k]);
            hi.setMax(v[k]);
        }
        for (int a = 0; a < 3; ++a) {
            if (hi[a] - lo[a] < btScalar(0.002)) {
                hi[a] += btScalar(0.001);
                lo[a] -= btScalar(0.001);
            }
        }
        m_tree->quantizeWithClamp(t.lo, lo, 0);
        m_tree->quantizeWithClamp(t.hi, hi, 1);
        m_triangles.push_back(t);
    }

    const btConcaveShape* m_shape = nullptr;
    btOptimizedBvh* m_tree = nullptr;
    btVector3 m_lo{0, 0, 0}, m_hi{0, 0, 0};
    std::vector<Triangle> m_triangles;
};

bool OnTriangle(const btVector3& p, const std::array<btVector3, 3>& t) {
    return (ClosestOnTriangle(p, t[0], t[1], t[2]).point - p).length2() < 1e-10f;
}

// Sorts the first n touches by separation, in place, keeping the order of equals.
void DeepestFirst(std::vector<Touch>& touches, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t k = i; k > 0 && touches[k].separation < touches[k - 1].separation; --k) std::swap(touches[k], touches[k - 1]);
}

// Leaves one touch for each surface the wheel meets. A touch on a triangle's edge or corner that a
// neighbour shares is the neighbour's to give when the neighbour is nearer (the edge is internal
// to a face it lies across, or a valley's floor is nearer); where both are as near (a crest, or
// two halves of one flat face), the first answers. Touches of one plane at one depth become one.
void KeepNearestFeatures(std::vector<Touch>& touches) {
    constexpr btScalar kSame = 1e-5f;
    const std::size_t n = touches.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!touches[i].edge) continue;
        for (std::size_t j = 0; j < n && !touches[i].dropped; ++j) {
            if (j == i || !OnTriangle(touches[i].onMesh, touches[j].tri)) continue;
            const btScalar di = touches[i].separation, dj = touches[j].separation;
            if (dj < di - kSame || (dj <= di + kSame && j < i && !touches[j].dropped)) touches[i].dropped = true;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (touches[i].dropped) continue;
        Touch* same = nullptr;
        for (std::size_t k = 0; k < kept && !same; ++k)
            if (touches[k].normal.dot(touches[i].normal) > 1 - 1e-6f && std::fabs(touches[k].separation - touches[i].separation) < kSame)
                same = &touches[k];
        if (!same) {
            touches[kept++] = touches[i];
        } else {
            same->onMesh = (same->onMesh + touches[i].onMesh) * 0.5f;
            same->onAxis = (same->onAxis + touches[i].onAxis) * 0.5f;
        }
    }
    // A manifold holds four points: the deepest.
    DeepestFirst(touches, kept);
    touches.resize(std::min<std::size_t>(kept, 4));
}

// ---- Convex shapes on meshes -----------------------------------------------------------------------

// Bullet's contact of a convex shape with a mesh (the two shapes' closest points, triangle by
// triangle), with the triangles kept between sub-steps.
class ConvexMeshAlgorithm final : public btCollisionAlgorithm {
public:
    ConvexMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, bool swapped)
        : btCollisionAlgorithm(ci), m_swapped(swapped), m_perTriangle(ci.m_dispatcher1, body0, body1, swapped) {}

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* resultOut) override {
        const btCollisionObjectWrapper* convex = m_swapped ? body1 : body0;
        const btCollisionObjectWrapper* mesh = m_swapped ? body0 : body1;
        if (!mesh->getCollisionShape()->isConcave() || !convex->getCollisionShape()->isConvex()) return;
        const auto& concave = *static_cast<const btConcaveShape*>(mesh->getCollisionShape());
        resultOut->setPersistentManifold(m_perTriangle.m_manifoldPtr);
        m_perTriangle.setTimeStepAndCounters(concave.getMargin(), info, convex, mesh, resultOut);
        m_perTriangle.m_manifoldPtr->setBodies(convex->getCollisionObject(), mesh->getCollisionObject());
        m_near.ForEach(concave, m_perTriangle.getAabbMin(), m_perTriangle.getAabbMax(),
                       [&](Triangle& t) { m_perTriangle.processTriangle(t.v.data(), t.part, t.index); });
        resultOut->refreshContactPoints();
        m_perTriangle.clearWrapperData();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override {
        return 1;  // the world clamps fast bodies itself
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (m_perTriangle.m_manifoldPtr) manifolds.push_back(m_perTriangle.m_manifoldPtr);
    }

private:
    bool m_swapped;
    btConvexTriangleCallback m_perTriangle;
    NearTriangles m_near;
};

// Working lists of one call, shared by every pair (the narrow phase runs on one thread).
thread_local std::vector<Touch> t_touches;
thread_local std::vector<btVector3> t_points;

// Contacts of our own for the pairs we know, in one manifold, and another algorithm's for the rest.
class OwnOrOther : public btCollisionAlgorithm {
public:
    OwnOrOther(const btCollisionAlgorithmConstructionInfo& ci, bool swapped) : btCollisionAlgorithm(ci), m_swapped(swapped) {}

    ~OwnOrOther() override {
        DropOther();
        if (m_manifold) m_dispatcher->releaseManifold(m_manifold);
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override {
        return 1;  // the world clamps fast bodies itself
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (m_manifold) manifolds.push_back(m_manifold);
        if (m_other) m_other->getAllContactManifolds(manifolds);
    }

protected:
    // Hands this call to the other algorithm (made by `make` when first needed); ours are dropped.
    template <class Make>
    void HandOn(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1, const btDispatcherInfo& info,
                btManifoldResult* resultOut, Make&& make) {
        if (m_manifold) m_dispatcher->clearManifold(m_manifold);
        if (!m_other) {
            btCollisionAlgorithmConstructionInfo ci;
            ci.m_dispatcher1 = m_dispatcher;
            m_other = make(ci);
        }
        m_other->processCollision(body0, body1, info, resultOut);
    }

    // The manifold of our own contacts, the own shape its first body (made once).
    void MakeManifold(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1) {
        if (m_manifold) return;
        const btCollisionObjectWrapper* own = m_swapped ? body1 : body0;
        const btCollisionObjectWrapper* other = m_swapped ? body0 : body1;
        m_manifold = m_dispatcher->getNewManifold(own->getCollisionObject(), other->getCollisionObject());
    }

    // Puts `touches` (points on the other shape, in the frame `pose` puts in the world) into the
    // manifold, the own shape its first body; points of earlier sub-steps that no touch renewed are
    // gone, so a contact lives one sub-step, while a renewed one keeps its impulse for the solver's
    // warm start.
    void Renew(btManifoldResult* resultOut, const btCollisionObjectWrapper* own, const btCollisionObjectWrapper* other,
               const btTransform& pose, const std::vector<Touch>& touches) {
        if (touches.empty()) {
            if (m_manifold->getNumContacts() > 0) m_dispatcher->clearManifold(m_manifold);
            return;
        }
        resultOut->setPersistentManifold(m_manifold);
        m_manifold->setBodies(own->getCollisionObject(), other->getCollisionObject());
        const bool otherFirst = resultOut->getBody0Internal() == other->getCollisionObject();
        t_points.clear();
        for (const Touch& t : touches) {
            if (otherFirst)
                resultOut->setShapeIdentifiersA(t.part, t.index);
            else
                resultOut->setShapeIdentifiersB(t.part, t.index);
            const btVector3 onOther = pose * t.onMesh;
            t_points.push_back(onOther);
            // The normal points from the other shape towards the own one.
            resultOut->addContactPoint(pose.getBasis() * t.normal, onOther, t.separation);
        }
        for (int i = m_manifold->getNumContacts() - 1; i >= 0; --i) {
            const btVector3& p = m_manifold->getContactPoint(i).m_positionWorldOnB;
            if (std::none_of(t_points.begin(), t_points.end(), [&](const btVector3& q) { return (p - q).length2() < 1e-12f; }))
                m_manifold->removeContactPoint(i);
        }
    }

    void DropOther() {
        if (!m_other) return;
        m_other->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(m_other);
        m_other = nullptr;
    }

    bool m_swapped;
    btPersistentManifold* m_manifold = nullptr;
    btCollisionAlgorithm* m_other = nullptr;
};

class RoundMeshAlgorithm final : public OwnOrOther {
public:
    RoundMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                       const btCollisionObjectWrapper* body1, bool swapped)
        : OwnOrOther(ci, swapped) {
        MakeManifold(body0, body1);
    }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* resultOut) override {
        const btCollisionObjectWrapper* wheelWrap = m_swapped ? body1 : body0;
        const btCollisionObjectWrapper* meshWrap = m_swapped ? body0 : body1;
        Wheel wheel;
        const bool isWheel = AsWheel(*wheelWrap, wheel);
        if ((!isWheel && !AsRoundTrigger(*wheelWrap, wheel)) || !meshWrap->getCollisionShape()->isConcave()) {
            // Neither (now): the contact of any convex shape.
            HandOn(body0, body1, info, resultOut, [&](const btCollisionAlgorithmConstructionInfo& ci) {
                void* mem = m_dispatcher->allocateCollisionAlgorithm(sizeof(ConvexMeshAlgorithm));
                return new (mem) ConvexMeshAlgorithm(ci, body0, body1, m_swapped);
            });
            return;
        }
        DropOther();
        const btTransform& meshPose = meshWrap->getWorldTransform();
        const Wheel local{meshPose.invXform(wheel.p0), meshPose.invXform(wheel.p1), wheel.radius};
        const auto& concave = *static_cast<const btConcaveShape*>(meshWrap->getCollisionShape());
        // A trigger touches within the mesh's margin, as a solid shape's contact counts it.
        const btScalar reach = isWheel ? std::max(m_manifold->getContactBreakingThreshold(), resultOut->m_closestPointDistanceThreshold)
                                       : concave.getMargin();
        const btScalar grow = wheel.radius + reach;
        btVector3 lo = local.p0, hi = local.p0;
        lo.setMin(local.p1);
        hi.setMax(local.p1);
        lo -= btVector3(grow, grow, grow);
        hi += btVector3(grow, grow, grow);
        t_touches.clear();
        m_near.ForEach(concave, lo, hi, [&](const Triangle& tri) {
            Touch touch;
            if (isWheel ? !TouchTriangle(local, tri.v.data(), reach, touch)
                        : !t_touches.empty() || !ReachesTriangle(local, tri.v.data(), reach, touch))
                return;
            touch.tri = tri.v;
            touch.part = tri.part;
            touch.index = tri.index;
            t_touches.push_back(touch);
        });
        // A trigger's events need only whether it overlaps: the first touch it finds.
        if (isWheel) KeepNearestFeatures(t_touches);
        Renew(resultOut, wheelWrap, meshWrap, meshPose, t_touches);
    }

private:
    NearTriangles m_near;
};

// ---- Boxes on meshes -------------------------------------------------------------------------------

// A box's contacts with one triangle, in the box's frame: the box (half extents h about the origin)
// and the triangle are both rounded, by `rounding` together, and the meeting is found by the axis
// that parts their cores most (or overlaps them least): the triangle's face, a face of the box, or
// an edge of each. The contacts are the corners of what meets there: a face of the box clipped to
// the triangle's face, or the triangle clipped to the box's face, each point within `reach`; for
// two edges, their closest points. Triangles are one sided, as for wheels. `realEdge` says which of
// the triangle's edges (0-1, 1-2, 2-0) are its own: an edge flat with or folded into its
// neighbour's face leaves the meeting to that face.
class BoxTriangle {
public:
    BoxTriangle(const btVector3& h, btScalar rounding, btScalar reach) : m_h(h), m_rounding(rounding), m_reach(reach) {}

    void Touches(const std::array<btVector3, 3>& t, const bool realEdge[3], btScalar meshMargin, std::vector<Touch>& out) const {
        btVector3 n = (t[1] - t[0]).cross(t[2] - t[0]);
        const btScalar area = n.length();
        if (area < 1e-12f) return;
        n /= area;
        const btScalar front = -n.dot(t[0]);  // the box's centre over the face's plane
        if (front <= 0) return;
        const btScalar limit = m_rounding + m_reach;
        // The face: a tie with a face of the box or an edge pair goes to it, as resting contacts want.
        btScalar best = front - Radius(n);
        if (best > limit) return;
        int kind = 0, index = 0;
        btVector3 axis = n;
        for (int i = 0; i < 3; ++i) {
            btVector3 e(0, 0, 0);
            e[i] = 1;
            btScalar sep;
            const btVector3 dir = Oriented(e, t, sep);
            if (sep > limit) return;
            if (sep > best + kBias) {
                best = sep;
                axis = dir;
                kind = 1;
                index = i;
            }
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                btVector3 e(0, 0, 0);
                e[i] = 1;
                btVector3 c = e.cross(t[(j + 1) % 3] - t[j]);
                const btScalar len = c.length();
                if (len < 1e-6f) continue;
                btScalar sep;
                const btVector3 dir = Oriented(c / len, t, sep);
                if (sep > limit) return;
                if (sep > best + 2 * kBias) {
                    best = sep;
                    axis = dir;
                    kind = 2;
                    index = i * 3 + j;
                }
            }
        }
        if (kind == 0) {
            // The box's face that looks most against the triangle's, clipped to the triangle.
            const int i = n.absolute().maxAxis();
            btVector3 poly[kMaxPoly];
            int count = BoxFace(i, n[i] > 0 ? -1 : 1, poly);
            for (int e = 0; e < 3 && count > 0; ++e) {
                const btVector3 inward = n.cross(t[(e + 1) % 3] - t[e]);
                count = Clip(poly, count, inward, inward.dot(t[e]));
            }
            for (int k = 0; k < count; ++k) {
                const btScalar height = n.dot(poly[k] - t[0]);
                Add(poly[k] - n * (height - meshMargin), n, height - m_rounding, out);
            }
        } else if (kind == 1) {
            // The triangle clipped to the box's face that looks at it.
            btVector3 poly[kMaxPoly] = {t[0], t[1], t[2]};
            int count = 3;
            for (int k = 1; k < 3 && count > 0; ++k) {
                const int j = (index + k) % 3;
                btVector3 e(0, 0, 0);
                e[j] = 1;
                count = Clip(poly, count, -e, -m_h[j]);
                if (count > 0) count = Clip(poly, count, e, -m_h[j]);
            }
            for (int k = 0; k < count; ++k)
                Add(poly[k] + axis * meshMargin, axis, -m_h[index] - axis.dot(poly[k]) - m_rounding, out);
        } else {
            const int i = index / 3, j = index % 3;
            if (!realEdge[j]) return;
            // The box's edge along axis i that lies furthest against the axis of parting.
            btVector3 p0, p1;
            for (int k = 0; k < 3; ++k) p0[k] = k == i ? -m_h[k] : (axis[k] > 0 ? -m_h[k] : m_h[k]);
            p1 = p0;
            p1[i] = m_h[i];
            btVector3 onBox, onEdge;
            ClosestOnSegments(p0, p1, t[j], t[(j + 1) % 3], onBox, onEdge);
            Add(onEdge + axis * meshMargin, axis, best - m_rounding, out);
        }
    }

private:
    static constexpr int kMaxPoly = 8;
    static constexpr btScalar kBias = 1e-3f;

    btScalar Radius(const btVector3& a) const { return m_h.dot(a.absolute()); }

    // Axis a turned to point from the triangle to the box, and how far their cores part along it.
    btVector3 Oriented(const btVector3& a, const std::array<btVector3, 3>& t, btScalar& sep) const {
        const btScalar p0 = a.dot(t[0]), p1 = a.dot(t[1]), p2 = a.dot(t[2]);
        const btScalar lo = std::min({p0, p1, p2}), hi = std::max({p0, p1, p2}), r = Radius(a);
        const btScalar above = -r - hi, below = lo - r;
        sep = std::max(above, below);
        return above >= below ? a : -a;
    }

    // The corners of the box's face on side `side` of axis i, in order round it.
    int BoxFace(int i, btScalar side, btVector3* poly) const {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        for (int c = 0; c < 4; ++c) {
            poly[c][i] = side * m_h[i];
            poly[c][j] = (c == 1 || c == 2 ? 1 : -1) * m_h[j];
            poly[c][k] = (c >= 2 ? 1 : -1) * m_h[k];
        }
        return 4;
    }

    // Keeps the part of the polygon where m.p >= d.
    static int Clip(btVector3* poly, int count, const btVector3& m, btScalar d) {
        btVector3 kept[kMaxPoly];
        int n = 0;
        for (int k = 0; k < count; ++k) {
            const btVector3& a = poly[k];
            const btVector3& b = poly[(k + 1) % count];
            const btScalar da = m.dot(a) - d, db = m.dot(b) - d;
            if (da >= 0 && n < kMaxPoly) kept[n++] = a;
            if ((da >= 0) != (db >= 0) && n < kMaxPoly) kept[n++] = a + (b - a) * (da / (da - db));
        }
        std::copy(kept, kept + n, poly);
        return n;
    }

    void Add(const btVector3& onMesh, const btVector3& normal, btScalar separation, std::vector<Touch>& out) const {
        if (separation > m_reach) return;
        Touch touch;
        touch.onMesh = onMesh;
        touch.normal = normal;
        touch.separation = separation;
        out.push_back(touch);
    }

    btVector3 m_h;
    btScalar m_rounding, m_reach;
};

// Which edges of a mesh's triangle are its own (see BoxTriangle): from the mesh's neighbour
// information, all of them where it has none. A fold under kFlatEdge radians counts as flat.
constexpr btScalar kFlatEdge = 0.01f;
void RealEdges(const btBvhTriangleMeshShape& mesh, int part, int index, bool out[3]) {
    out[0] = out[1] = out[2] = true;
    const btTriangleInfoMap* map = mesh.getTriangleInfoMap();
    if (!map) return;
    const btTriangleInfo* info = map->find(btHashInt((part << (31 - MAX_NUM_PARTS_IN_BITS)) | index));
    if (!info) return;
    // An edge without a neighbour keeps its angle of a full turn; one over a crest is convex.
    const btScalar angles[3] = {info->m_edgeV0V1Angle, info->m_edgeV1V2Angle, info->m_edgeV2V0Angle};
    const int convex[3] = {TRI_INFO_V0V1_CONVEX, TRI_INFO_V1V2_CONVEX, TRI_INFO_V2V0_CONVEX};
    for (int e = 0; e < 3; ++e)
        out[e] = angles[e] == SIMD_2_PI || ((info->m_flags & convex[e]) && std::fabs(angles[e]) > kFlatEdge);
}

// Keeps one of each touch that neighbouring triangles both give (a point on the edge they share).
void DropRepeats(std::vector<Touch>& touches) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < touches.size(); ++i) {
        bool repeat = false;
        for (std::size_t k = 0; k < kept && !repeat; ++k)
            repeat = (touches[k].onMesh - touches[i].onMesh).length2() < 1e-8f && touches[k].normal.dot(touches[i].normal) > 1 - 1e-4f;
        if (!repeat) touches[kept++] = touches[i];
    }
    touches.resize(kept);
    // The deepest first, so that a full manifold keeps them.
    DeepestFirst(touches, kept);
}

// A solid box's contacts with a mesh in closed form (see BoxTriangle), made afresh in every
// sub-step; a trigger box gets Bullet's contact.
class BoxMeshAlgorithm final : public OwnOrOther {
public:
    BoxMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                     const btCollisionObjectWrapper* body1, bool swapped)
        : OwnOrOther(ci, swapped) {
        MakeManifold(body0, body1);
    }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* resultOut) override {
        const btCollisionObjectWrapper* boxWrap = m_swapped ? body1 : body0;
        const btCollisionObjectWrapper* meshWrap = m_swapped ? body0 : body1;
        if (boxWrap->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE || !boxWrap->getCollisionObject()->hasContactResponse() ||
            meshWrap->getCollisionShape()->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) {
            HandOn(body0, body1, info, resultOut, [&](const btCollisionAlgorithmConstructionInfo& ci) {
                void* mem = m_dispatcher->allocateCollisionAlgorithm(sizeof(ConvexMeshAlgorithm));
                return new (mem) ConvexMeshAlgorithm(ci, body0, body1, m_swapped);
            });
            return;
        }
        DropOther();
        const auto& box = *static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
        const auto& mesh = *static_cast<const btBvhTriangleMeshShape*>(meshWrap->getCollisionShape());
        const btTransform& boxPose = boxWrap->getWorldTransform();
        // Most meshes (a level's grounds) stand at the origin unturned.
        const btTransform& meshPose = meshWrap->getWorldTransform();
        const bool atOrigin = meshPose.getOrigin().isZero() && meshPose.getBasis() == btMatrix3x3::getIdentity();
        const btTransform inMesh = atOrigin ? boxPose : meshPose.inverseTimes(boxPose);
        btTransform fromMesh;
        bool fromMeshMade = false;  // only where a triangle is near
        // Points as far apart as Bullet's contacts keep, the triangles rounded by the mesh's margin.
        const btScalar reach = std::max(m_manifold->getContactBreakingThreshold(), resultOut->m_closestPointDistanceThreshold);
        const BoxTriangle meet(box.getHalfExtentsWithoutMargin(), box.getMargin() + mesh.getMargin(), reach);
        const btMatrix3x3 spread = inMesh.getBasis().absolute();
        const btScalar grow = mesh.getMargin() + reach;
        const btVector3 half = spread * box.getHalfExtentsWithMargin() + btVector3(grow, grow, grow);
        t_touches.clear();
        m_near.ForEach(mesh, inMesh.getOrigin() - half, inMesh.getOrigin() + half, [&](const Triangle& tri) {
            if (!fromMeshMade) {
                fromMesh = inMesh.inverse();
                fromMeshMade = true;
            }
            const std::array<btVector3, 3> local = {fromMesh * tri.v[0], fromMesh * tri.v[1], fromMesh * tri.v[2]};
            bool real[3];
            RealEdges(mesh, tri.part, tri.index, real);
            const std::size_t first = t_touches.size();
            meet.Touches(local, real, mesh.getMargin(), t_touches);
            for (std::size_t k = first; k < t_touches.size(); ++k) {
                t_touches[k].part = tri.part;
                t_touches[k].index = tri.index;
            }
        });
        DropRepeats(t_touches);
        Renew(resultOut, boxWrap, meshWrap, boxPose, t_touches);
    }

private:
    NearTriangles m_near;
};

// ---- Round shapes and boxes ------------------------------------------------------------------------

// The closest points of segment p0p1 and the box of half extents h about the origin: onSegment,
// and onBox, the box's point nearest it; returns their squared distance, 0 where the segment enters
// the box. The squared distance along the segment is a convex quadratic between the points where
// the segment crosses the planes of the box's faces: the least of each piece's minimum is the answer.
btScalar ClosestOnSegmentAndBox(const btVector3& p0, const btVector3& p1, const btVector3& h, btVector3& onSegment, btVector3& onBox) {
    const btVector3 d = p1 - p0;
    btScalar cuts[8] = {0, 1};  // where the segment crosses the faces' planes, with its ends
    int n = 2;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-9f) continue;
        for (const btScalar side : {-h[i], h[i]}) {
            const btScalar t = (side - p0[i]) / d[i];
            if (t > 0 && t < 1) {
                int k = n++;
                for (; cuts[k - 1] > t; --k) cuts[k] = cuts[k - 1];  // kept in order; cuts[0] is 0
                cuts[k] = t;
            }
        }
    }
    btScalar best = BT_LARGE_FLOAT;
    onSegment = p0;
    onBox = p0;
    for (int k = 0; k + 1 < n; ++k) {
        const btScalar a = cuts[k], b = cuts[k + 1];
        // The faces the piece lies beyond, from its middle; the rest of the box's axes add nothing.
        const btVector3 mid = p0 + d * ((a + b) * 0.5f);
        btScalar dd = 0, dp = 0;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(mid[i]) <= h[i]) continue;
            const btScalar face = mid[i] > 0 ? h[i] : -h[i];
            dd += d[i] * d[i];
            dp += d[i] * (p0[i] - face);
        }
        const btScalar t = dd > 1e-12f ? btClamped(-dp / dd, a, b) : a;
        const btVector3 p = p0 + d * t;
        const btVector3 q(btClamped(p.x(), -h.x(), h.x()), btClamped(p.y(), -h.y(), h.y()), btClamped(p.z(), -h.z(), h.z()));
        const btScalar dist = (p - q).length2();
        if (dist < best) {
            best = dist;
            onSegment = p;
            onBox = q;
        }
    }
    return best;
}

// A solid sphere or capsule's contacts with a box (half extents h about the origin, its edges
// rounded by `skin`), in the box's frame: the closest points of its axis and the box, and the
// other end of the axis where it rests along the same face. A wheel gets one point, the middle of
// its line of contact where it lies along a face, as on meshes. False where the axis enters the
// box, which this does not resolve.
bool RoundOnBox(const Wheel& w, bool wheel, const btVector3& h, btScalar skin, btScalar reach, std::vector<Touch>& out) {
    Touch main;
    const btScalar dist = std::sqrt(ClosestOnSegmentAndBox(w.p0, w.p1, h, main.onAxis, main.onMesh));
    if (dist < 1e-5f) return false;
    const btScalar rounding = w.radius + skin;
    main.separation = dist - rounding;
    if (main.separation > reach) return true;
    main.normal = (main.onAxis - main.onMesh) / dist;
    // The ends of the axis where they lie over the same face as near (a line of contact).
    Touch ends[2];
    int along = 0;
    for (const btVector3* e : {&w.p0, &w.p1}) {
        Touch& t = ends[along];
        t.onAxis = *e;
        t.onMesh = btVector3(btClamped(e->x(), -h.x(), h.x()), btClamped(e->y(), -h.y(), h.y()), btClamped(e->z(), -h.z(), h.z()));
        const btScalar d = (t.onAxis - t.onMesh).length();
        if (d < 1e-5f) continue;
        t.normal = (t.onAxis - t.onMesh) / d;
        t.separation = d - rounding;
        if (t.separation <= reach && t.normal.dot(main.normal) > 1 - 1e-4f) ++along;
    }
    const bool lying = along == 2 && (ends[0].onAxis - ends[1].onAxis).length2() > 1e-6f;
    if (lying && wheel && std::fabs(ends[0].separation - ends[1].separation) < 1e-5f) {
        main.onAxis = (ends[0].onAxis + ends[1].onAxis) * 0.5f;
        main.onMesh = (ends[0].onMesh + ends[1].onMesh) * 0.5f;
        main.separation = (ends[0].separation + ends[1].separation) * 0.5f;
        main.normal = ends[0].normal;
    }
    // The contact lies on the box's rounded surface.
    auto put = [&](Touch t) {
        t.onMesh += t.normal * skin;
        out.push_back(t);
    };
    if (lying && !wheel) {
        put(ends[0]);
        put(ends[1]);
    } else {
        put(main);
    }
    return true;
}

// Spheres and capsules against boxes in closed form: a round trigger's overlap (it comes within
// its radius of the box, whose edges its margin rounds, as Bullet's boxes are), and a solid one's
// contacts (RoundOnBox), renewed every sub-step; where the axis enters the box, Bullet's contact
// of convex shapes.
class RoundBoxAlgorithm final : public OwnOrOther {
public:
    RoundBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper*,
                      const btCollisionObjectWrapper*, bool swapped)
        : OwnOrOther(ci, swapped) {}

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* resultOut) override {
        const btCollisionObjectWrapper* roundWrap = m_swapped ? body1 : body0;
        const btCollisionObjectWrapper* boxWrap = m_swapped ? body0 : body1;
        Wheel round;
        const bool isRound = AsRound(*roundWrap, round) && boxWrap->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
        const bool overlapOnly =
            !roundWrap->getCollisionObject()->hasContactResponse() || !boxWrap->getCollisionObject()->hasContactResponse();
        const btTransform& boxPose = boxWrap->getWorldTransform();
        const Wheel local = isRound ? Wheel{boxPose.invXform(round.p0), boxPose.invXform(round.p1), round.radius} : Wheel{};
        const auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
        if (isRound && !overlapOnly) {
            MakeManifold(body0, body1);
            t_touches.clear();
            Wheel asWheel;
            const btScalar reach = std::max(m_manifold->getContactBreakingThreshold(), resultOut->m_closestPointDistanceThreshold);
            if (RoundOnBox(local, AsWheel(*roundWrap, asWheel), box->getHalfExtentsWithoutMargin(), box->getMargin(), reach, t_touches)) {
                DropOther();
                Renew(resultOut, roundWrap, boxWrap, boxPose, t_touches);
                return;
            }
        }
        if (!isRound || !overlapOnly) {
            HandOn(body0, body1, info, resultOut, [&](btCollisionAlgorithmConstructionInfo& ci) {
                static btGjkEpaPenetrationDepthSolver depth;
                static btConvexConvexAlgorithm::CreateFunc solid(&depth);
                return solid.CreateCollisionAlgorithm(ci, body0, body1);
            });
            return;
        }
        DropOther();
        MakeManifold(body0, body1);
        m_dispatcher->clearManifold(m_manifold);
        resultOut->setPersistentManifold(m_manifold);
        m_manifold->setBodies(roundWrap->getCollisionObject(), boxWrap->getCollisionObject());
        btVector3 onAxis, onBox;
        const btScalar reach = round.radius + box->getMargin();
        const btScalar dist2 = ClosestOnSegmentAndBox(local.p0, local.p1, box->getHalfExtentsWithoutMargin(), onAxis, onBox);
        if (dist2 <= reach * reach) {
            const btScalar dist = std::sqrt(dist2);
            const btVector3 normal = dist > 1e-6f ? (onAxis - onBox) / dist : btVector3(0, 1, 0);
            resultOut->addContactPoint(boxPose.getBasis() * normal, boxPose * onBox, dist - reach);
        }
    }
};

// ---- Compounds of one shape ------------------------------------------------------------------------

// A body whose one collider lies off its centre of mass has a compound of that one shape. Against a
// mesh it gets the shape's own contact, as the compound's contact would give it, without the
// compound's tree and second pass over its children; a compound of more shapes gets Bullet's.
class OneChildMeshAlgorithm final : public OwnOrOther {
public:
    OneChildMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper*,
                          const btCollisionObjectWrapper*, bool swapped)
        : OwnOrOther(ci, swapped) {}

    ~OneChildMeshAlgorithm() override { DropChild(); }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* resultOut) override {
        const btCollisionObjectWrapper* compoundWrap = m_swapped ? body1 : body0;
        const btCollisionObjectWrapper* other = m_swapped ? body0 : body1;
        const auto* compound = static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
        if (compound->getNumChildShapes() != 1 || resultOut->m_closestPointDistanceThreshold > 0) {
            DropChild();
            HandOn(body0, body1, info, resultOut, [&](btCollisionAlgorithmConstructionInfo& ci) {
                static btCompoundCollisionAlgorithm::CreateFunc compoundFirst;
                static btCompoundCollisionAlgorithm::SwappedCreateFunc compoundSecond;
                return m_swapped ? compoundSecond.CreateCollisionAlgorithm(ci, body0, body1)
                                 : compoundFirst.CreateCollisionAlgorithm(ci, body0, body1);
            });
            return;
        }
        DropOther();
        const btCollisionShape* child = compound->getChildShape(0);
        if (child != m_childShape) DropChild();
        // The filter of children's pairs, as the compound asks it.
        if (gCompoundChildShapePairCallback && !gCompoundChildShapePairCallback(other->getCollisionShape(), child)) {
            DropChild();
            return;
        }
        const btTransform pose = compoundWrap->getWorldTransform() * compound->getChildTransform(0);
        // Only while the boxes overlap, as the compound's contact keeps its child's.
        btVector3 lo0, hi0, lo1, hi1;
        child->getAabb(pose, lo0, hi0);
        other->getCollisionShape()->getAabb(other->getWorldTransform(), lo1, hi1);
        if (!TestAabbAgainstAabb2(lo0, hi0, lo1, hi1)) {
            DropChild();
            return;
        }
        const btCollisionObjectWrapper childWrap(compoundWrap, child, compoundWrap->getCollisionObject(), pose, -1, 0);
        if (!m_child) {
            m_child = m_dispatcher->findAlgorithm(&childWrap, other, nullptr, BT_CONTACT_POINT_ALGORITHMS);
            m_childShape = child;
        }
        const bool compoundFirst = resultOut->getBody0Internal() == compoundWrap->getCollisionObject();
        const btCollisionObjectWrapper* kept = compoundFirst ? resultOut->getBody0Wrap() : resultOut->getBody1Wrap();
        if (compoundFirst) {
            resultOut->setBody0Wrap(&childWrap);
            resultOut->setShapeIdentifiersA(-1, 0);
        } else {
            resultOut->setBody1Wrap(&childWrap);
            resultOut->setShapeIdentifiersB(-1, 0);
        }
        m_child->processCollision(&childWrap, other, info, resultOut);
        if (compoundFirst)
            resultOut->setBody0Wrap(kept);
        else
            resultOut->setBody1Wrap(kept);
        // The compound's contact refreshes its children's points at the end.
        m_manifolds.resize(0);
        m_child->getAllContactManifolds(m_manifolds);
        for (int m = 0; m < m_manifolds.size(); ++m) {
            if (m_manifolds[m]->getNumContacts() == 0) continue;
            resultOut->setPersistentManifold(m_manifolds[m]);
            resultOut->refreshContactPoints();
            resultOut->setPersistentManifold(nullptr);
        }
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        OwnOrOther::getAllContactManifolds(manifolds);
        if (m_child) m_child->getAllContactManifolds(manifolds);
    }

private:
    void DropChild() {
        if (!m_child) return;
        m_child->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(m_child);
        m_child = nullptr;
        m_childShape = nullptr;
    }

    btCollisionAlgorithm* m_child = nullptr;
    const btCollisionShape* m_childShape = nullptr;
    btManifoldArray m_manifolds;
};

// ---- Registration ----------------------------------------------------------------------------------

template <class Algorithm>
struct Create final : btCollisionAlgorithmCreateFunc {
    explicit Create(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Algorithm));
        return new (mem) Algorithm(ci, body0, body1, m_swapped);
    }
};

}  // namespace

std::size_t MeshContactSize() {
    return std::max({sizeof(ConvexMeshAlgorithm), sizeof(RoundMeshAlgorithm), sizeof(BoxMeshAlgorithm), sizeof(RoundBoxAlgorithm),
                     sizeof(OneChildMeshAlgorithm)});
}

void RegisterMeshContacts(btCollisionDispatcher& dispatcher) {
    // Stateless, so every world shares them.
    static Create<ConvexMeshAlgorithm> convexFirst(false), meshFirst(true);
    static Create<RoundMeshAlgorithm> wheelFirst(false), meshBeforeWheel(true);
    static Create<BoxMeshAlgorithm> boxBeforeMesh(false), meshBeforeBox(true);
    for (int type = 0; type < CONCAVE_SHAPES_START_HERE; ++type) {
        const bool round = type == CAPSULE_SHAPE_PROXYTYPE || type == CYLINDER_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE;
        btCollisionAlgorithmCreateFunc* first = &convexFirst;
        btCollisionAlgorithmCreateFunc* second = &meshFirst;
        if (round) {
            first = &wheelFirst;
            second = &meshBeforeWheel;
        } else if (type == BOX_SHAPE_PROXYTYPE) {
            first = &boxBeforeMesh;
            second = &meshBeforeBox;
        }
        dispatcher.registerCollisionCreateFunc(type, TRIANGLE_MESH_SHAPE_PROXYTYPE, first);
        dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, type, second);
    }
    static Create<OneChildMeshAlgorithm> compoundFirst(false), meshBeforeCompound(true);
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE, &compoundFirst);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &meshBeforeCompound);
    static Create<RoundBoxAlgorithm> roundFirst(false), boxFirst(true);
    for (const int type : {CAPSULE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE}) {
        dispatcher.registerCollisionCreateFunc(type, BOX_SHAPE_PROXYTYPE, &roundFirst);
        dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, type, &boxFirst);
    }
}

}  // namespace physics::detail
