// Registration of components, placement of colliders (compound child, static object, trigger
// object), building bodies' compounds and mass properties, and noticing what game code changed in
// the scene since the last step.

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/physics/detail/MassProperties.h"
#include "platform/physics/detail/WorldImpl.h"

namespace physics::detail {

using Placement = ColliderState::Placement;

// The pose leaves scale out: lengths reach Bullet through the shapes, which EnsureShape builds
// with the scale already in them.
btTransform WorldPose(const engine::Transform& t) { return MakeTransform(t.position(), t.rotation()); }

// A mirrored axis counts by its size alone, so flipping the sign of a scale asks for no new shape.
btVector3 AbsScale(engine::Vec3 s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }

// The object Bullet knows a collider by: its own if it has one, otherwise that of the body whose
// compound it joined. Null as long as the collider is not placed, so callers must check.
btCollisionObject* ObjectOf(const Collider& c) {
    const ColliderState& st = Access::State(c);
    if (st.object) return st.object.get();
    if (st.placement == Placement::Compound && st.attached) return Access::State(*st.attached).body.get();
    return nullptr;
}

namespace {

// The result depends on the order of the calls, so the same transforms chained in another order
// give another hash.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    v *= 0xff51afd7ed558ccdull;
    v ^= v >> 33;
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

struct ChainHashes {
    std::uint64_t ptr, pose, rel;
};

// Identity and pose versions of a transform chain: `ptr` changes with the hierarchy, `pose` with any
// pose in the chain, `rel` with poses strictly below `stop` (the object of the body a collider
// belongs to). With a `stop` on the chain the walk ends there: what lies above the body moves the
// body, not the collider within it, and the body watches its own chain.
ChainHashes HashChain(const engine::Transform& t, const engine::Transform* stop) {
    constexpr std::uint64_t seed = 1469598103934665603ull;
    ChainHashes h{seed, seed, seed};
    bool below = true;
    for (const engine::Transform* cur = &t; cur; cur = cur->parent()) {
        // Take a collider on C under P under the body's object B, with `stop` = B: `ptr` and
        // `pose` take in C, P and B, while `rel` takes in C and P. For a collider on B itself
        // `rel` stays at the seed, so moving the body never looks like the collider moving within
        // it.
        if (cur == stop) below = false;
        const auto p = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cur));
        h.ptr = Mix(h.ptr, p);
        h.pose = Mix(Mix(h.pose, p), cur->poseVersion());
        if (!below) break;
        h.rel = Mix(Mix(h.rel, p), cur->poseVersion());
    }
    // The walk reached the root without meeting `stop`. The extra mix keeps this `rel` apart from
    // one made over the same transforms with no `stop`.
    if (stop && below) h.rel = Mix(h.rel, 0x5bd1e995u);
    return h;
}

int Depth(const engine::Transform& t) {
    int d = 0;
    for (const engine::Transform* p = t.parent(); p; p = p->parent()) ++d;
    return d;
}

// UpdateFilterBits shifts by the layer and indexes layerMatrix with it, so a value outside the
// range must not get into ColliderState.
int ClampLayer(int layer) { return std::clamp(layer, 0, PhysicsWorld::kLayerCount - 1); }

// The limit is on the squared length: the scales count as the same when they lie less than 1e-6
// apart.
bool SameScale(const btVector3& a, const btVector3& b) { return (a - b).length2() < 1e-12f; }

// Kept tight because RebuildBody drops the child's frame altogether when this says yes; a real
// offset let through here would shift the shape.
bool IsIdentity(const btTransform& t) {
    if (t.getOrigin().length2() > 1e-12f) return false;
    const btMatrix3x3& m = t.getBasis();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(m[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-6f) return false;
    return true;
}

}  // namespace

// Zero means no serial yet. Once given, the number stays with the collider through unregistering
// and registering again, and it decides the collider's place among a body's children.
std::uint64_t WorldImpl::SerialOf(Collider& c) {
    ColliderState& st = Access::State(c);
    if (!st.serial) st.serial = nextSerial++;
    if (st.lastWorld != this) {
        st.lastWorld = this;
        st.worldAlive = alive;
    }
    return st.serial;
}

// The origin is the collider's centre taken to world space, not the origin of its object, so a
// changed centre moves this frame even when the transform holds still.
btTransform WorldImpl::ColliderFrame(const Collider& c) const {
    const engine::Transform& t = c.transform();
    return MakeTransform(t.TransformPoint(Access::Center(c)), t.rotation());
}

