// The fixed step: reading poses from the scene, kinematic plans, the internal sub-steps with forces,
// drag, freezes and the angular cap, and writing the results back to the transforms.

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/GameObject.h"
#include "platform/physics/detail/Integration.h"
#include "platform/physics/detail/LaneMath.h"
#include "platform/physics/detail/WorldImpl.h"

namespace physics::detail {

namespace {

btTransform Interpolate(const btTransform& a, const btTransform& b, btScalar t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    btQuaternion qa, qb;
    a.getBasis().getRotation(qa);
    b.getBasis().getRotation(qb);
    return btTransform(qa.slerp(qb, t), a.getOrigin().lerp(b.getOrigin(), t));
}

}  // namespace

btVector3 InverseInertiaFree(const BodyState& bs, const btVector3& torque) {
    const btRigidBody& rb = *bs.body;
    const btVector3& f = rb.getAngularFactor();
    int freeAxes[3];
    int n = 0;
    for (int i = 0; i < 3; ++i)
        if (f[i] != 0) freeAxes[n++] = i;
    if (n == 0) return {0, 0, 0};
    const btMatrix3x3& r = rb.getWorldTransform().getBasis();
    if (n == 3) {
        const btVector3 inv(1 / bs.principal.x(), 1 / bs.principal.y(), 1 / bs.principal.z());
        return Mul(Mul(r.scaled(inv), r.transpose()), torque);
    }
    // The world inertia's entries that the free axes need, each summed as the product
    // r.scaled(principal) * r.transpose() sums it (a body kept to the plane needs one).
    const btVector3& pr = bs.principal;
    const auto inertia = [&](int i, int j) {
        return r[i][0] * pr.x() * r[j][0] + r[i][1] * pr.y() * r[j][1] + r[i][2] * pr.z() * r[j][2];
    };
    btVector3 out(0, 0, 0);
    if (n == 1) {
        const int k = freeAxes[0];
        out[k] = torque[k] / inertia(k, k);
        return out;
    }
    const int p = freeAxes[0], q = freeAxes[1];
    const btScalar a = inertia(p, p), b = inertia(p, q), c = inertia(q, p), d = inertia(q, q);
    const btScalar det = a * d - b * c;
    if (std::fabs(det) < 1e-12f) return out;
    out[p] = (d * torque[p] - b * torque[q]) / det;
    out[q] = (-c * torque[p] + a * torque[q]) / det;
    return out;
}

namespace {

void Capped(btRigidBody& rb, float maxAngular) {
    rb.setLinearVelocity(rb.getLinearVelocity() * rb.getLinearFactor());
    btVector3 w = rb.getAngularVelocity() * rb.getAngularFactor();
    const btScalar len = w.length();
    if (len > maxAngular && len > 0) w *= maxAngular / len;
    rb.setAngularVelocity(w);
}

bool InWorld(const Rigidbody& b) {
    const BodyState& bs = Access::State(b);
    return bs.registered && bs.body;
}

// The first surface a sphere moving with a body would hit, by the world's rules of who collides.
struct SweepCallback final : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const WorldImpl& w, const Rigidbody& b, const btVector3& from, const btVector3& to, btScalar radius,
                  btScalar allowed)
        : ClosestConvexResultCallback(from, to), world(w), body(b), self(*Access::State(b).body), allowedPenetration(allowed) {
        m_collisionFilterGroup = self.getBroadphaseHandle()->m_collisionFilterGroup;
        m_collisionFilterMask = self.getBroadphaseHandle()->m_collisionFilterMask;
        sweepMin = from;
        sweepMin.setMin(to);
        sweepMax = from;
        sweepMax.setMax(to);
        const btVector3 pad(radius, radius, radius);
        sweepMin -= pad;
        sweepMax += pad;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (other == &self || !other->hasContactResponse()) return false;
        // The broadphase offers every box: only those the swept sphere's box meets.
        btVector3 lo, hi;
        world.CurrentBox(*other, lo, hi);
        if (!TestAabbAgainstAabb2(sweepMin, sweepMax, lo, hi)) return false;
        if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
        return world.ObjectsMayInteract(self, *other);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Moving away from that surface, along it, or into it by less than the narrow phase catches.
        if (n.dot(m_convexToWorld - m_convexFromWorld) >= -allowedPenetration) return 1;
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        if (const Collider* other = world.ColliderOf(r.m_hitCollisionObject, child)) {
            bool collides = false;
            for (const Collider* mine : Access::State(body).colliders) collides = collides || world.ShouldCollide(*mine, *other);
            if (!collides) return 1;
        }
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }

