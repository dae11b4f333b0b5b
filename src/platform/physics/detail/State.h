#pragma once
// Private to the physics adapter: the Bullet-side state behind each component.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/Joint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/Bullet.h"
#include "platform/physics/detail/LightJoint.h"

namespace physics::detail {

struct WorldImpl;

// What a Bullet collision object stands for; btCollisionObject::getUserPointer() points at one.
struct ObjectRef {
    enum class Kind { Body, Static, Trigger };
    Kind kind = Kind::Static;
    Rigidbody* body = nullptr;     // Kind::Body
    Collider* collider = nullptr;  // Kind::Static, Kind::Trigger
};

// A collider's Bullet shape with what mass properties need. Owned by the collider; a body's compound
// shape only points at it.
struct ShapeBuild {
    std::unique_ptr<btCollisionShape> shape;
    // Triangle data an exact mesh shape reads from (kept alive beside it).
    std::vector<btVector3> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
    std::unique_ptr<btTriangleInfoMap> edgeInfo;
    bool isMesh = false;          // an exact (concave) triangle mesh: static placements only
    float volume = 0;             // m³
    btVector3 centroid{0, 0, 0};  // in the shape's frame
    btMatrix3x3 inertia;          // about the centroid, shape frame, per kilogram
    float minHalfExtent = 0.05f;  // sizes the swept sphere of continuous collision detection
};

struct ColliderState {
    WorldImpl* world = nullptr;               // set while registered
    std::weak_ptr<char> worldAlive;           // the last world, to forget ignore pairs on destruction
    WorldImpl* lastWorld = nullptr;
    std::uint64_t serial = 0;                 // assigned at first registration, never reused
    bool registered = false;
    enum class Placement { None, Compound, Static, Trigger };
    Placement placement = Placement::None;
    Rigidbody* attached = nullptr;            // nearest registered ancestor body
    int childIndex = -1;                      // in the attached body's compound
    ObjectRef ref;
    std::unique_ptr<ShapeBuild> shape;
    btVector3 builtScale{1, 1, 1};
    bool builtConvex = false;
    bool shapeDirty = true;
    std::unique_ptr<btCollisionObject> object;  // Static and Trigger placements
    btTransform relToBody = btTransform::getIdentity();  // shape frame in the attached body object's frame
    bool resolveDirty = true;
    std::uint64_t bodySetVersion = 0;
    std::uint64_t ptrHash = 0, poseHash = 0, relHash = 0;
    // When the three were last made together, and for which body transform: they hold while the
    // chain has not changed since (engine::Transform::Clock).
    std::uint64_t hashedAt = 0;
    const engine::Transform* hashedStop = nullptr;
    int layer = 0;
};

struct BodyState {
    WorldImpl* world = nullptr;
    std::uint64_t serial = 0;
    bool registered = false;
    ObjectRef ref;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<Collider*> colliders;  // compound children, in child order
    btTransform com = btTransform::getIdentity();  // object frame -> Bullet body (principal) frame
    btTransform comInverse = btTransform::getIdentity();  // com.inverse(), which every step needs often
    void SetCom(const btTransform& t) {
        com = t;
        comInverse = t.inverse();
    }
    btVector3 principal{1, 1, 1};                   // principal moments for the current mass
    bool massDirty = true;
    bool comOverride = false;
    btVector3 comValue{0, 0, 0};
    bool inertiaOverride = false;
    btVector3 inertiaValue{1, 1, 1};
    bool inertiaRotationOverride = false;
    btQuaternion inertiaRotationValue = btQuaternion::getIdentity();
    float ccdExtent = 0.05f;
    btVector3 lossyScale{1, 1, 1};
    std::uint64_t chainRecordedAt = 0;  // engine::Transform::Clock when its chain was last taken as it stood
    std::uint64_t ptrHash = 0;
    int depth = 0;
    Rigidbody* carrier = nullptr;  // nearest registered ancestor body
    btTransform relToCarrier = btTransform::getIdentity();
    btTransform scenePose = btTransform::getIdentity();  // its transform's pose, read once per SyncPoses
    std::uint64_t scenePoseStamp = 0;
    // Requests for the next step.
    bool movePosition = false, moveRotation = false;
    btVector3 movePositionValue{0, 0, 0};
    btQuaternion moveRotationValue = btQuaternion::getIdentity();
    bool writeAfterStep = false;  // a kinematic body moved by MovePosition writes its transform
    // The kinematic plan of the current step (object poses).
    bool follows = false;
    // A follower that nothing dynamic can touch during this step: it is placed, and its pairs
    // tested, in the last sub-step only (a rider riding as one figure costs one update a step).
    bool frozen = false;
    btTransform kinStart = btTransform::getIdentity(), kinEnd = btTransform::getIdentity();
    btTransform kinAhead = btTransform::getIdentity();  // where the last sub-step was headed
    btTransform carrierTail = btTransform::getIdentity();  // a follower's frame in its carrier's body frame
    btTransform endPose = btTransform::getIdentity();  // the object's pose at the end of the step's sub-steps
    // As a carrier: its pose at the end of the current sub-step, for the bodies it carries.
    btTransform subStepAhead = btTransform::getIdentity();
    std::uint64_t subStepAheadMark = 0;
    btVector3 kinLinear{0, 0, 0}, kinAngular{0, 0, 0};  // velocities for the current sub-step
    // Forces for the next step.
    btVector3 linearAcceleration{0, 0, 0};
    btVector3 torque{0, 0, 0};
    btVector3 angularAcceleration{0, 0, 0};
    // Object poses at the end of the last two steps, for interpolation; and what was last written.
    btTransform prevPose = btTransform::getIdentity(), curPose = btTransform::getIdentity();
    bool hasWritten = false;
    btTransform written = btTransform::getIdentity();
    btVector3 stepStartVelocity{0, 0, 0};
};

struct JointState {
    WorldImpl* world = nullptr;
    std::uint64_t serial = 0;
    bool registered = false;
    // The constraint: a LightJoint where the joint's axes allow one, else Bullet's 6-dof one.
    std::unique_ptr<btTypedConstraint> constraint;
    btGeneric6DofSpring2Constraint* sixDof = nullptr;
    LightJoint* light = nullptr;
    btJointFeedback feedback;
    Rigidbody* bodyA = nullptr;  // the bodies the constraint holds
    Rigidbody* bodyB = nullptr;
    // The own body as last found, while it is registered and the world's set of bodies unchanged.
    Rigidbody* ownBody = nullptr;
    std::uint64_t ownBodySetVersion = 0;
    bool inWorld = false;
    bool addedWithCollisionsDisabled = false;
    bool connectPending = true;  // the relative pose is captured when the constraint is made
    btQuaternion relRotation = btQuaternion::getIdentity();  // own body rotation in the connected body's frame
    bool missingBodyLogged = false;
    bool breaking = false;  // exceeded its break force or torque during this step
    bool broken = false;    // broke: holds nothing until destroyed
    // The constraint's frames in the two bodies, and what they were built from (compared bit for bit).
    struct FrameInputs {
        engine::Vec3 axis, secondary, anchorA, anchorB;  // anchors scaled
        btQuaternion relRotation;
        btTransform comInverseA, comInverseB;
    };
    static_assert(sizeof(FrameInputs) == 4 * sizeof(engine::Vec3) + sizeof(btQuaternion) + 2 * sizeof(btTransform),
                  "compared byte for byte: no padding");
    FrameInputs frameInputs;
    bool framesBuilt = false;
    btTransform inA, inB;
};

// Reaches the private parts of the components for the adapter's own code.
struct Access {
    static ColliderState& State(const Collider& c) { return *c.m_state; }
    static BodyState& State(const Rigidbody& b) { return *b.m_state; }
    static JointState& State(const Joint& j) { return *j.m_state; }
    static WorldImpl& Impl(const PhysicsWorld& w) { return *w.m_impl; }
    static bool QueriesHitTriggers(const PhysicsWorld& w) { return w.m_queriesHitTriggers; }
    static std::unique_ptr<ShapeBuild> Build(const Collider& c, engine::Vec3 scale, bool convexOnly) {
        return c.BuildShape(scale, convexOnly);
    }
    static engine::Vec3 Center(const Collider& c) { return c.ShapeCenter(); }
    static engine::Vec3 SecondaryAxis(const Joint& j) { return j.SecondaryAxis(); }
    static void DescribeAxes(const Joint& j, Joint::Axes& out) { j.DescribeAxes(out); }
};

}  // namespace physics::detail