// The search starts at `t` itself, so a body on the same object wins over one further up. Bodies
// that are not registered, or belong to another world, are passed over and the walk goes on above
// them.
Rigidbody* WorldImpl::FindBodyAbove(const engine::Transform& t, const Rigidbody* exclude) const {
    for (const engine::Transform* cur = &t; cur; cur = cur->parent()) {
        Rigidbody* rb = cur->gameObject().GetComponent<Rigidbody>();
        if (rb && rb != exclude) {
            const BodyState& bs = Access::State(*rb);
            if (bs.registered && bs.world == this) return rb;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Colliders

void WorldImpl::RegisterCollider(Collider& c) {
    ColliderState& st = Access::State(c);
    // Must come before colliders.Set below, which files the collider under its serial.
    SerialOf(c);
    st.world = this;
    st.registered = true;
    // Nothing is placed here. The two dirty marks make the next Flush call Resolve, by which time
    // bodies registered in the meantime can be found too.
    st.resolveDirty = true;
    st.layer = ClampLayer(c.gameObject().layer());
    colliders.Set(st.serial, &c);
    structureDirty = true;
}

void WorldImpl::UnregisterCollider(Collider& c) {
    ColliderState& st = Access::State(c);
    if (!st.registered) return;
    // Runs while the collider is still registered and placed; Unplace then clears the placement
    // and the attached body.
    ColliderRemoved(c);
    Unplace(c);
    colliders.Erase(st.serial);
    st.registered = false;
    st.world = nullptr;
}

// Unlike UnregisterCollider this does not go through ColliderRemoved: it strikes the collider's
// entries from `current` and `pendingRemovals` itself.
void WorldImpl::ForgetCollider(Collider& c) {
    ColliderState& st = Access::State(c);
    if (!st.registered) return;
    // A pair is keyed by two serials and the collider can be on either side, so both are compared.
    std::erase_if(current, [&](const auto& entry) { return entry.first.lo == st.serial || entry.first.hi == st.serial; });
    std::erase(pendingRemovals, st.serial);
    Unplace(c);
    colliders.Erase(st.serial);
    st.registered = false;
    st.world = nullptr;
}

// Builds a shape only if there is none, it was marked dirty, the scale differs or the other kind
// is wanted. Compound children ask for convex shapes and own objects do not, so a collider
// changing between the two gets a new one. The caller must then hand the new shape to whatever
// still points at the old.
void WorldImpl::EnsureShape(Collider& c, bool convexOnly) {
    ColliderState& st = Access::State(c);
    const btVector3 scale = AbsScale(c.transform().lossyScale());
    if (st.shape && !st.shapeDirty && SameScale(st.builtScale, scale) && st.builtConvex == convexOnly) return;
    st.shape = Access::Build(c, ToVec(scale), convexOnly);
    // The ObjectRef of a body names no collider, so this pointer is the way back from a shape
    // inside a compound to its collider.
    st.shape->shape->setUserPointer(&c);
    st.builtScale = scale;
    st.builtConvex = convexOnly;
    st.shapeDirty = false;
}

// Reads `placement` and `attached` from the state, so Resolve has to set both before calling.
void WorldImpl::PlaceOwnObject(Collider& c) {
    ColliderState& st = Access::State(c);
    const bool trigger = st.placement == Placement::Trigger;
    EnsureShape(c, false);
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(st.shape->shape.get());
    st.ref = ObjectRef{trigger ? ObjectRef::Kind::Trigger : ObjectRef::Kind::Static, nullptr, &c};
    // Bullet keeps the bare address, so the ColliderState must stay where it is for as long as the
    // object exists.
    obj->setUserPointer(&st.ref);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A trigger on a body travels with it and is therefore kinematic and kept awake. Other
    // triggers and static colliders are static objects and start asleep.
    const bool moving = trigger && st.attached;
    flags |= moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    obj->setCollisionFlags(flags);
    obj->forceActivationState(moving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    obj->setFriction(c.material().friction);
    obj->setRestitution(c.material().bounciness);
    const btTransform frame = ColliderFrame(c);
    if (st.attached) {
        const BodyState& bs = Access::State(*st.attached);
        st.relToBody = WorldPose(st.attached->transform()).inverse() * frame;
        // Bullet's transform of a body sits at its centre of mass; comInverse leads back to the
        // object's frame, and relToBody from there to the collider. With the object at x = 10, the
        // centre of mass 1 further and the collider at 2, that is 11 - 1 + 2 = 12.
        obj->setWorldTransform(bs.body->getWorldTransform() * bs.comInverse * st.relToBody);
    } else {
        obj->setWorldTransform(frame);
    }
    obj->setInterpolationWorldTransform(obj->getWorldTransform());
    // Goes in with empty filter bits, which pair with nothing. UpdateFilterBits sets the real ones
    // below, once the box is right, and looks for pairs then.
    world.addCollisionObject(obj.get(), 0, 0);
    // The broadphase keeps the box it is given last; it starts without one.
    world.updateSingleAabb(obj.get());
    st.object = std::move(obj);
    UpdateFilterBits(*st.object);
}

// Decides where a collider belongs: a trigger gets its own object even on a body, a solid collider
// under a body joins that body's compound, and any other becomes a static object. If neither
// placement nor body changed, what is there stays and only the hashes are taken anew.
void WorldImpl::Resolve(Collider& c) {
    ColliderState& st = Access::State(c);
    if (!st.registered) return;
    st.resolveDirty = false;
    // Noted so that Flush and Poll can tell when a body has come or gone since, which may change
    // the answer of FindBodyAbove.
    st.bodySetVersion = bodySetVersion;
    if (c.gameObject().destroying()) {
        // Leaving with its object: the exits come with its OnDisable.
        Unplace(c);
        return;
    }
    Rigidbody* body = FindBodyAbove(c.transform(), nullptr);
    const Placement want = c.isTrigger() ? Placement::Trigger : (body ? Placement::Compound : Placement::Static);
    if (want != st.placement || body != st.attached) {
        Unplace(c);
        st.attached = body;
        st.placement = want;
        if (want == Placement::Compound) {
            BodyState& bs = Access::State(*body);
            // The list stays sorted by serial, so the child order does not depend on the order of
            // resolving. With 3, 7 and 9 present, 5 goes in before 7.
            auto it = std::lower_bound(bs.colliders.begin(), bs.colliders.end(), st.serial,
                                       [](Collider* a, std::uint64_t s) { return Access::State(*a).serial < s; });
            bs.colliders.insert(it, &c);
            // Marked rather than rebuilt: Flush resolves the colliders first and then rebuilds the
            // body once, however many have joined it.
            bs.massDirty = true;
            structureDirty = true;
        } else {
            PlaceOwnObject(c);
        }
    }
    const engine::Transform* stop = st.attached ? &st.attached->transform() : nullptr;
    const ChainHashes h = HashChain(c.transform(), stop);
    st.ptrHash = h.ptr;
    st.poseHash = h.pose;
    st.relHash = h.rel;
    st.hashedAt = engine::Transform::Clock();
    st.hashedStop = stop;
}

// Can be called at any time: with Placement::None it changes nothing in the world. It ends with
// the collider unattached, so the next Resolve places it from scratch.
void WorldImpl::Unplace(Collider& c) {
    ColliderState& st = Access::State(c);
    switch (st.placement) {
        case Placement::Compound:
            if (st.attached && Access::State(*st.attached).registered) {
                BodyState& bs = Access::State(*st.attached);
                std::erase(bs.colliders, &c);
                // At once: the compound must not keep pointing at this collider's shape.
                RebuildBody(*st.attached);
            }
            break;
        case Placement::Static:
        case Placement::Trigger:
            if (st.object) {
                world.removeCollisionObject(st.object.get());
                // The set holds bare pointers, so the entry has to go before the object is freed.
                dirtyObjects.erase(st.object.get());
                st.object.reset();
            }
            break;
        case Placement::None:
            break;
    }
    st.placement = Placement::None;
    st.attached = nullptr;
    st.childIndex = -1;
}

void WorldImpl::ColliderShapeChanged(Collider& c) {
    ColliderState& st = Access::State(c);
    st.shapeDirty = true;
    // The mark is enough for a collider outside the world: EnsureShape sees it when the collider
    // is placed.
    if (!st.registered) return;
    if (st.placement == Placement::Compound && st.attached) {
        // RebuildBody goes through EnsureShape for each child, so the shape marked above is
        // replaced and children that have not changed keep theirs.
        RebuildBody(*st.attached);
    } else if (st.object) {
        // A new shape means new collision algorithms: re-insert the object.
        world.removeCollisionObject(st.object.get());
        EnsureShape(c, false);
        st.object->setCollisionShape(st.shape->shape.get());
        // The centre may have moved too.
        const btTransform frame = ColliderFrame(c);
        if (st.attached) {
            const BodyState& bs = Access::State(*st.attached);
            st.relToBody = WorldPose(st.attached->transform()).inverse() * frame;
            st.object->setWorldTransform(bs.body->getWorldTransform() * bs.comInverse * st.relToBody);
        } else {
            st.object->setWorldTransform(frame);
        }
        st.object->setInterpolationWorldTransform(st.object->getWorldTransform());
        world.addCollisionObject(st.object.get(), 0, 0);
        world.updateSingleAabb(st.object.get());
        UpdateFilterBits(*st.object);
    }
}

void WorldImpl::ColliderTriggerChanged(Collider& c) {
    ColliderState& st = Access::State(c);
    if (!st.registered) return;
    st.resolveDirty = true;
    // Done at once instead of waiting for Flush, so the old object or compound child is gone when
    // this returns. A collider that turns solid on a body still waits for Flush to rebuild the
    // compound.
    Resolve(c);
    structureDirty = true;
}

// ---------------------------------------------------------------------------------------------
// Bodies

void WorldImpl::RegisterBody(Rigidbody& b) {
    BodyState& bs = Access::State(b);
    // Bodies and colliders draw from the same counter, so a body never shares a number this world
    // gave to a collider.
    if (!bs.serial) bs.serial = nextSerial++;
    bs.world = this;
    bs.registered = true;
    bs.ref = ObjectRef{ObjectRef::Kind::Body, &b, nullptr};
    // An empty compound stands in until Flush calls RebuildBody, because the mass properties need
    // the colliders, which may not be resolved yet. Until then the centre of mass is the object's
    // origin.
    bs.compound = std::make_unique<btCompoundShape>(true, 0);
    bs.SetCom(btTransform::getIdentity());
    bs.principal = btVector3(1, 1, 1);
    const btTransform pose = WorldPose(b.transform());
    btRigidBody::btRigidBodyConstructionInfo info(b.mass(), nullptr, bs.compound.get(), bs.principal);
    info.m_startWorldTransform = pose;
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    bs.body = std::make_unique<btRigidBody>(info);
    bs.body->setUserPointer(&bs.ref);
    bs.body->setSleepingThresholds(0.1f, 0.1f);
    // Before addRigidBody, because Bullet picks its lists by the flags this sets.
    ApplyBodyKind(b);
    ApplyCcd(b);
    world.addRigidBody(bs.body.get(), 0, 0);
    UpdateFilterBits(*bs.body);
    bs.massDirty = true;
    bs.prevPose = bs.curPose = pose;
    bs.hasWritten = false;
    RecordChain(b);
    bs.ptrHash = ChainIdentity(b);
    bs.lossyScale = AbsScale(b.transform().lossyScale());
    bs.linearAcceleration = bs.torque = bs.angularAcceleration = btVector3(0, 0, 0);
    bs.movePosition = bs.moveRotation = bs.writeAfterStep = false;
    bodies.Set(bs.serial, &b);
    // Sends every collider back through Resolve at the next Flush: those below this object may now
    // belong to this body instead of one further up, or of none.
    ++bodySetVersion;
    bodyOrderDirty = true;
    structureDirty = true;
}

void WorldImpl::UnregisterBody(Rigidbody& b) {
    BodyState& bs = Access::State(b);
    if (!bs.registered) return;
    // The joints go first, since a Bullet constraint refers to its bodies and must not outlive
    // them.
    for (auto& [serial, joint] : joints) {
        JointState& js = Access::State(*joint);
        if (js.bodyA == &b || js.bodyB == &b) RemoveConstraint(*joint);
    }
    // Detached by hand and not with Unplace, which would rebuild the compound once for each
    // collider of a body that is about to go.
    for (Collider* c : bs.colliders) {
        ColliderState& cs = Access::State(*c);
        cs.placement = Placement::None;
        cs.attached = nullptr;
        cs.childIndex = -1;
        cs.resolveDirty = true;
    }
    bs.colliders.clear();
    // What is still attached after the loop above are the triggers, which have objects of their
    // own and are not in bs.colliders.
    for (auto& [serial, collider] : colliders) {
        ColliderState& cs = Access::State(*collider);
        if (cs.attached == &b) {
            // A trigger that reported this body: re-placed as a static trigger (or under another body).
            cs.attached = nullptr;
            cs.resolveDirty = true;
            if (cs.object) {
                world.removeCollisionObject(cs.object.get());
                cs.object.reset();
                cs.placement = Placement::None;
            }
        }
    }
    for (Rigidbody* other : bodyOrder)
        if (Access::State(*other).carrier == &b) Access::State(*other).carrier = nullptr;
    std::erase(bodyOrder, &b);
    // Out of the world first, then the body, then the compound: each step frees something that the
    // one before still pointed at.
    world.removeRigidBody(bs.body.get());
    bs.body.reset();
    bs.compound.reset();
    bodies.Erase(bs.serial);
    bs.registered = false;
    bs.world = nullptr;
    ++bodySetVersion;
    bodyOrderDirty = true;
    structureDirty = true;
}

void WorldImpl::ApplyFactors(Rigidbody& b) {
    BodyState& bs = Access::State(b);
    if (!bs.body) return;
    const RigidbodyConstraints c = b.constraints();
    // A frozen axis gives 0 and a free one 1, so the results serve as Bullet's factors and also
    // multiply velocities below.
    auto free = [&](RigidbodyConstraints flag) { return HasAll(c, flag) ? 0.0f : 1.0f; };
    const btVector3 linear(free(RigidbodyConstraints::FreezePositionX), free(RigidbodyConstraints::FreezePositionY),
                           free(RigidbodyConstraints::FreezePositionZ));
    btVector3 angular(free(RigidbodyConstraints::FreezeRotationX), free(RigidbodyConstraints::FreezeRotationY),
                      free(RigidbodyConstraints::FreezeRotationZ));
    if (b.freezeRotation()) angular.setZero();
    bs.body->setLinearFactor(linear);
    bs.body->setAngularFactor(angular);
    // A body that turns about one axis alone feels no gyroscopic torque within its freedom.
    const int gyroscopic = BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
    // Counts the free axes: with X and Z frozen the sum is 0 + 1 + 0 = 1 and the torque is off,
    // with X alone frozen it is 2 and the torque stays on.
    const bool oneAxis = angular.x() + angular.y() + angular.z() <= 1;
    bs.body->setFlags(oneAxis ? bs.body->getFlags() & ~gyroscopic : bs.body->getFlags() | gyroscopic);
    if (!b.isKinematic()) {
        // The factors hold back new impulses but not motion the body already has, so speed along
        // an axis that was just frozen is taken out here.
        bs.body->setLinearVelocity(bs.body->getLinearVelocity() * linear);
        bs.body->setAngularVelocity(bs.body->getAngularVelocity() * angular);
    }
}

void WorldImpl::ApplyBodyKind(Rigidbody& b) {
    BodyState& bs = Access::State(b);
    if (!bs.body) return;
    btRigidBody& rb = *bs.body;
    int flags = rb.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (b.isKinematic()) {
        rb.setMassProps(0, btVector3(0, 0, 0));
        flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
        // Has to follow setMassProps, which sets the static flag itself when the mass is 0;
        // writing the flags afterwards leaves the body kinematic.
        rb.setCollisionFlags(flags);
        rb.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        rb.setMassProps(b.mass(), bs.principal);
        flags &= ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setCollisionFlags(flags);
        // Only a body that was kinematic is woken. One that sleeps stays asleep through a rebuild.
        // The state has to be forced, since setActivationState does not leave
        // DISABLE_DEACTIVATION.
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
    }
    // setMassProps changes the local inertia alone. The world one is worked out from the current
    // rotation, which is why RebuildBody sets the transform before it calls this method.
    rb.updateInertiaTensor();
    // Without this flag addRigidBody would overwrite the gravity set below with the world's, even
    // on a body with useGravity off.
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Comes after setMassProps because Bullet stores gravity as a force, multiplied by the mass it
    // has at that moment.
    rb.setGravity(b.useGravity() && !b.isKinematic() ? gravity : btVector3(0, 0, 0));
    ApplyFactors(b);
}

void WorldImpl::ApplyCcd(Rigidbody& b) {
    // Bullet's own motion clamping only serves convex root shapes and many of ours are compounds:
    // continuous detection is done by the world after each sub-step for every body (WorldStep.cpp),
    // so Bullet's stays off.
    BodyState& bs = Access::State(b);
    if (!bs.body) return;
    bs.body->setCcdMotionThreshold(0);
    bs.body->setCcdSweptSphereRadius(0);
}

void WorldImpl::BodyKindChanged(Rigidbody& b) {
    BodyState& bs = Access::State(b);
    if (!bs.registered) return;
    // Bullet keeps static, kinematic and dynamic bodies in different lists: re-insert.
    world.removeRigidBody(bs.body.get());
    ApplyBodyKind(b);
    ApplyCcd(b);
    world.addRigidBody(bs.body.get(), 0, 0);
    UpdateFilterBits(*bs.body);
    bs.body->activate(true);
    // Both poses are the object's, with the centre of mass taken out, and equal, so no motion is
    // left between them.
    bs.curPose = bs.prevPose = bs.body->getWorldTransform() * bs.comInverse;
    bodyOrderDirty = true;
}

// Makes shapes, mass, centre of mass and compound anew from bs.colliders while the object stays
// where physics has it. Everything that depends on the centre of mass changes together here: child
// frames, body transform and linear velocity.
void WorldImpl::RebuildBody(Rigidbody& b) {
    BodyState& bs = Access::State(b);
    if (!bs.registered || !bs.body) return;
    bs.massDirty = false;
    // Taken before SetCom, while comInverse still matches the body's transform.
    const btTransform physicsPose = bs.body->getWorldTransform() * bs.comInverse;
    // Relative frames come from the transforms: object and colliders are in the same (possibly
    // interpolated) space there.
    const btTransform invObject = WorldPose(b.transform()).inverse();
    std::vector<MassChild> kids;
    kids.reserve(bs.colliders.size());
    float extent = 1e9f;
    for (Collider* c : bs.colliders) {
        EnsureShape(*c, true);
        ColliderState& cs = Access::State(*c);
        cs.relToBody = invObject * ColliderFrame(*c);
        kids.push_back({cs.relToBody, cs.shape.get()});
        extent = std::min(extent, cs.shape->minHalfExtent);
    }
    // The thinnest child decides, but never below 0.005: extents of 0.5 and 0.002 give 0.005. A
    // body without colliders gets 0.05.
    bs.ccdExtent = kids.empty() ? 0.05f : std::max(0.005f, extent);
    const MassResult mr = ComputeMassProperties(kids, b.mass(), bs.comOverride ? &bs.comValue : nullptr);
    const btQuaternion rotation = bs.inertiaRotationOverride ? bs.inertiaRotationValue : mr.principalRotation;
    const btVector3 moments = bs.inertiaOverride ? bs.inertiaValue : mr.principalMoments;
    // Bullet takes the inertia as three moments along the body's own axes, so the body frame is
    // turned to the principal axes as well as moved to the centre of mass.
    const btTransform com(rotation, mr.centerOfMass);
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(kids.size()));
    const btTransform invCom = com.inverse();
    for (std::size_t i = 0; i < kids.size(); ++i) {
        // Child frames are relative to the centre of mass: a child at x = 3 with the centre at x =
        // 1 goes in at 2.
        compound->addChildShape(invCom * kids[i].frame, const_cast<btCollisionShape*>(kids[i].shape->shape.get()));
        // `kids` was filled in the order of bs.colliders, so one index serves both and names the
        // child in the compound.
        Access::State(*bs.colliders[i]).childIndex = static_cast<int>(i);
    }
    const btVector3 oldCom = bs.body->getWorldTransform().getOrigin();
    bs.SetCom(com);
    bs.principal = moments;
    // With the object at x = 10 and a centre of mass moving from 0 to 1, the body goes from 10 to
    // 11 and the object stays at 10.
    const btTransform pose = physicsPose * com;
    // One shape in the body's own frame needs no compound around it: the narrow phase then tests
    // the shape itself. The compound stays as the record of the child frames.
    btCollisionShape* collisionShape = compound.get();
    if (kids.size() == 1 && IsIdentity(compound->getChildTransform(0)))
        collisionShape = const_cast<btCollisionShape*>(kids[0].shape->shape.get());
    // Before the move below, which frees the old compound the body may still be pointing at.
    bs.body->setCollisionShape(collisionShape);
    bs.compound = std::move(compound);
    bs.body->setWorldTransform(pose);
    bs.body->setInterpolationWorldTransform(pose);
    // The centre moved: keep the motion of the object itself.
    bs.body->setLinearVelocity(bs.body->getLinearVelocity() + bs.body->getAngularVelocity().cross(pose.getOrigin() - oldCom));
    // After the velocity, so that ApplyFactors also removes what the shift added along a frozen
    // axis.
    ApplyBodyKind(b);
    ApplyCcd(b);
    world.updateSingleAabb(bs.body.get());
    UpdateFilterBits(*bs.body);
    // The pairs stay, but the collision algorithms cached in them were made for the old shapes and
    // must go.
    CleanPairsOf(*bs.body);
    bs.lossyScale = AbsScale(b.transform().lossyScale());
    for (Collider* c : bs.colliders) {
        ColliderState& cs = Access::State(*c);
        const ChainHashes h = HashChain(c->transform(), &b.transform());
        // Without this the next Poll would find the chain different and ask for the same rebuild
        // again. `ptrHash` is left alone so that a new parent is still noticed.
        cs.relHash = h.rel;
    }
}

// A body carries the union of its colliders: layers 2 and 5 give the group 4 + 32 = 36 and a mask
// of both rows. A pair that passes may therefore still hold two colliders whose own layers do not
// meet. With no colliders both are 0 and the body meets nothing.
void WorldImpl::UpdateFilterBits(btCollisionObject& obj) {
    btBroadphaseProxy* proxy = obj.getBroadphaseHandle();
    // Without a proxy the object is not in the world; those who add one call this again
    // afterwards.
    if (!proxy) return;
    const auto* ref = static_cast<const ObjectRef*>(obj.getUserPointer());
    std::uint32_t group = 0, mask = 0;
    auto add = [&](const Collider& c) {
        const int layer = Access::State(c).layer;
        group |= 1u << layer;
        mask |= layerMatrix[static_cast<std::size_t>(layer)];
    };
    if (ref && ref->kind == ObjectRef::Kind::Body) {
        for (Collider* c : Access::State(*ref->body).colliders) add(*c);
    } else if (ref && ref->collider) {
        add(*ref->collider);
    }
    const bool changed = proxy->m_collisionFilterGroup != static_cast<int>(group) ||
                         proxy->m_collisionFilterMask != static_cast<int>(mask);
    proxy->m_collisionFilterGroup = static_cast<int>(group);
    proxy->m_collisionFilterMask = static_cast<int>(mask);
    // Pairs the old bits kept out of the broadphase may be wanted now.
    if (changed) RefindPairs(obj);
}

void WorldImpl::CleanPairsOf(btCollisionObject& obj) {
    if (btBroadphaseProxy* proxy = obj.getBroadphaseHandle())
        broadphase->getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
}

std::uint64_t WorldImpl::ChainIdentity(const Rigidbody& b) const { return HashChain(b.transform(), nullptr).ptr; }

bool WorldImpl::ChainMoved(const Rigidbody& b) const {
    return b.transform().ChainChangedSince(Access::State(b).chainRecordedAt);
}

void WorldImpl::RecordChain(Rigidbody& b) { Access::State(b).chainRecordedAt = engine::Transform::Clock(); }

// Puts carriers ahead of the bodies they carry: a carrier sits higher in the hierarchy, so its
// depth is smaller. Bodies of equal depth keep the order of `bodies`.
void WorldImpl::SortBodies() {
    bodyOrderDirty = false;
    bodyOrder.clear();
    for (auto& [serial, body] : bodies) {
        BodyState& bs = Access::State(*body);
        const engine::Transform& t = body->transform();
        bs.depth = Depth(t);
        // The search starts at the parent, so a body is never its own carrier.
        bs.carrier = t.parent() ? FindBodyAbove(*t.parent(), body) : nullptr;
        bs.ptrHash = ChainIdentity(*body);
        bodyOrder.push_back(body);
    }
    std::stable_sort(bodyOrder.begin(), bodyOrder.end(), [](Rigidbody* a, Rigidbody* b) {
        return Access::State(*a).depth < Access::State(*b).depth;
    });
}

// ---------------------------------------------------------------------------------------------
// Keeping up with the scene

void WorldImpl::Flush() {
    // Whoever sets resolveDirty or massDirty must set structureDirty too, or this returns before
    // looking at them. The order below matters: resolving fills the compounds and marks their
    // bodies, and rebuilding then clears those marks.
    if (!structureDirty && !bodyOrderDirty) return;
    for (auto& [serial, collider] : colliders) {
        ColliderState& st = Access::State(*collider);
        if (st.resolveDirty || st.bodySetVersion != bodySetVersion) Resolve(*collider);
    }
    for (auto& [serial, body] : bodies)
        if (Access::State(*body).massDirty) RebuildBody(*body);
    if (bodyOrderDirty) SortBodies();
    structureDirty = false;
}

// Compares the scene with what was recorded last time. Layers, static poses and the shapes of
// rescaled own objects are brought up to date here; changes of hierarchy and of compounds are only
// marked, for Flush to carry out.
void WorldImpl::Poll() {
    for (auto& [serial, collider] : colliders) {
        Collider& c = *collider;
        ColliderState& st = Access::State(c);
        const int layer = ClampLayer(c.gameObject().layer());
        if (layer != st.layer) {
            st.layer = layer;
            // An unplaced collider has no object; the layer stored above is then used when it is
            // placed.
            if (btCollisionObject* obj = ObjectOf(c)) {
                UpdateFilterBits(*obj);
                dirtyObjects.insert(obj);
                filtersDirty = true;
            }
        }
        const engine::Transform* stop = st.attached ? &st.attached->transform() : nullptr;
        // A chain that held still keeps its hashes (most colliders are the level's, which never move).
        // They cover the chain up to the collider's body only, so a moving body and what carries
        // it leave the hashes of the colliders on it standing.
        const bool still = st.hashedStop == stop && !c.transform().ChainChangedSince(st.hashedAt, stop);
        const ChainHashes h = still ? ChainHashes{st.ptrHash, st.poseHash, st.relHash} : HashChain(c.transform(), stop);
        if (h.ptr != st.ptrHash || st.bodySetVersion != bodySetVersion) {
            st.resolveDirty = true;
            structureDirty = true;
        }
        switch (st.placement) {
            case Placement::Compound:
                if (h.rel != st.relHash && st.attached) {
                    Access::State(*st.attached).massDirty = true;
                    structureDirty = true;
                }
                break;
            case Placement::Static:
            case Placement::Trigger: {
                const bool onBody = st.attached != nullptr;
                // A trigger on a body compares the part of the chain below the body, so the body's
                // own motion does not count. A free object compares its whole chain.
                if (onBody ? h.rel == st.relHash : h.pose == st.poseHash) break;
                const btVector3 scale = AbsScale(c.transform().lossyScale());
                if (!SameScale(scale, st.builtScale)) ColliderShapeChanged(c);
                if (!onBody && st.object) {
                    st.object->setWorldTransform(ColliderFrame(c));
                    st.object->setInterpolationWorldTransform(st.object->getWorldTransform());
                    world.updateSingleAabb(st.object.get());
                }
                // Only the offset is renewed for a moved trigger; its place in the world is the
                // body's pose combined with this.
                if (onBody) st.relToBody = WorldPose(st.attached->transform()).inverse() * ColliderFrame(c);
                break;
            }
            case Placement::None:
                break;
        }
        st.ptrHash = h.ptr;
        st.poseHash = h.pose;
        st.relHash = h.rel;
        st.hashedAt = engine::Transform::Clock();
        st.hashedStop = stop;
    }
    const std::uint64_t hierarchy = engine::Transform::HierarchyClock();
    const bool hierarchyMoved = hierarchy != polledHierarchy;
    // Scales set nowhere and no parent changed since the last poll: every body's scale is the one
    // that poll saw, and the rebuild it called for has taken it.
    const std::uint64_t scales = engine::Transform::ScaleClock();
    const bool scalesMoved = hierarchyMoved || scales != polledScales;
    polledScales = scales;
    // Leaving without storing polledHierarchy loses nothing: a changed hierarchy sets scalesMoved
    // too, so here it still equals the stored value.
    if (!scalesMoved) return;
    for (auto& [serial, body] : bodies) {
        BodyState& bs = Access::State(*body);
        const engine::Transform& t = body->transform();
        if (scalesMoved && !SameScale(AbsScale(t.lossyScale()), bs.lossyScale)) {
            bs.massDirty = true;
            structureDirty = true;
        }
        // Chains hold the same transforms until some parent changes.
        if (hierarchyMoved && ChainIdentity(*body) != bs.ptrHash) bodyOrderDirty = true;
    }
    polledHierarchy = hierarchy;
}

}  // namespace physics::detail