    const WorldImpl& world;
    const Rigidbody& body;
    const btRigidBody& self;
    btScalar allowedPenetration;
    btVector3 sweepMin, sweepMax;
};

}  // namespace

void WorldImpl::ClampFastMotion(Rigidbody& b, const btTransform& before) {
    BodyState& bs = Access::State(b);
    btRigidBody& rb = *bs.body;
    const btTransform after = rb.getWorldTransform();
    if ((after.getOrigin() - before.getOrigin()).length() <= bs.ccdExtent) return;
    // Bullet's motion clamping, for compound bodies: an inscribed sphere swept along the sub-step's
    // motion stops the body where it would first pass through a surface; the next sub-step's
    // contact does the rest.
    btSphereShape sphere(bs.ccdExtent * 0.8f);
    const btScalar allowed = std::min(world.getDispatchInfo().m_allowedCcdPenetration, bs.ccdExtent * 0.5f);
    SweepCallback cb(*this, b, before.getOrigin(), after.getOrigin(), sphere.getRadius() + allowed, allowed);
    world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), before.getOrigin()),
                          btTransform(btQuaternion::getIdentity(), after.getOrigin()), cb, allowed);
    if (!cb.hasHit() || cb.m_closestHitFraction >= 1) return;
    const btTransform at = Interpolate(before, after, cb.m_closestHitFraction);
    rb.setWorldTransform(at);
    rb.setInterpolationWorldTransform(at);
    world.updateSingleAabb(&rb);
}

float WorldImpl::AlphaAtFrameTime(float dt) const {
    if (!frameTimeValid || dt <= 0) return 1;
    const double remaining = frameTime - engine.time().fixedTime();
    return static_cast<float>(std::clamp(remaining / dt, 0.0, 1.0));
}

void WorldImpl::Step(float dt) {
    if (!(dt > 0)) return;
    lastStep = dt;
    Poll();
    Flush();
    if (filtersDirty) CleanFilteredPairs();
    for (auto& [serial, joint] : joints) UpdateJoint(*joint);
    bodyTriggers.clear();
    for (auto& [serial, collider] : colliders) {
        const ColliderState& st = Access::State(*collider);
        if (st.placement == ColliderState::Placement::Trigger && st.attached && st.object) bodyTriggers.push_back(collider);
    }
    SyncPoses();
    stepping = true;
    Simulate(dt);
    stepping = false;
    FinishStep();
    // Inside the engine's loop the frame's time is known: interpolated bodies show the pose at it.
    const float alpha = engine.time().inFixedStep() ? AlphaAtFrameTime(dt) : 1.0f;
    WritePoses(alpha, dt);
    CheckJointBreaks();
    DispatchEvents();
}

void WorldImpl::Teleport(Rigidbody& b, const btTransform& objectPose) {
    BodyState& bs = Access::State(b);
    const btTransform pose = Mul(objectPose, bs.com);
    bs.body->setWorldTransform(pose);
    bs.body->setInterpolationWorldTransform(pose);
    bs.body->activate(true);
    bs.prevPose = bs.curPose = objectPose;
    world.updateSingleAabb(bs.body.get());
}

