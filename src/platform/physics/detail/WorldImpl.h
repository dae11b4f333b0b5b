#pragma once
// Private to the physics adapter: the world's Bullet objects and bookkeeping.
//
// Index
//   WorldImpl.h            this declaration
//   PhysicsWorld.cpp       construction, layers, pair ignoring, raycasts, settings
//   detail/WorldSync.cpp   registration, placement of colliders, body building, polling transforms
//   detail/WorldStep.cpp   the fixed step: kinematic plans, sub-steps, forces, writing transforms
//   detail/CollisionFilter.cpp  broadphase filter, near callback, child-pair and contact-added callbacks
//   detail/ContactEvents.cpp    trigger and contact pairs: gathering, enter/stay/exit, dispatch
//   detail/Broadphase.cpp       sweep and prune over the boxes moved since the last sort
//   detail/Integration.cpp      where the bodies head in a sub-step

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/physics/Collision.h"
#include "platform/physics/detail/Broadphase.h"
#include "platform/physics/detail/MeshContact.h"
#include "platform/physics/detail/Solver.h"
#include "platform/physics/detail/State.h"

namespace physics::detail {

struct PairKey {
    std::uint64_t lo = 0, hi = 0;  // collider serials, lo < hi
    auto operator<=>(const PairKey&) const = default;
};

// A trigger overlap or a contact between two colliders, as seen at the end of a step.
struct PairRecord {
    bool trigger = false;
    Collider* lo = nullptr;  // the collider with the smaller serial
    Collider* hi = nullptr;
    engine::Handle<Rigidbody> loBody, hiBody;  // the bodies the colliders belonged to
    std::vector<ContactPoint> points;  // lo's point of view (normals towards lo)
    btVector3 impulse{0, 0, 0};        // on lo's body
    btVector3 relativeVelocity{0, 0, 0};  // hi's body velocity minus lo's
};

struct WorldImpl;

// Registered components by serial, in serial (creation) order. Every step walks them all and
// registration is rare, so they sit in one sorted array rather than a tree's scattered nodes.
// Nothing registers or leaves while a walk is under way.
template <class T> class BySerial {
public:
    using Entry = std::pair<std::uint64_t, T*>;
    void Set(std::uint64_t serial, T* item) {
        auto it = Find(serial);
        if (it != m_entries.end() && it->first == serial)
            it->second = item;
        else
            m_entries.insert(it, {serial, item});
    }
    void Erase(std::uint64_t serial) {
        auto it = Find(serial);
        if (it != m_entries.end() && it->first == serial) m_entries.erase(it);
    }
    std::size_t size() const { return m_entries.size(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    typename std::vector<Entry>::iterator Find(std::uint64_t serial) {
        return std::lower_bound(m_entries.begin(), m_entries.end(), serial,
                                [](const Entry& e, std::uint64_t s) { return e.first < s; });
    }
    std::vector<Entry> m_entries;
};

// Bullet's world whose AABB pass leaves out the objects that sit out the current sub-step.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    DynamicsWorld(WorldImpl& impl, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                  btConstraintSolver* solver, btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), m_impl(impl) {}
    void updateAabbs() override;
    // Kinematic bodies take their velocities from the step's plan, not from their last two poses.
    void saveKinematicState(btScalar timeStep) override;
    // Predictive contacts come only from bodies with a motion threshold, and ours have none.
    void createPredictiveContacts(btScalar timeStep) override;
    // Bullet's pass without its damping where that is zero (drag is the world's own); where the
    // bodies head, which only sizes their boxes, comes from IntegratePose.
    void predictUnconstraintMotion(btScalar timeStep) override;
    // Our bodies carry no motion states: WritePoses writes the scene.
    void synchronizeMotionStates() override {}

private:
    WorldImpl& m_impl;
};

// Bullet's default pools hold 4096 contact manifolds and collision algorithms (about 4 MB) up
// front; a level's few hundred pairs need a fraction of that, and Bullet allocates past a full pool.
inline btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    info.m_customCollisionAlgorithmMaxElementSize = static_cast<int>(MeshContactSize());
    return info;
}

struct WorldImpl {
    explicit WorldImpl(PhysicsWorld& owner);
    ~WorldImpl();
    WorldImpl(const WorldImpl&) = delete;
    WorldImpl& operator=(const WorldImpl&) = delete;

    PhysicsWorld& owner;
    engine::Engine& engine;
    std::shared_ptr<char> alive = std::make_shared<char>(0);

