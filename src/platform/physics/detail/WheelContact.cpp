#include "platform/physics/detail/WheelContact.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>

namespace physics::detail {

namespace {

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

// Where a wheel meets one triangle, in the mesh's frame.
struct Touch {
    btVector3 onMesh, onAxis;
    btVector3 normal;      // from the mesh towards the wheel
    btScalar separation;   // of the surfaces; negative where they overlap
    bool edge = false;     // onMesh lies on the triangle's boundary
    std::array<btVector3, 3> tri;
    int part = 0, index = 0;
};

// The wheel's contact with the front of triangle t, if it comes within reach. Triangles are one
// sided: a wheel behind one belongs to the faces it is in front of.
bool TouchTriangle(const Wheel& w, const btVector3* t, btScalar reach, Touch& out) {
    btVector3 n = (t[1] - t[0]).cross(t[2] - t[0]);
    const btScalar area = n.length();
    if (area < 1e-12f) return false;
    n /= area;
    const btScalar h0 = n.dot(w.p0 - t[0]), h1 = n.dot(w.p1 - t[0]);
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
    out.separation = distance - w.radius;
    return out.separation <= reach;
}

class Gather final : public btTriangleCallback {
public:
    Gather(const Wheel& wheel, btScalar reach, std::vector<Touch>& touches) : m_wheel(wheel), m_reach(reach), m_touches(touches) {}
    void processTriangle(btVector3* t, int part, int index) override {
        Touch touch;
        if (!TouchTriangle(m_wheel, t, m_reach, touch)) return;
        touch.tri = {t[0], t[1], t[2]};
        touch.part = part;
        touch.index = index;
        m_touches.push_back(touch);
    }

private:
    const Wheel& m_wheel;
    btScalar m_reach;
    std::vector<Touch>& m_touches;
};

bool OnTriangle(const btVector3& p, const std::array<btVector3, 3>& t) {
    return (ClosestOnTriangle(p, t[0], t[1], t[2]).point - p).length2() < 1e-10f;
}

// Leaves one touch for each surface the wheel meets. A touch on a triangle's edge or corner that a
// neighbour shares is the neighbour's to give when the neighbour is nearer (the edge is internal
// to a face it lies across, or a valley's floor is nearer); where both are as near (a crest, or
// two halves of one flat face), the first answers. Touches of one plane at one depth become one.
void KeepNearestFeatures(std::vector<Touch>& touches) {
    constexpr btScalar kSame = 1e-5f;
    std::vector<bool> drop(touches.size(), false);
    for (std::size_t i = 0; i < touches.size(); ++i) {
        if (!touches[i].edge) continue;
        for (std::size_t j = 0; j < touches.size() && !drop[i]; ++j) {
            if (j == i || !OnTriangle(touches[i].onMesh, touches[j].tri)) continue;
            const btScalar di = touches[i].separation, dj = touches[j].separation;
            if (dj < di - kSame || (dj <= di + kSame && j < i && !drop[j])) drop[i] = true;
        }
    }
    std::vector<Touch> kept;
    for (std::size_t i = 0; i < touches.size(); ++i) {
        if (drop[i]) continue;
        auto same = std::find_if(kept.begin(), kept.end(), [&](const Touch& k) {
            return k.normal.dot(touches[i].normal) > 1 - 1e-6f && std::fabs(k.separation - touches[i].separation) < kSame;
        });
        if (same == kept.end()) {
            kept.push_back(touches[i]);
        } else {
            same->onMesh = (same->onMesh + touches[i].onMesh) * 0.5f;
            same->onAxis = (same->onAxis + touches[i].onAxis) * 0.5f;
        }
    }
    // A manifold holds four points: the deepest.
    std::stable_sort(kept.begin(), kept.end(), [](const Touch& a, const Touch& b) { return a.separation < b.separation; });
    if (kept.size() > 4) kept.resize(4);
    touches.swap(kept);
}

class WheelMeshAlgorithm final : public btCollisionAlgorithm {
public:
    WheelMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                       const btCollisionObjectWrapper* body1, bool swapped)
        : btCollisionAlgorithm(ci), m_swapped(swapped) {
        const btCollisionObjectWrapper* wheel = swapped ? body1 : body0;
        const btCollisionObjectWrapper* mesh = swapped ? body0 : body1;
        m_manifold = m_dispatcher->getNewManifold(wheel->getCollisionObject(), mesh->getCollisionObject());
    }

