// Who collides with whom: the broadphase pair filter (never static with static, layers, ignored pairs), the near
// callback run for every overlapping pair in every sub-step (layers, ignored pairs, kinematic and
// joint rules; cached contacts of a refused pair are dropped), the per-child callbacks of compound
// bodies, and the contact-added callback (material combination, smooth internal mesh edges).

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/physics/detail/WorldImpl.h"

namespace physics::detail {

namespace {

const ObjectRef* RefOf(const btCollisionObject* obj) {
    return obj ? static_cast<const ObjectRef*>(obj->getUserPointer()) : nullptr;
}

// The body an object moves with or reports: a body itself, or the body a trigger belongs to.
Rigidbody* BodyOf(const ObjectRef& r) {
    switch (r.kind) {
        case ObjectRef::Kind::Body:
            return r.body;
        case ObjectRef::Kind::Trigger:
            return Access::State(*r.collider).attached;
        case ObjectRef::Kind::Static:
            return nullptr;
    }
    return nullptr;
}

WorldImpl* WorldOf(const ObjectRef& r) {
    return r.kind == ObjectRef::Kind::Body ? Access::State(*r.body).world : Access::State(*r.collider).world;
}

// The one collider of an object, when it has exactly one.
const Collider* SingleCollider(const ObjectRef& r) {
    if (r.kind != ObjectRef::Kind::Body) return r.collider;
    const auto& list = Access::State(*r.body).colliders;
    return list.size() == 1 ? list.front() : nullptr;
}

class PairFilter final : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const ObjectRef* a = RefOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const ObjectRef* b = RefOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return false;
        const Rigidbody* ba = BodyOf(*a);
        const Rigidbody* bb = BodyOf(*b);
        // Static with static never interacts; a body never with its own triggers.
        if (!(ba || bb) || ba == bb) return false;
        // Layers or an ignored pair rule it out: no pair at all, so the narrow phase never visits it.
        // Rules that are relaxed later find their pairs again (WorldImpl::RefindPairs).
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const Collider* ca = SingleCollider(*a);
        const Collider* cb = SingleCollider(*b);
        const WorldImpl* w = WorldOf(*a);
        return !(ca && cb && w && !w->ShouldCollide(*ca, *cb));
    }
};

Collider* ColliderOfWrapper(const btCollisionObjectWrapper* w) {
    if (auto* c = static_cast<Collider*>(w->getCollisionShape()->getUserPointer())) return c;
    const ObjectRef* r = RefOf(w->getCollisionObject());
    if (!r) return nullptr;
    return r->kind == ObjectRef::Kind::Body ? nullptr : r->collider;
}

float Combine(float a, float b, PhysicMaterial::Combine mode) {
    switch (mode) {
        case PhysicMaterial::Combine::Average:
            return (a + b) * 0.5f;
        case PhysicMaterial::Combine::Minimum:
            return std::min(a, b);
        case PhysicMaterial::Combine::Multiply:
            return a * b;
        case PhysicMaterial::Combine::Maximum:
            return std::max(a, b);
    }
    return (a + b) * 0.5f;
}

bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                  int part1, int index1) {
    // A mesh is always the second body of its contacts (Bullet puts the convex side first).
    if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
        const btCollisionShape* root = w1->getCollisionObject()->getCollisionShape();
        if (root->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE &&
            static_cast<const btBvhTriangleMeshShape*>(root)->getTriangleInfoMap())
            btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    }
    const Collider* a = ColliderOfWrapper(w0);
    const Collider* b = ColliderOfWrapper(w1);
    if (a && b) {
        const PhysicMaterial& ma = a->material();
        const PhysicMaterial& mb = b->material();
        cp.m_combinedFriction = std::max(0.0f, Combine(ma.friction, mb.friction, std::max(ma.frictionCombine, mb.frictionCombine)));
        cp.m_combinedRestitution =
            std::clamp(Combine(ma.bounciness, mb.bounciness, std::max(ma.bounceCombine, mb.bounceCombine)), 0.0f, 1.0f);
    }
    return true;
}

bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
    const auto* a = static_cast<const Collider*>(s0->getUserPointer());
    const auto* b = static_cast<const Collider*>(s1->getUserPointer());
    if (!a || !b) return true;
    const WorldImpl* w = Access::State(*a).world;
    return !w || w->ShouldCollide(*a, *b);
}

}  // namespace

std::unique_ptr<btOverlapFilterCallback> MakePairFilter() { return std::make_unique<PairFilter>(); }

void WorldImpl::InstallGlobalCallbacks() {
    // Bullet offers these hooks only as globals; ours find their world through the colliders, so
    // several worlds in one process share them safely (all on the main thread).
    gContactAddedCallback = &ContactAdded;
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
}