    btDefaultCollisionConfiguration config{PoolSizes()};
    btCollisionDispatcher dispatcher;
    std::unique_ptr<SweepBroadphase> broadphase = std::make_unique<SweepBroadphase>();
    Solver solver;
    DynamicsWorld world;
    std::unique_ptr<btOverlapFilterCallback> pairFilter;
    btVector3 gravity{0, -9.81f, 0};

    std::array<std::string, PhysicsWorld::kLayerCount> layerNames;
    std::array<std::uint32_t, PhysicsWorld::kLayerCount> layerMatrix{};  // bit b of row a: a and b collide
    std::set<std::pair<std::uint64_t, std::uint64_t>> ignoredPairs;
    // A bit for each serial that some ignored pair names, or once named (a pair's end leaves its
    // bits): most pairs tested in a step name a collider without any, and skip the set.
    std::vector<std::uint64_t> ignoringSerials;
    void NoteIgnoring(std::uint64_t serial) {
        if (serial / 64 >= ignoringSerials.size()) ignoringSerials.resize(serial / 64 + 1);
        ignoringSerials[serial / 64] |= std::uint64_t{1} << (serial % 64);
    }
    bool MayIgnore(std::uint64_t serial) const {
        return serial / 64 < ignoringSerials.size() && (ignoringSerials[serial / 64] >> (serial % 64) & 1);
    }

    // Registered components by serial: creation order, which every loop follows.
    BySerial<Rigidbody> bodies;
    BySerial<Collider> colliders;
    BySerial<Joint> joints;
    std::vector<Rigidbody*> bodyOrder;  // parents before children
    std::vector<Collider*> bodyTriggers;  // triggers that move with a body, refreshed every step
    bool bodyOrderDirty = true;
    std::uint64_t nextSerial = 1;
    std::uint64_t bodySetVersion = 1;
    bool structureDirty = true;
    bool filtersDirty = false;  // cached contacts must be re-checked against the filters
    std::uint32_t dirtyLayerBits = 0;                  // layers whose pairs are re-checked
    std::set<const btCollisionObject*> dirtyObjects;   // objects whose pairs are re-checked

    int subSteps = 3;  // see PhysicsWorld.h
    bool stepping = false;
    bool lastSubStep = true;  // during a step's last sub-step (and before the first step)
    bool dispatching = false;
    double frameTime = 0;  // engine game time of the current frame, captured at frame start
    bool frameTimeValid = false;
    float lastStep = 0.02f;

    // Contact tracking (ContactEvents.cpp).
    std::map<PairKey, PairRecord> current;  // pairs the game has seen enter
    std::map<PairKey, btVector3> stepImpulses;
    std::vector<std::uint64_t> pendingRemovals;

    // --- registration and placement (WorldSync.cpp)
    std::uint64_t SerialOf(Collider& c);
    void RegisterCollider(Collider& c);
    void UnregisterCollider(Collider& c);
    // Removal without callbacks, for a collider destroyed while still registered.
    void ForgetCollider(Collider& c);
    void RegisterBody(Rigidbody& b);
    void UnregisterBody(Rigidbody& b);
    void RegisterJoint(Joint& j);
    void UnregisterJoint(Joint& j);
    // Brings Bullet in line with the components: attachments, shapes, compounds, joints.
    void Flush();
    // Notices transforms, layers and hierarchy changed by game code since the last step.
    void Poll();
    std::uint64_t polledHierarchy = ~std::uint64_t{0};  // engine::Transform::HierarchyClock at the last Poll
    std::uint64_t polledScales = ~std::uint64_t{0};     // engine::Transform::ScaleClock at the last Poll
    void Resolve(Collider& c);
    void Unplace(Collider& c);
    void EnsureShape(Collider& c, bool convexOnly);
    void PlaceOwnObject(Collider& c);
    void RebuildBody(Rigidbody& b);
    void ApplyBodyKind(Rigidbody& b);
    void ApplyFactors(Rigidbody& b);
    void ApplyCcd(Rigidbody& b);
    void UpdateFilterBits(btCollisionObject& obj);
    void CleanPairsOf(btCollisionObject& obj);
    void ColliderShapeChanged(Collider& c);
    void ColliderTriggerChanged(Collider& c);
    void BodyKindChanged(Rigidbody& b);
    void SortBodies();
    std::uint64_t ChainIdentity(const Rigidbody& b) const;  // changes with the transforms on its chain
    bool ChainMoved(const Rigidbody& b) const;  // its transform chain changed since RecordChain
    void RecordChain(Rigidbody& b);
    Rigidbody* FindBodyAbove(const engine::Transform& t, const Rigidbody* exclude) const;
    btTransform ColliderFrame(const Collider& c) const;  // shape frame in world, from transforms
    void UpdateJoint(Joint& j);
    void RemoveConstraint(Joint& j);