engine::Quat WorldImpl::WorldRotation(const engine::Transform& t) {
    // Composed from the root down, as Transform::rotation() does, so the bits are the same; a
    // parent's rotation serves all its children (a rider's bones share most of their chain).
    const engine::Transform* parent = t.parent();
    if (!parent) return t.localRotation();
    const auto key = reinterpret_cast<std::uintptr_t>(parent);
    RotationSlot& slot = rotationMemo[(key >> 4) * 0x9E3779B97F4A7C15ull >> 58];
    if (slot.transform != parent || slot.stamp != syncStamp) slot = {parent, syncStamp, WorldRotation(*parent)};
    return slot.rotation * t.localRotation();
}

[[gnu::flatten]] void WorldImpl::SyncPoses() {
    // Transforms hold still here: a pose read once (a follower's carrier's, mostly) serves again.
    ++syncStamp;
    auto scenePose = [&](Rigidbody& b) -> const btTransform& {
        BodyState& bs = Access::State(b);
        if (bs.scenePoseStamp != syncStamp) {
            bs.scenePose = MakeTransform(b.transform().position(), WorldRotation(b.transform()));
            bs.scenePoseStamp = syncStamp;
        }
        return bs.scenePose;
    };
    for (Rigidbody* b : bodyOrder) {
        if (!InWorld(*b)) continue;
        BodyState& bs = Access::State(*b);
        btRigidBody& rb = *bs.body;
        bs.stepStartVelocity = rb.getLinearVelocity();
        const bool moveRequest = bs.movePosition || bs.moveRotation;
        const bool follows = b->isKinematic() && !moveRequest && bs.carrier && InWorld(*bs.carrier);
        // A dynamic body left alone and a follower (placed by its carrier) need no pose of their own here.
        const bool ownPose = moveRequest || (b->isKinematic() && !follows);
        const btTransform physics = ownPose ? Mul(rb.getWorldTransform(), bs.comInverse) : btTransform::getIdentity();
        btTransform requested = physics;
        if (bs.movePosition) requested.setOrigin(bs.movePositionValue);
        if (bs.moveRotation) requested.setRotation(bs.moveRotationValue);
        bs.movePosition = bs.moveRotation = false;
        // Game code (or a moved parent) changed the transform since we last wrote it. Nothing here
        // writes a transform: from here on a changed chain means one of our own writes (to a
        // parent body).
        const bool moved = ChainMoved(*b);
        RecordChain(*b);
        bs.follows = follows;
        if (!b->isKinematic()) {
            if (moveRequest) {
                Teleport(*b, requested);
            } else if (moved) {
                Teleport(*b, scenePose(*b));
            }
            continue;
        }
        bs.kinLinear.setZero();
        bs.kinAngular.setZero();
        if (follows) {
            bs.relToCarrier = Mul(scenePose(*bs.carrier).inverse(), scenePose(*b));
            continue;
        }
        btTransform end = physics;
        if (moveRequest) {
            end = requested;
            bs.writeAfterStep = true;
        } else if (moved) {
            end = scenePose(*b);
        }
        bs.kinStart = physics;
        bs.kinEnd = end;
    }
}

void WorldImpl::DetectMoves() {
    // Between steps only game code touches transforms: a dynamic body whose transform (or a
    // parent's) changed is teleported now, before a frame's interpolation could overwrite the move.
    // Kinematic bodies pick their moves up at the next step.
    for (Rigidbody* b : bodyOrder) {
        if (!InWorld(*b) || b->isKinematic() || !ChainMoved(*b)) continue;
        Teleport(*b, WorldPose(b->transform()));
        RecordChain(*b);
    }
}

namespace {

using Box = WorldImpl::Box;

Box BoxOf(const WorldImpl& w, const btCollisionObject& obj) {
    Box b;
    w.CurrentBox(obj, b.lo, b.hi);
    return b;
}

bool Near(const Box& a, const Box& b, btScalar gap) {
    for (int i = 0; i < 3; ++i)
        if (a.lo[i] - gap > b.hi[i] || b.lo[i] - gap > a.hi[i]) return false;
    return true;
}

// The fastest any point of the body within `reach` of its centre of mass moves.
btScalar PointSpeed(const btRigidBody& rb, btScalar reach) {
    return rb.getLinearVelocity().length() + rb.getAngularVelocity().length() * reach;
}

// Slack on top of the motion bounds below (metres).
constexpr btScalar kFreezeMargin = 0.05f;

}  // namespace