bool WorldImpl::LayersCollide(int a, int b) const {
    return (layerMatrix[static_cast<std::size_t>(a)] & (1u << b)) != 0;
}

bool WorldImpl::ShouldCollide(const Collider& a, const Collider& b) const {
    if (!LayersCollide(Access::State(a).layer, Access::State(b).layer)) return false;
    if (ignoredPairs.empty()) return true;
    const std::uint64_t sa = Access::State(a).serial, sb = Access::State(b).serial;
    if (!MayIgnore(sa) || !MayIgnore(sb)) return true;
    return ignoredPairs.count({std::min(sa, sb), std::max(sa, sb)}) == 0;
}

bool WorldImpl::ObjectsMayInteract(const btCollisionObject& a, const btCollisionObject& b) const {
    const ObjectRef* ra = RefOf(&a);
    const ObjectRef* rb = RefOf(&b);
    if (!ra || !rb) return false;
    // Layers first: the cheapest test, and the one that keeps a rider's parts apart from the vehicle.
    const btBroadphaseProxy* pa = a.getBroadphaseHandle();
    const btBroadphaseProxy* pb = b.getBroadphaseHandle();
    if (pa && pb &&
        (!(pa->m_collisionFilterGroup & pb->m_collisionFilterMask) || !(pb->m_collisionFilterGroup & pa->m_collisionFilterMask)))
        return false;
    const Rigidbody* ba = BodyOf(*ra);
    const Rigidbody* bb = BodyOf(*rb);
    if ((!ba && !bb) || ba == bb) return false;
    if ((ba && !ba->detectCollisions()) || (bb && !bb->detectCollisions())) return false;
    const bool trigger = ra->kind == ObjectRef::Kind::Trigger || rb->kind == ObjectRef::Kind::Trigger;
    if (!trigger) {
        const bool dynamicA = ra->kind == ObjectRef::Kind::Body && !ba->isKinematic();
        const bool dynamicB = rb->kind == ObjectRef::Kind::Body && !bb->isKinematic();
        if (!dynamicA && !dynamicB) return false;
        // Joined bodies whose joint does not enable collision.
        if (!a.checkCollideWith(&b) || !b.checkCollideWith(&a)) return false;
    }
    const Collider* ca = SingleCollider(*ra);
    const Collider* cb = SingleCollider(*rb);
    if (ca && cb && !ShouldCollide(*ca, *cb)) return false;
    return true;
}

void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const ObjectRef* ra = RefOf(a);
    const WorldImpl* w = ra ? WorldOf(*ra) : nullptr;
    // Waits for the last sub-step with what it has cached.
    if (w && !w->lastSubStep && (w->SitsOut(*a) || w->SitsOut(*b))) return;
    if (!w || !w->ObjectsMayInteract(*a, *b)) {
        // Refused now: drop what the pair had cached, so no stale contact keeps pushing.
        if (pair.m_algorithm) {
            pair.m_algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
            pair.m_algorithm = nullptr;
        }
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

void WorldImpl::RefindPairs(btCollisionObject& obj) {
    btBroadphaseProxy* proxy = obj.getBroadphaseHandle();
    if (!proxy) return;
    // The broadphase adds pairs only when boxes start to overlap; boxes that already overlap are
    // offered to the pair filter again here.
    struct Finder final : btBroadphaseAabbCallback {
        btBroadphaseProxy* self = nullptr;
        btOverlappingPairCache* cache = nullptr;
        bool process(const btBroadphaseProxy* other) override {
            if (other != self) cache->addOverlappingPair(self, const_cast<btBroadphaseProxy*>(other));
            return true;
        }
    } finder;
    finder.self = proxy;
    finder.cache = broadphase->getOverlappingPairCache();
    broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, finder);
}

void WorldImpl::CleanFilteredPairs() {
    filtersDirty = false;
    btBroadphasePairArray& pairs = broadphase->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        btBroadphasePair& pair = pairs[i];
        if (!pair.m_algorithm) continue;
        const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        const auto bits = static_cast<std::uint32_t>(pair.m_pProxy0->m_collisionFilterGroup) |
                          static_cast<std::uint32_t>(pair.m_pProxy1->m_collisionFilterGroup);
        if ((bits & dirtyLayerBits) || dirtyObjects.count(a) || dirtyObjects.count(b)) {
            // The pair's child contacts are re-made under the new rules in the next narrow phase.
            pair.m_algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
            pair.m_algorithm = nullptr;
        }
    }
    dirtyLayerBits = 0;
    dirtyObjects.clear();
}

}  // namespace physics::detail