    // --- the step (WorldStep.cpp)
    void Step(float dt);
    void SyncPoses();
    std::uint64_t syncStamp = 0;
    // World rotations worked out during one SyncPoses, by transform (a cache: a slot may be taken
    // over by another transform).
    struct RotationSlot {
        const engine::Transform* transform = nullptr;
        std::uint64_t stamp = 0;
        engine::Quat rotation;
    };
    std::array<RotationSlot, 64> rotationMemo{};
    engine::Quat WorldRotation(const engine::Transform& t);
    void DetectMoves();
    void Simulate(float dt);
    void FinishStep();
    void WritePoses(float alpha, float dt);
    float AlphaAtFrameTime(float dt) const;
    void Teleport(Rigidbody& b, const btTransform& objectPose);
    void ClampFastMotion(Rigidbody& b, const btTransform& before);
    std::vector<std::pair<Rigidbody*, btTransform>> sweepStarts;  // continuous bodies, per sub-step
    std::vector<Rigidbody*> kinematicBodies, dynamicBodies;  // in the world, in body order, this step
    std::vector<Joint*> breakableJoints;  // holding this step, with a finite break force or torque
    std::uint64_t subStepMark = 0;  // counts sub-steps
    void CheckJointBreaks();
    void FreezeCarriedBodies(float dt);
    struct Box {
        btVector3 lo, hi;
    };
    struct {
        std::vector<Rigidbody*> dynamics, wereFrozen;
        std::vector<Box> boxes;
    } freezeScratch;  // FreezeCarriedBodies' lists, kept for their storage
    // Triggers onto their bodies: as the bodies stand, or (`atEnd`) at their end-of-step poses.
    void PlaceBodyTriggers(bool atEnd);
    // Whether an object waits for the step's last sub-step: triggers, whose notices are read once
    // per step, and frozen bodies (BodyState::frozen).
    bool SitsOut(const btCollisionObject& obj) const;
    bool Frozen(const btCollisionObject& obj) const;
    // The object's box as of the last step, for queries (a frozen body's or a trigger's is made from
    // its shape).
    void CurrentBox(const btCollisionObject& obj, btVector3& lo, btVector3& hi) const;
    void SetPlannedVelocities();

    // --- filters (CollisionFilter.cpp)
    bool ShouldCollide(const Collider& a, const Collider& b) const;
    bool LayersCollide(int a, int b) const;
    // Whether the narrow phase should run for two collision objects at all.
    bool ObjectsMayInteract(const btCollisionObject& a, const btCollisionObject& b) const;
    void MarkFiltersDirty() { filtersDirty = true; }
    // Offers the pairs of an object whose rules were relaxed to the broadphase filter again.
    void RefindPairs(btCollisionObject& obj);
    void CleanFilteredPairs();
    static void InstallGlobalCallbacks();

    // --- contacts (ContactEvents.cpp)
    void AccumulateImpulses();
    // This step's pairs, by key (one record each, its points in manifold order).
    using StepPairs = std::vector<std::pair<PairKey, PairRecord>>;
    void GatherPairs(StepPairs& next);
    struct Touch {
        PairKey key;
        Collider* c0;
        Collider* c1;
        const btManifoldPoint* point;
        bool trigger;
    };
    std::vector<Touch> touches;  // GatherPairs' list, kept for its storage
    void DispatchEvents();
    void ColliderRemoved(Collider& c);
    void ProcessRemovals();
    void Send(const PairRecord& record, int kind, const PairKey& key);  // kind: 0 enter, 1 stay, 2 exit
    bool EventAllowed(const Collider& a, const Collider& b, bool trigger) const;
    Collider* ColliderOf(const btCollisionObject* obj, int childIndex) const;
};

std::unique_ptr<btOverlapFilterCallback> MakePairFilter();
// Δω for a torque (impulse) on a body that may turn only about its free world axes: the inverse of
// the inertia restricted to those axes, so that a body turning about z alone responds with 1 / Izz.
btVector3 InverseInertiaFree(const BodyState& bs, const btVector3& torque);
// Torque about the anchor the joint applied to its own body in the last sub-step.
btVector3 JointTorqueAboutAnchor(const Joint& j);
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

// Bullet object of a collider's own placement or of its body; null while unplaced.
btCollisionObject* ObjectOf(const Collider& c);
// The transform's world pose (scale dropped).
btTransform WorldPose(const engine::Transform& t);
btVector3 AbsScale(engine::Vec3 s);

}  // namespace physics::detail