bool WorldImpl::Frozen(const btCollisionObject& obj) const {
    const auto* ref = static_cast<const ObjectRef*>(obj.getUserPointer());
    return ref && ref->kind == ObjectRef::Kind::Body && Access::State(*ref->body).frozen;
}

bool WorldImpl::SitsOut(const btCollisionObject& obj) const {
    const auto* ref = static_cast<const ObjectRef*>(obj.getUserPointer());
    return ref && (ref->kind == ObjectRef::Kind::Trigger || Frozen(obj));
}

void WorldImpl::CurrentBox(const btCollisionObject& obj, btVector3& lo, btVector3& hi) const {
    const btBroadphaseProxy* p = obj.getBroadphaseHandle();
    if (p && !SitsOut(obj)) {
        lo = p->m_aabbMin;
        hi = p->m_aabbMax;
        return;
    }
    // The broadphase box of a frozen body stays where it was, and a trigger's may lag behind it
    // (as Bullet makes boxes, with the contact threshold around the shape).
    obj.getCollisionShape()->getAabb(obj.getWorldTransform(), lo, hi);
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    lo -= threshold;
    hi += threshold;
}

void DynamicsWorld::updateAabbs() {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* obj = m_collisionObjects[i];
        if (!m_forceUpdateAllAabbs && !obj->isActive()) continue;
        // Nothing needs the pairs of a frozen body: its box waits until it thaws.
        if (m_impl.Frozen(*obj) || (!m_impl.lastSubStep && m_impl.SitsOut(*obj))) continue;
        updateSingleAabb(obj);
    }
}

[[gnu::flatten]] void WorldImpl::FreezeCarriedBodies(float dt) {
    // Candidates: kinematic bodies that follow their carrier (a rider riding as one figure).
    std::vector<Rigidbody*>& dynamics = freezeScratch.dynamics;
    std::vector<Rigidbody*>& wereFrozen = freezeScratch.wereFrozen;
    std::vector<Box>& dynamicBoxes = freezeScratch.boxes;
    dynamics.clear();
    wereFrozen.clear();
    dynamicBoxes.clear();
    btScalar fastest = 0;
    for (Rigidbody* b : bodyOrder) {
        BodyState& bs = Access::State(*b);
        if (bs.frozen) wereFrozen.push_back(b);
        bs.frozen = false;
        if (!InWorld(*b)) continue;
        if (b->isKinematic()) {
            bs.frozen = subSteps > 1 && bs.follows;
            continue;
        }
        dynamics.push_back(b);
        const Box box = BoxOf(*this, *bs.body);
        dynamicBoxes.push_back(box);
        fastest = std::max(fastest, PointSpeed(*bs.body, (box.hi - box.lo).length()));
    }
    // A joint that acts needs both its bodies where they are in every sub-step.
    for (auto& [serial, joint] : joints) {
        const JointState& js = Access::State(*joint);
        if (!js.constraint || !js.inWorld || !js.constraint->isEnabled()) continue;
        for (Rigidbody* b : {js.bodyA, js.bodyB})
            if (b) Access::State(*b).frozen = false;
    }
    // So does one that a dynamic body could reach during the step. A body's motion is bounded by
    // twice the fastest point speed at the start of the step (a body struck during the step takes
    // at most about that), for the follower by its outermost carrier's motion.
    for (Rigidbody* b : bodyOrder) {
        BodyState& bs = Access::State(*b);
        if (!bs.frozen) continue;
        // Bodies on layers that never meet it (a rider's parts and the vehicle) need no box test:
        // the box and its gap are worked out at the first body that might meet it.
        const btBroadphaseProxy* mine = bs.body->getBroadphaseHandle();
        bool measured = false;
        Box box;
        btScalar gap = 0;
        for (std::size_t i = 0; i < dynamics.size(); ++i) {
            const btRigidBody& other = *Access::State(*dynamics[i]).body;
            const btBroadphaseProxy* theirs = other.getBroadphaseHandle();
            if (mine && theirs &&
                (!(mine->m_collisionFilterGroup & theirs->m_collisionFilterMask) ||
                 !(theirs->m_collisionFilterGroup & mine->m_collisionFilterMask)))
                continue;
            if (!measured) {
                measured = true;
                const Rigidbody* root = bs.carrier;
                while (root && root->isKinematic() && Access::State(*root).follows) root = Access::State(*root).carrier;
                box = BoxOf(*this, *bs.body);
                btScalar own = 0;
                if (root && InWorld(*root)) {
                    const btRigidBody& rr = *Access::State(*root).body;
                    own = PointSpeed(rr, (btScalar(0.5) * (box.lo + box.hi) - rr.getCenterOfMassPosition()).length() +
                                             btScalar(0.5) * (box.hi - box.lo).length());
                }
                gap = 2 * (own + fastest) * dt + kFreezeMargin;
            }
            if (Near(box, dynamicBoxes[i], gap) && ObjectsMayInteract(*bs.body, other)) {
                bs.frozen = false;
                break;
            }
        }
    }
    // A body that moves in every sub-step needs its carriers placed there too.
    for (auto it = bodyOrder.rbegin(); it != bodyOrder.rend(); ++it) {
        const BodyState& bs = Access::State(**it);
        if (!bs.frozen && bs.follows && bs.carrier) Access::State(*bs.carrier).frozen = false;
    }
    // A thawed body's box catches up before its pairs count again.
    for (Rigidbody* b : wereFrozen)
        if (InWorld(*b) && !Access::State(*b).frozen) world.updateSingleAabb(Access::State(*b).body.get());
}