    ~WheelMeshAlgorithm() override {
        DropFallback();
        if (m_manifold) m_dispatcher->releaseManifold(m_manifold);
    }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* resultOut) override {
        const btCollisionObjectWrapper* wheelWrap = m_swapped ? body1 : body0;
        const btCollisionObjectWrapper* meshWrap = m_swapped ? body0 : body1;
        Wheel wheel;
        if (!AsWheel(*wheelWrap, wheel) || !meshWrap->getCollisionShape()->isConcave()) {
            // Not a wheel (now): Bullet's contact for any convex shape.
            m_dispatcher->clearManifold(m_manifold);
            if (!m_fallback) {
                btCollisionAlgorithmConstructionInfo ci;
                ci.m_dispatcher1 = m_dispatcher;
                void* mem = m_dispatcher->allocateCollisionAlgorithm(sizeof(btConvexConcaveCollisionAlgorithm));
                m_fallback = new (mem) btConvexConcaveCollisionAlgorithm(ci, body0, body1, m_swapped);
            }
            m_fallback->processCollision(body0, body1, info, resultOut);
            return;
        }
        DropFallback();
        const btTransform& meshPose = meshWrap->getWorldTransform();
        const Wheel local{meshPose.invXform(wheel.p0), meshPose.invXform(wheel.p1), wheel.radius};
        const btScalar reach = std::max(m_manifold->getContactBreakingThreshold(), resultOut->m_closestPointDistanceThreshold);
        const btScalar grow = wheel.radius + reach;
        btVector3 lo = local.p0, hi = local.p0;
        lo.setMin(local.p1);
        hi.setMax(local.p1);
        lo -= btVector3(grow, grow, grow);
        hi += btVector3(grow, grow, grow);
        m_touches.clear();
        Gather gather(local, reach, m_touches);
        static_cast<const btConcaveShape*>(meshWrap->getCollisionShape())->processAllTriangles(&gather, lo, hi);
        KeepNearestFeatures(m_touches);

        resultOut->setPersistentManifold(m_manifold);
        m_manifold->setBodies(wheelWrap->getCollisionObject(), meshWrap->getCollisionObject());
        const bool meshFirst = resultOut->getBody0Internal() == meshWrap->getCollisionObject();
        m_points.clear();
        for (const Touch& t : m_touches) {
            if (meshFirst)
                resultOut->setShapeIdentifiersA(t.part, t.index);
            else
                resultOut->setShapeIdentifiersB(t.part, t.index);
            const btVector3 onMesh = meshPose * t.onMesh;
            m_points.push_back(onMesh);
            // The manifold's first body is the wheel: the normal points from the mesh towards it.
            resultOut->addContactPoint(meshPose.getBasis() * t.normal, onMesh, t.separation);
        }
        // Points of earlier sub-steps that no touch renewed are gone: a contact lives one sub-step.
        for (int i = m_manifold->getNumContacts() - 1; i >= 0; --i) {
            const btVector3& p = m_manifold->getContactPoint(i).m_positionWorldOnB;
            if (std::none_of(m_points.begin(), m_points.end(), [&](const btVector3& q) { return (p - q).length2() < 1e-12f; }))
                m_manifold->removeContactPoint(i);
        }
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override {
        return 1;  // the world clamps fast bodies itself
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (m_manifold) manifolds.push_back(m_manifold);
        if (m_fallback) m_fallback->getAllContactManifolds(manifolds);
    }

private:
    void DropFallback() {
        if (!m_fallback) return;
        m_fallback->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(m_fallback);
        m_fallback = nullptr;
    }

    bool m_swapped;
    btPersistentManifold* m_manifold = nullptr;
    btCollisionAlgorithm* m_fallback = nullptr;
    std::vector<Touch> m_touches;
    std::vector<btVector3> m_points;
};

// The dispatcher's pool holds blocks the size of Bullet's largest algorithm.
static_assert(sizeof(WheelMeshAlgorithm) <= sizeof(btConvexConcaveCollisionAlgorithm));

struct WheelMeshCreate final : btCollisionAlgorithmCreateFunc {
    explicit WheelMeshCreate(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(WheelMeshAlgorithm));
        return new (mem) WheelMeshAlgorithm(ci, body0, body1, m_swapped);
    }
};

}  // namespace

void RegisterWheelContact(btCollisionDispatcher& dispatcher) {
    // Stateless, so every world shares them.
    static WheelMeshCreate wheelFirst(false), meshFirst(true);
    for (int round : {CAPSULE_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE}) {
        dispatcher.registerCollisionCreateFunc(round, TRIANGLE_MESH_SHAPE_PROXYTYPE, &wheelFirst);
        dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, round, &meshFirst);
    }
}

}  // namespace physics::detail
