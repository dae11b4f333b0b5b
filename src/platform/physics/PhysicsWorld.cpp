/*
 * Puts the public physics interface in front of WorldImpl, which holds the Bullet world and the
 * tables of bodies, colliders, joints and layers. Filter changes edit those tables, mark the
 * objects or layers concerned as dirty and call MarkFiltersDirty. Raycast flushes pending changes
 * before it asks Bullet, then filters hits by layer and trigger setting. In each frame
 * OnFrameStart records the frame time and may write interpolated poses, while OnFixedStep hands
 * the simulation itself to WorldImpl.
 */
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/physics/detail/WorldImpl.h"

namespace physics {

using detail::Access;
using detail::ToBt;
using detail::ToVec;

namespace detail {

// Bullet's world stores plain pointers to the dispatcher, broadphase, solver and configuration and
// owns none of them, so they must all outlive it.
WorldImpl::WorldImpl(PhysicsWorld& o)
    : owner(o),
      engine(o.engine()),
      dispatcher(&config),
      world(*this, &dispatcher, broadphase.get(), &solver, &config) {
    InstallGlobalCallbacks();
    pairFilter = MakePairFilter();
    // The cache keeps only a raw pointer, so pairFilter must stay alive as long as the broadphase
    // uses it.
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(pairFilter.get());
    dispatcher.setNearCallback(&NearCallback);
    RegisterMeshContacts(dispatcher);
    world.setGravity(gravity);
    // Static colliders do not move on their own; moved ones are refreshed explicitly.
    world.setForceUpdateAllAabbs(false);
    btContactSolverInfo& info = world.getSolverInfo();
    // Six passes hold the vehicles' joints as ten did (bench/handling); at five the quad's jumps
    // scatter and its air time falls.
    info.m_numIterations = 6;
    // Push overlapping bodies apart without adding velocity at every depth (Bullet's default feeds
    // shallow overlaps back into the velocity, so landing bodies hop off the ground).
    info.m_splitImpulse = true;
    // Overlaps are negative distances, and only those below the threshold are split. At Bullet's
    // usual -0.04 a 1 cm overlap (-0.01) would still feed the velocity; at 0 it does not.
    info.m_splitImpulsePenetrationThreshold = 0;

    layerNames[0] = "Default";
    layerNames[1] = "TransparentFX";
    layerNames[2] = "Ignore Raycast";
    layerNames[4] = "Water";
    layerNames[5] = "UI";
    layerNames[8] = "Motorcycle";
    layerNames[9] = "Ragdoll";
    // Every bit set means each layer collides with all 32 until IgnoreLayerCollision clears some.
    layerMatrix.fill(0xffffffffu);
}

WorldImpl::~WorldImpl() {
    // The engine destroys every object before its services, so normally nothing is left; anything
    // that is still registered leaves Bullet here so that no component points into a dead world.
    current.clear();
    // Constraints go first because they refer to the bodies they join.
    for (auto& [serial, joint] : joints) {
        RemoveConstraint(*joint);
        Access::State(*joint).registered = false;
        Access::State(*joint).world = nullptr;
    }
    for (auto& [serial, collider] : colliders) {
        ColliderState& st = Access::State(*collider);
        // The world holds a raw pointer to the object, so it must be removed before the reset
        // below frees it.
        if (st.object) world.removeCollisionObject(st.object.get());
        st.object.reset();
        st.placement = ColliderState::Placement::None;
        st.attached = nullptr;
        st.registered = false;
        st.world = nullptr;
    }
    for (auto& [serial, body] : bodies) {
        BodyState& st = Access::State(*body);
        if (st.body) world.removeRigidBody(st.body.get());
        st.registered = false;
        st.world = nullptr;
        st.colliders.clear();
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Construction and settings

PhysicsWorld::PhysicsWorld(engine::Engine& engine) : m_engine(engine), m_impl(std::make_unique<detail::WorldImpl>(*this)) {}

// Defined here because destroying the unique_ptr needs the complete WorldImpl, which the header
// only declares.
PhysicsWorld::~PhysicsWorld() = default;

engine::Vec3 PhysicsWorld::gravity() const { return ToVec(m_impl->gravity); }

void PhysicsWorld::SetGravity(engine::Vec3 g) {
    detail::WorldImpl& w = *m_impl;
    w.gravity = ToBt(g);
    w.world.setGravity(w.gravity);
    // Bullet passes new world gravity only to bodies that are awake. Each body is therefore set up
    // again and woken, or a sleeping one would stay at rest under the old gravity.
    for (auto& [serial, body] : w.bodies) {
        w.ApplyBodyKind(*body);
        if (auto& b = Access::State(*body).body) b->activate(true);
    }
}

int PhysicsWorld::subSteps() const { return m_impl->subSteps; }
void PhysicsWorld::SetSubSteps(int n) { m_impl->subSteps = std::clamp(n, 1, 16); }
int PhysicsWorld::solverIterations() const { return m_impl->world.getSolverInfo().m_numIterations; }
void PhysicsWorld::SetSolverIterations(int n) { m_impl->world.getSolverInfo().m_numIterations = std::clamp(n, 1, 200); }
bool PhysicsWorld::locked() const { return m_impl->stepping || m_impl->dispatching; }
std::size_t PhysicsWorld::bodyCount() const { return m_impl->bodies.size(); }
std::size_t PhysicsWorld::colliderCount() const { return m_impl->colliders.size(); }

// ---------------------------------------------------------------------------------------------
// Layers and pair ignoring

namespace {
// Also guards the shifts by layer number: shifting a 32-bit value by 32 or more, or by a negative
// count, is undefined.
bool ValidLayer(int layer) { return layer >= 0 && layer < PhysicsWorld::kLayerCount; }
}  // namespace

int PhysicsWorld::NameToLayer(std::string_view name) const {
    // Free slots have empty names, so an empty search would otherwise match the first free slot.
    if (name.empty()) return -1;
    for (int i = 0; i < kLayerCount; ++i)
        if (m_impl->layerNames[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string PhysicsWorld::LayerToName(int layer) const {
    return ValidLayer(layer) ? m_impl->layerNames[static_cast<std::size_t>(layer)] : std::string();
}

void PhysicsWorld::SetLayerName(int layer, std::string name) {
    if (!ValidLayer(layer)) {
        engine::Log::Error("SetLayerName: layer " + std::to_string(layer) + " is outside 0..31");
        return;
    }
    m_impl->layerNames[static_cast<std::size_t>(layer)] = std::move(name);
}

// Each known name adds its bit: "Default" (0) and "UI" (5) give 1 + 32 = 33.
unsigned PhysicsWorld::GetMask(std::initializer_list<std::string_view> layerNames) const {
    unsigned mask = 0;
    for (std::string_view n : layerNames)
        if (int l = NameToLayer(n); l >= 0) mask |= 1u << l;
    return mask;
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (!ValidLayer(a) || !ValidLayer(b)) {
        engine::Log::Error("IgnoreLayerCollision: layers " + std::to_string(a) + " and " + std::to_string(b) +
                           " must both be within 0..31");
        return;
    }
    detail::WorldImpl& w = *m_impl;
    // Edits one half of the symmetric matrix, hence the two calls: for layers 8 and 9 it changes
    // bit 9 in row 8 and bit 8 in row 9.
    auto set = [&](int row, int bit) {
        auto& r = w.layerMatrix[static_cast<std::size_t>(row)];
        if (ignore)
            r &= ~(1u << bit);
        else
            r |= 1u << bit;
    };
    // Must be read before the matrix is written, or the test below could not tell whether anything
    // changed.
    const bool was = GetIgnoreLayerCollision(a, b);
    set(a, b);
    set(b, a);
    if (was == ignore) return;
    // The filter bits stored on each Bullet object follow from the matrix, so they are recomputed
    // for every collider that has an object.
    for (auto& [serial, collider] : w.colliders)
        if (btCollisionObject* obj = detail::ObjectOf(*collider)) w.UpdateFilterBits(*obj);
    w.dirtyLayerBits |= (1u << a) | (1u << b);
    w.MarkFiltersDirty();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    return (m_impl->layerMatrix[static_cast<std::size_t>(a)] & (1u << b)) == 0;
}

void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    detail::WorldImpl& w = *m_impl;
    if (&a == &b) return;
    const std::uint64_t sa = w.SerialOf(a), sb = w.SerialOf(b);
    // Ordering the serials makes the key independent of argument order: 7 and 3 give {3, 7}, as do
    // 3 and 7.
    const std::pair<std::uint64_t, std::uint64_t> key{std::min(sa, sb), std::max(sa, sb)};
    // Both calls report whether the set really changed, so repeating a request leaves cached
    // contacts undisturbed.
    bool changed = ignore ? w.ignoredPairs.insert(key).second : w.ignoredPairs.erase(key) != 0;
    if (!changed) return;
    if (ignore) {
        w.NoteIgnoring(sa);
        w.NoteIgnoring(sb);
    }
    for (Collider* c : {&a, &b}) {
        detail::ColliderState& st = Access::State(*c);
        if (st.lastWorld != &w) {
            st.lastWorld = &w;
            st.worldAlive = w.alive;
        }
        if (btCollisionObject* obj = detail::ObjectOf(*c)) {
            w.dirtyObjects.insert(obj);
            // Sweep and prune announces a pair when two boxes begin to overlap. Colliders that
            // already overlap when ignoring ends would not be announced, so their pairs are looked
            // up again.
            if (!ignore) w.RefindPairs(*obj);
        }
    }
    w.MarkFiltersDirty();
}

bool PhysicsWorld::GetIgnoreCollision(const Collider& a, const Collider& b) const {
    const auto sa = Access::State(a).serial, sb = Access::State(b).serial;
    // A serial of 0 cannot be part of a stored pair, so the answer is no without a lookup.
    if (!sa || !sb) return false;
    return m_impl->ignoredPairs.count({std::min(sa, sb), std::max(sa, sb)}) != 0;
}

// ---------------------------------------------------------------------------------------------
// Queries

namespace {

// Filters a ray in two stages: needsCollision rejects whole objects cheaply, then addSingleResult
// checks the collider that was actually struck, since one object can carry several.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, const detail::WorldImpl& w, unsigned mask, bool triggers)
        : ClosestRayResultCallback(from, to), world(w), layerMask(mask), hitTriggers(triggers) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const auto* ref = static_cast<const detail::ObjectRef*>(obj->getUserPointer());
        if (!ref) return false;
        if (ref->kind == detail::ObjectRef::Kind::Trigger && !hitTriggers) return false;
        if ((static_cast<unsigned>(proxy->m_collisionFilterGroup) & layerMask) == 0) return false;
        // The broadphase offers every box: only those the ray crosses before its best hit.
        btScalar param = m_closestHitFraction;
        btVector3 lo, hi, normal;
        world.CurrentBox(*obj, lo, hi);
        // btRayAabb takes param as the farthest fraction allowed and overwrites it with the entry
        // point, so it gets a copy and the best hit stays untouched.
        return btRayAabb(m_rayFromWorld, m_rayToWorld, lo, hi, param, normal);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a compound shape Bullet passes the child's index in this field; a hit without shape
        // information counts as child 0.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        Collider* c = world.ColliderOf(r.m_collisionObject, child);
        // Returning the unchanged fraction rejects the hit without shortening the ray, so
        // colliders behind this one can still be found.
        if (!c) return m_closestHitFraction;
        const detail::ColliderState& st = Access::State(*c);
        if ((layerMask & (1u << st.layer)) == 0) return m_closestHitFraction;
        if (c->isTrigger() && !hitTriggers) return m_closestHitFraction;
        // Bullet reports only hits nearer than the best so far, so the last collider accepted is
        // the closest.
        hit = c;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }

    const detail::WorldImpl& world;
    unsigned layerMask;
    bool hitTriggers;
    Collider* hit = nullptr;
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(engine::Vec3 origin, engine::Vec3 direction, float maxDistance,
                                                unsigned layerMask, QueryTriggerInteraction triggers) {
    detail::WorldImpl& w = *m_impl;
    const float len = direction.Length();
    // The negated comparison also turns away a NaN distance.
    if (len < 1e-9f || !(maxDistance > 0)) return std::nullopt;
    // Applies pending changes first, so that colliders created since the last step can be hit.
    w.Flush();
    const engine::Vec3 dir = direction / len;
    // The default distance is infinite, but Bullet needs a finite end point, and infinity times a
    // zero direction component would be NaN.
    const float reach = std::min(maxDistance, 1.0e6f);
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
    const bool hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                             (triggers == QueryTriggerInteraction::UseGlobal && m_queriesHitTriggers);
    RayCallback cb(from, to, w, layerMask, hitTriggers);
    w.world.rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.hit) return std::nullopt;
    RaycastHit hit;
    hit.point = ToVec(cb.m_hitPointWorld);
    btVector3 n = cb.m_hitNormalWorld;
    if (n.length2() > 1e-12f) n.normalize();
    // A positive dot product means the normal points along the ray, so it is turned to face the
    // origin.
    if (n.dot(to - from) > 0) n = -n;
    hit.normal = ToVec(n);
    // The hit fraction is relative to the shortened ray: 0.25 of a 40 m reach is 10 m.
    hit.distance = cb.m_closestHitFraction * reach;
    hit.collider = cb.hit;
    hit.rigidbody = cb.hit->attachedRigidbody();
    return hit;
}

// ---------------------------------------------------------------------------------------------
// Frame

void PhysicsWorld::OnFrameStart() {
    detail::WorldImpl& w = *m_impl;
    const engine::Time& t = m_engine.time();
    w.frameTime = t.time();
    w.frameTimeValid = true;
    // In a frame without a physics step, interpolated bodies still move on between the last two poses.
    const double remaining = w.frameTime - t.fixedTime();
    // True when less than one fixed step is left, so no step is due. With 0.02 s steps, 0.015 s
    // left writes poses here. The small slack makes a remainder that rounding left just under 0.02
    // count as a full step.
    if (remaining + 1e-7 < t.fixedDeltaTime()) {
        // Moves made through the transforms are picked up first, because WritePoses writes to
        // transforms and could overwrite them.
        w.DetectMoves();
        w.WritePoses(w.AlphaAtFrameTime(t.fixedDeltaTime()), t.fixedDeltaTime());
    }
}

void PhysicsWorld::OnFixedStep(float dt) { m_impl->Step(dt); }

}  // namespace physics