[[gnu::flatten]] void WorldImpl::Simulate(float dt) {
    const int k = std::max(1, subSteps);
    const btScalar h = dt / static_cast<btScalar>(k);
    FreezeCarriedBodies(dt);
    // Nothing changes a body's kind or membership until the step ends.
    kinematicBodies.clear();
    dynamicBodies.clear();
    for (Rigidbody* b : bodyOrder)
        if (InWorld(*b)) (b->isKinematic() ? kinematicBodies : dynamicBodies).push_back(b);
    // A follower keeps its place under its carrier for the whole step.
    for (Rigidbody* b : kinematicBodies) {
        BodyState& bs = Access::State(*b);
        if (bs.follows) bs.carrierTail = Mul(Access::State(*bs.carrier).comInverse, bs.relToCarrier);
    }
    // Joints that can break, which only the break test below needs to see.
    breakableJoints.clear();
    for (auto& [serial, joint] : joints) {
        const JointState& js = Access::State(*joint);
        constexpr float never = std::numeric_limits<float>::infinity();
        if (js.constraint && js.inWorld && js.constraint->isEnabled() && (joint->breakForce != never || joint->breakTorque != never))
            breakableJoints.push_back(joint);
    }
    for (int i = 0; i < k; ++i) {
        const btScalar t0 = static_cast<btScalar>(i) / static_cast<btScalar>(k);
        const btScalar t1 = static_cast<btScalar>(i + 1) / static_cast<btScalar>(k);
        lastSubStep = i == k - 1;
        // Kinematic bodies: where they are during this sub-step and how fast they move through it.
        ++subStepMark;
        for (Rigidbody* b : kinematicBodies) {
            BodyState& bs = Access::State(*b);
            if (bs.frozen && !lastSubStep) continue;
            btTransform now, next;
            if (bs.follows) {
                BodyState& cs = Access::State(*bs.carrier);
                const btTransform& carrierNow = cs.body->getWorldTransform();
                // Where the carrier heads in this sub-step: worked out once for all it carries.
                if (cs.subStepAheadMark != subStepMark) {
                    const bool carrierKinematic = bs.carrier->isKinematic();
                    btTransformUtil::integrateTransform(carrierNow,
                                                        carrierKinematic ? cs.kinLinear : cs.body->getLinearVelocity(),
                                                        carrierKinematic ? cs.kinAngular : cs.body->getAngularVelocity(), h,
                                                        cs.subStepAhead);
                    cs.subStepAheadMark = subStepMark;
                }
                now = Mul(carrierNow, bs.carrierTail);
                next = Mul(cs.subStepAhead, bs.carrierTail);
            } else {
                // This sub-step starts where the last one was headed.
                now = i == 0 ? Interpolate(bs.kinStart, bs.kinEnd, t0) : bs.kinAhead;
                next = Interpolate(bs.kinStart, bs.kinEnd, t1);
                bs.kinAhead = next;
            }
            const btTransform nowBody = Mul(now, bs.com), nextBody = Mul(next, bs.com);
            CalculateVelocity(nowBody, nextBody, h, bs.kinLinear, bs.kinAngular);
            bs.body->setWorldTransform(nowBody);
            bs.body->setInterpolationWorldTransform(nowBody);
        }
        // Triggers ride with their bodies; their pairs are read once, after the step.
        if (lastSubStep) PlaceBodyTriggers(false);
        // Forces and drag of dynamic bodies.
        for (Rigidbody* b : dynamicBodies) {
            BodyState& bs = Access::State(*b);
            btRigidBody& rb = *bs.body;
            if (!rb.isActive()) continue;
            btVector3 v = rb.getLinearVelocity() + bs.linearAcceleration * rb.getLinearFactor() * h;
            btVector3 w = rb.getAngularVelocity() + InverseInertiaFree(bs, bs.torque * rb.getAngularFactor()) * h +
                          bs.angularAcceleration * rb.getAngularFactor() * h;
            v *= 1 / (1 + b->drag() * h);
            w *= 1 / (1 + b->angularDrag() * h);
            rb.setLinearVelocity(v);
            rb.setAngularVelocity(w);
        }
        sweepStarts.clear();
        for (Rigidbody* b : dynamicBodies)
            if (b->collisionDetectionMode() != CollisionDetectionMode::Discrete && Access::State(*b).body->isActive())
                sweepStarts.emplace_back(b, Access::State(*b).body->getWorldTransform());
        world.stepSimulation(h, 0, h);
        for (auto& [b, before] : sweepStarts) ClampFastMotion(*b, before);
        for (Rigidbody* b : dynamicBodies) {
            btRigidBody& rb = *Access::State(*b).body;
            if (rb.isActive()) Capped(rb, b->maxAngularVelocity());
        }
        AccumulateImpulses();
        for (Joint* joint : breakableJoints) {
            JointState& js = Access::State(*joint);
            if (js.breaking) continue;
            const btVector3 force = js.feedback.m_appliedForceBodyA;
            if (force.length() > joint->breakForce || JointTorqueAboutAnchor(*joint).length() > joint->breakTorque)
                js.breaking = true;
        }
    }
    // End of the step: kinematic bodies arrive where they were sent (carriers before what they
    // carry). Each body's object pose is worked out once for its followers, triggers and FinishStep.
    for (Rigidbody* b : dynamicBodies) {
        BodyState& bs = Access::State(*b);
        bs.endPose = Mul(bs.body->getWorldTransform(), bs.comInverse);
    }
    for (Rigidbody* b : kinematicBodies) {
        BodyState& bs = Access::State(*b);
        btTransform end = bs.kinEnd;
        if (bs.follows) end = Mul(Access::State(*bs.carrier).endPose, bs.relToCarrier);
        const btTransform endBody = Mul(end, bs.com);
        bs.body->setWorldTransform(endBody);
        bs.body->setInterpolationWorldTransform(endBody);
        bs.endPose = Mul(endBody, bs.comInverse);
    }
    PlaceBodyTriggers(true);
    // Past the last sub-step: triggers keep their boxes until the next step's last sub-step, the
    // only one that needs them (queries make a trigger's box from its shape).
    lastSubStep = false;
    world.updateAabbs();
    for (Rigidbody* b : bodyOrder) {
        BodyState& bs = Access::State(*b);
        bs.linearAcceleration.setZero();
        bs.torque.setZero();
        bs.angularAcceleration.setZero();
    }
}

[[gnu::flatten]] void WorldImpl::PlaceBodyTriggers(bool atEnd) {
    for (Collider* c : bodyTriggers) {
        ColliderState& st = Access::State(*c);
        const BodyState& bs = Access::State(*st.attached);
        st.object->setWorldTransform(Mul(atEnd ? bs.endPose : Mul(bs.body->getWorldTransform(), bs.comInverse), st.relToBody));
    }
}

void DynamicsWorld::saveKinematicState(btScalar) { m_impl.SetPlannedVelocities(); }

void DynamicsWorld::createPredictiveContacts(btScalar timeStep) {
    // Bullet integrates every body here to compare its motion with the threshold; continuous
    // detection is the world's own (ClampFastMotion), so every threshold is zero and no body
    // qualifies. What remains of the pass is the reset of the hit fractions.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0) {
            btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
            return;
        }
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1);
}

void DynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject()) continue;
        // Zero damping scales the velocities by pow(1, h), which is exactly 1: two powf calls a body
        // and sub-step for nothing. Our bodies are built without Bullet's additional damping.
        if (body->getLinearDamping() != 0 || body->getAngularDamping() != 0) body->applyDamping(timeStep);
        IntegratePose(body->getWorldTransform(), body->getLinearVelocity(), body->getAngularVelocity(), timeStep,
                      body->getInterpolationWorldTransform());
    }
}

void WorldImpl::SetPlannedVelocities() {
    for (Rigidbody* b : kinematicBodies) {
        btRigidBody& rb = *Access::State(*b).body;
        const BodyState& bs = Access::State(*b);
        rb.setLinearVelocity(bs.kinLinear);
        rb.setAngularVelocity(bs.kinAngular);
        rb.setInterpolationLinearVelocity(bs.kinLinear);
        rb.setInterpolationAngularVelocity(bs.kinAngular);
        rb.setInterpolationWorldTransform(rb.getWorldTransform());
    }
}

[[gnu::flatten]] void WorldImpl::FinishStep() {
    for (Rigidbody* b : bodyOrder) {
        if (!InWorld(*b)) continue;
        BodyState& bs = Access::State(*b);
        const btTransform& pose = bs.endPose;
        if (b->isKinematic()) {
            bs.prevPose = bs.curPose = pose;
        } else {
            bs.prevPose = bs.curPose;
            bs.curPose = pose;
        }
    }
}

[[gnu::flatten]] void WorldImpl::WritePoses(float alpha, float dt) {
    for (Rigidbody* b : bodyOrder) {
        if (!InWorld(*b)) continue;
        BodyState& bs = Access::State(*b);
        btTransform pose = bs.curPose;
        if (b->isKinematic()) {
            if (!bs.writeAfterStep) continue;
            bs.writeAfterStep = false;
        } else if (b->interpolation() == RigidbodyInterpolation::Interpolate) {
            pose = Interpolate(bs.prevPose, bs.curPose, alpha);
        } else if (b->interpolation() == RigidbodyInterpolation::Extrapolate) {
            btTransform ahead;
            btTransformUtil::integrateTransform(Mul(bs.curPose, bs.com), bs.body->getLinearVelocity(),
                                                bs.body->getAngularVelocity(), alpha * dt, ahead);
            pose = Mul(ahead, bs.comInverse);
        }
        // Unchanged pose and untouched chain (no parent written before it): nothing to write.
        if (bs.hasWritten && pose == bs.written && !ChainMoved(*b)) continue;
        bs.written = pose;
        bs.hasWritten = true;
        b->transform().SetPositionAndRotation(PositionOf(pose), RotationOf(pose));
        RecordChain(*b);
    }
}

}  // namespace physics::detail
