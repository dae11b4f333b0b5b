// The solver's one-pass set-up of light joint rows against Bullet's generic set-up of the same
// joint, and its passes over the rows against Bullet's: a solve from either must leave the same
// bits in the bodies and the joints.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/detail/LightJoint.h"
#include "platform/physics/detail/Solver.h"

using namespace physics::detail;

namespace {

// Bullet's own row set-up through the joint's getInfo2, with the mixing folded in afterwards.
class GenericSolver final : public btSequentialImpulseConstraintSolver {
protected:
    // The base call fills the row pool, so the folding has to come after it, and it is done before
    // the iterations read the rows.
    void convertJoints(btTypedConstraint** constraints, int count, const btContactSolverInfo& info) override {
        btSequentialImpulseConstraintSolver::convertJoints(constraints, count, info);
        for (int i = 0; i < m_tmpSolverNonContactConstraintPool.size(); ++i) Solver::FoldMixing(m_tmpSolverNonContactConstraintPool[i]);
    }
};

using Kind = AxisRule::Kind;

// One joint between two bodies. Rules 0 to 2 are the linear axes x, y and z, rules 3 to 5 the
// angular ones. freeAngle counts within the angular three, or is -1 for none: the hinge frees rule
// 5 and passes 2. With the default threshold of infinity the joint does not break.
struct Case {
    const char* name;
    std::array<AxisRule, 6> rules;
    int freeAngle;
    bool staticB;
    btQuaternion turnB;         // B's rotation against A's frame: the angular error
    btVector3 offsetB;          // B's anchor away from A's: the linear error
    btScalar breaking = SIMD_INFINITY;
};

AxisRule Locked(btScalar erp = 0.2f, btScalar cfm = 0) { return {Kind::Locked, 0, 0, 0, erp, cfm}; }
AxisRule Range(btScalar lo, btScalar hi, btScalar bounce, btScalar erp, btScalar cfm) { return {Kind::Range, lo, hi, bounce, erp, cfm}; }
AxisRule Free() { return {}; }

// The bodies keep a pointer to the shape and the joint refers to the bodies, so they are declared
// in that order and destroyed in reverse. Build returns the pair on the heap, which keeps the
// shape's address fixed.
struct Pair {
    btBoxShape shape{btVector3(0.3f, 0.2f, 0.1f)};
    std::unique_ptr<btRigidBody> a, b;
    std::unique_ptr<LightJoint> joint;
};

// Depends on nothing but the case, so two calls give two pairs that start out with the same bits.
std::unique_ptr<Pair> Build(const Case& c) {
    auto p = std::make_unique<Pair>();
    auto body = [&](btScalar mass, const btTransform& pose, const btVector3& v, const btVector3& w) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) p->shape.calculateLocalInertia(mass, inertia);
        auto rb = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, &p->shape, inertia));
        // Also refreshes the world-space inverse inertia for the new rotation. No world steps
        // these bodies, so nothing else would do it before the solve.
        rb->setCenterOfMassTransform(pose);
        rb->setLinearVelocity(v);
        rb->setAngularVelocity(w);
        return rb;
    };
    const btTransform poseA(btQuaternion(btVector3(0.2f, 0.3f, 1), 0.7f), btVector3(1, 2, 0.5f));
    const btTransform frame(btQuaternion(btVector3(0, 0, 1), 0.3f), btVector3(0.25f, -0.1f, 0));
    // Places B so that its joint frame, poseB * frame, equals A's joint frame turned by turnB and
    // shifted by offsetB along A's joint axes. With no turn and no offset the two frames coincide
    // and the joint has no error. An offset of 0.3 along x against a range of -0.1 to 0.1 starts
    // 0.2 beyond the high end.
    const btTransform poseB = poseA * frame * btTransform(c.turnB, c.offsetB) * frame.inverse();
    p->a = body(2, poseA, {1.5f, -0.5f, 0.2f}, {0.3f, -0.2f, 2});
    p->b = body(c.staticB ? 0 : 0.7f, poseB, c.staticB ? btVector3(0, 0, 0) : btVector3(-0.4f, 0.9f, 0),
                c.staticB ? btVector3(0, 0, 0) : btVector3(0, 0.5f, -1.2f));
    p->joint = std::make_unique<LightJoint>(*p->a, *p->b, frame, frame);
    p->joint->SetRules(c.rules, c.freeAngle);
    p->joint->setBreakingImpulseThreshold(c.breaking);
    return p;
}

void Solve(btConstraintSolver& solver, Pair& p) {
    btContactSolverInfo info;
    info.m_timeStep = 1.0f / 240;
    btCollisionObject* bodies[2] = {p.a.get(), p.b.get()};
    btTypedConstraint* joints[1] = {p.joint.get()};
    // A static B is left out of the list, as a world leaves static bodies out of its islands; the
    // solver still reaches it through the joint. There are no manifolds, so the joint's rows are
    // all there is to solve.
    solver.solveGroup(bodies, p.b->getInvMass() > 0 ? 2 : 1, nullptr, 0, joints, 1, info, nullptr, nullptr);
}

// Comparing bits is stricter than comparing floats: 0 and -0 are equal as floats but differ here,
// and two NaNs match if their bits do. The cast compiles only while btScalar is 32 bits wide.
std::uint32_t Bits(btScalar v) { return std::bit_cast<std::uint32_t>(v); }

void ExpectSameBits(const btVector3& a, const btVector3& b, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(a[i]), Bits(b[i])) << what << "[" << i << "] " << a[i] << " vs " << b[i];
}

}  // namespace

TEST(Solver, LightJointRowsSolveToTheSameBitsAsBulletsGenericSetUp) {
    const btQuaternion still = btQuaternion::getIdentity();
    const btQuaternion twisted(btVector3(0.4f, -0.8f, 0.3f), 0.35f);
    // Between them the cases take a joint with an error on all locked axes, a free angle, a range
    // left on either side, a B without mass and a row whose impulse reaches the breaking
    // threshold. In "range below its low end" the offset of -0.1 lies 0.3 under the low end of
    // 0.2.
    const Case cases[] = {
        {"locked", {Locked(), Locked(), Locked(), Locked(), Locked(), Locked()}, -1, false, twisted, {0.05f, -0.02f, 0.01f}},
        {"hinge", {Locked(), Locked(), Locked(), Locked(), Locked(), Free()}, 2, false, twisted, {0.01f, 0.03f, 0}},
        {"spring range with bounce",
         {Range(-0.1f, 0.1f, 0.5f, 0.6f, 0.02f), Locked(), Locked(), Locked(), Locked(), Locked()}, -1, false, still,
         {0.3f, 0, 0}},
        {"range below its low end", {Range(0.2f, 0.4f, 0, 0.2f, 0), Free(), Locked(), Free(), Free(), Free()}, -1, false,
         twisted, {-0.1f, 0.2f, 0.05f}},
        {"pulled from a static body", {Locked(), Locked(), Locked(), Locked(), Locked(), Locked()}, -1, true,
         btQuaternion(btVector3(1, 1, 1), 0.6f), {0.1f, 0.1f, 0.1f}},
        {"held by a breakable joint", {Locked(), Locked(), Locked(), Locked(), Locked(), Locked()}, -1, false, twisted,
         {0.2f, 0, 0}, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto generic = Build(c), light = Build(c);
        const btVector3 before = generic->a->getLinearVelocity();
        GenericSolver reference;
        Solver solver;
        Solve(reference, *generic);
        Solve(solver, *light);
        // A has mass in every case, so a working joint must change its velocity. Without this
        // check two solvers that both did nothing would agree.
        EXPECT_NE(generic->a->getLinearVelocity(), before) << "the joint did nothing: the case proves nothing";
        for (auto [g, l] : {std::pair{generic->a.get(), light->a.get()}, std::pair{generic->b.get(), light->b.get()}}) {
            ExpectSameBits(g->getLinearVelocity(), l->getLinearVelocity(), "linear velocity");
            ExpectSameBits(g->getAngularVelocity(), l->getAngularVelocity(), "angular velocity");
        }
        EXPECT_EQ(Bits(generic->joint->getAppliedImpulse()), Bits(light->joint->getAppliedImpulse()));
    }
}

namespace {

// Our set-up with Bullet's own passes over the rows and its own finish.
class BulletPasses final : public Solver {
protected:
    // The qualified calls go straight to Bullet's versions, past those of Solver. The set-up is
    // not redirected, so both solvers work on rows made the same way, and a difference in the
    // results comes from the passes or the finish.
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                  int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override {
        return btSequentialImpulseConstraintSolver::solveSingleIteration(iteration, bodies, numBodies, manifolds, numManifolds,
                                                                         constraints, numConstraints, info, debugDrawer);
    }
    // These passes solve the push velocities that move sunken bodies apart, separately from the
    // real velocities. They have work to do only with m_splitImpulse on, which Scene sets.
    void solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                                       int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                                       const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override {
        btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySplitImpulseIterations(
            bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    }
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) override {
        return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, info);
    }
};

// A small world of what the rides have: bodies dropped into each other and onto the ground (contacts,
// friction, split impulses), a flat body with frozen axes, light joints to a kinematic and a static
// body, a 6-dof spring with limits, a joint that breaks, one with extra passes and rows that no
// body can answer (no inertia about their axes).
struct Scene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape ground{btVector3(20, 1, 20)}, box{btVector3(0.4f, 0.3f, 0.2f)};
    btSphereShape ball{0.35f};
    // The order of the Add calls in the constructor fixes the indices: 0 is the ground, 1 a, 2 b,
    // 3 flat and 4 the carrier, which the test moves by that index. Being held by pointer, the
    // bodies stay where they are when the vector grows, so the references taken there remain
    // valid.
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    // Joint 0 has to stay the breakable one, since the test watches it by index.
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    std::vector<std::unique_ptr<btJointFeedback>> feedback;

    explicit Scene(std::unique_ptr<btConstraintSolver> s) : solver(std::move(s)) {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config);
        btContactSolverInfo& info = world->getSolverInfo();
        info.m_numIterations = 6;
        info.m_splitImpulse = true;
        // Bullet sends a contact's position error to the push passes when its penetration is at or
        // below this value. At 0 even shallow overlaps go there, where the default of -0.04 would
        // leave them in the velocity rows.
        info.m_splitImpulsePenetrationThreshold = 0;
        Add(0, ground, btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
        btRigidBody& a = Add(2, box, Pose(0.3f, {0, 0.25f, 0}));  // sunk into the ground
        btRigidBody& b = Add(1, ball, Pose(0, {0.5f, 0.9f, 0.1f}));  // sunk into a
        btRigidBody& flat = Add(1.5f, box, Pose(-0.5f, {-2, 0.5f, 0}));
        flat.setLinearFactor(btVector3(1, 1, 0));
        flat.setAngularFactor(btVector3(0, 0, 1));
        // Factors other than 0 and 1 tell the order of Bullet's products apart.
        b.setLinearFactor(btVector3(1, 0.7f, 0.3f));
        b.setAngularFactor(btVector3(0.3f, 1, 0.7f));
        btRigidBody& carrier = Add(0, box, Pose(0, {3, 2, 0}), true);
        btRigidBody& hung = Add(1, box, Pose(0.2f, {3.6f, 1.4f, 0}));
        btRigidBody& spring = Add(1, ball, Pose(0, {-2, 1.5f, 0.3f}));
        btRigidBody& thin = Add(1, box, Pose(0.1f, {6, 3, 0}));
        btRigidBody& thinToo = Add(1, box, Pose(-0.1f, {6.5f, 3.2f, 0}));
        for (btRigidBody* rb : {&thin, &thinToo}) {
            // Bullet turns an inertia of 0 into an inverse of 0, so no torque turns these bodies
            // about their own x or y. About z the inverse is 1 / 0.2 = 5.
            rb->setMassProps(1, btVector3(0, 0, 0.2f));
            // setMassProps changes only the local inverse inertia; the solver reads the
            // world-space one.
            rb->updateInertiaTensor();
        }
        btRigidBody& world0 = *bodies[0];

        const btTransform anchor(btQuaternion(btVector3(0, 0, 1), 0.2f), btVector3(0.3f, 0.2f, 0));
        Light(a, b, anchor, {Locked(), Locked(), Locked(), Locked(), Locked(), Locked()}, -1).setBreakingImpulseThreshold(0.05f);
        Light(carrier, hung, anchor, {Locked(), Locked(), Locked(), Locked(), Locked(), Free()}, 2);
        // The group then runs up to 10 passes instead of 6. In the last four only this joint's
        // rows are solved, as the other joints and the contacts stop at the group's own count.
        Light(flat, spring, anchor, {Range(-0.1f, 0.1f, 0.3f, 0.6f, 0.02f), Locked(), Free(), Free(), Free(), Locked()}, -1)
            .setOverrideNumSolverIterations(10);
        Light(thin, thinToo, anchor, {Locked(), Locked(), Locked(), Locked(), Locked(), Locked()}, -1);
        // The anchor is given in the ground's frame, whose origin is at y = -1, so it lies at (4,
        // 1.5, 0) in the world. Light makes both frames coincide at the start, which puts x and y
        // at 0, already 0.2 below the low end of their ranges: both rows have work from the first
        // step.
        Light(world0, hung, btTransform(btQuaternion::getIdentity(), btVector3(4, 2.5f, 0)),
              {Range(0.2f, 0.5f, 0, 0.2f, 0), Range(0.2f, 0.5f, 0, 0.2f, 0), Free(), Free(), Free(), Free()}, -1);
        // Its frames are not matched to the poses as those of the light joints are. The bodies
        // start about 2 apart along x while the limit is 0.5 either way, so limit and spring pull
        // hard from the start. Equal lower and upper limits lock the other axes, except for 0.3
        // rad either way about z.
        auto six = std::make_unique<btGeneric6DofSpring2Constraint>(a, flat, anchor, anchor.inverse(), RO_XYZ);
        six->setLinearLowerLimit(btVector3(-0.5f, 0, 0));
        six->setLinearUpperLimit(btVector3(0.5f, 0, 0));
        six->setAngularLowerLimit(btVector3(0, 0, -0.3f));
        six->setAngularUpperLimit(btVector3(0, 0, 0.3f));
        six->enableSpring(0, true);
        six->setStiffness(0, 300);
        six->setDamping(0, 2);
        world->addConstraint(six.get(), true);
        joints.push_back(std::move(six));
        for (auto& j : joints) {
            feedback.push_back(std::make_unique<btJointFeedback>());
            j->setJointFeedback(feedback.back().get());
        }
    }
    // Bodies and joints are declared after the world and so die before it. They have to be taken
    // out first, or the world would be left with dangling pointers; the joints go before the
    // bodies they refer to.
    ~Scene() {
        for (auto& j : joints) world->removeConstraint(j.get());
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }

    // The axis is tilted away from z, so a turn other than 0 fills the whole rotation matrix and
    // no product in the solver is trivially 0 or 1.
    static btTransform Pose(btScalar turn, btVector3 at) { return btTransform(btQuaternion(btVector3(0.3f, 0.2f, 1), turn), at); }

    btRigidBody& Add(btScalar mass, btCollisionShape& shape, const btTransform& pose, bool kinematic = false) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape.calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, &shape, inertia);
        ci.m_startWorldTransform = pose;
        ci.m_friction = 0.8f;
        bodies.push_back(std::make_unique<btRigidBody>(ci));
        btRigidBody& rb = *bodies.back();
        if (kinematic) {
            // Both settings must precede addRigidBody. It puts a body of mass 0 to sleep unless
            // deactivation is already disabled, and Bullet derives no velocity from the movement
            // of a sleeping kinematic body.
            rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            rb.setActivationState(DISABLE_DEACTIVATION);
        }
        world->addRigidBody(&rb);
        return rb;
    }

    LightJoint& Light(btRigidBody& a, btRigidBody& b, const btTransform& anchor, const std::array<AxisRule, 6>& rules, int freeAngle) {
        // The anchor's world pose is A's pose times anchor; taking it into B's frame makes both
        // joint frames coincide at the start, whatever the two poses are.
        const btTransform inB = b.getCenterOfMassTransform().inverse() * a.getCenterOfMassTransform() * anchor;
        auto joint = std::make_unique<LightJoint>(a, b, anchor, inB);
        joint->SetRules(rules, freeAngle);
        LightJoint& out = *joint;
        // Passing true turns off contacts between the two linked bodies.
        world->addConstraint(joint.get(), true);
        joints.push_back(std::move(joint));
        // Stays valid after the move, since the joint itself lives on the heap; callers use it to
        // set the threshold or the passes.
        return out;
    }
};

}  // namespace

TEST(Solver, PassesOverTheRowsGiveBulletsBits) {
    Scene ours(std::make_unique<Solver>()), bullets(std::make_unique<BulletPasses>());
    bool broke = false, touched = false, pushed = false;
    for (int step = 0; step < 240; ++step) {
        SCOPED_TRACE(step);
        for (Scene* s : {&ours, &bullets}) {
            btRigidBody& carrier = *s->bodies[4];
            btTransform t = carrier.getWorldTransform();
            // The same move in both scenes. With a step of 1/150 s, 0.01 along x makes a carrier
            // velocity of 1.5 m/s, and the sine adds up to 0.6 m/s along y, which the hinge passes
            // on to the hung body.
            t.setOrigin(t.getOrigin() + btVector3(0.01f, 0.004f * std::sin(step * 0.1f), 0));
            carrier.setWorldTransform(t);
            // With a substep limit of 0 Bullet takes exactly one step of the given time, with no
            // remainder carried over and no interpolation.
            s->world->stepSimulation(1.0f / 150, 0, 1.0f / 150);
        }
        for (std::size_t i = 0; i < ours.bodies.size(); ++i) {
            const btRigidBody& o = *ours.bodies[i];
            const btRigidBody& b = *bullets.bodies[i];
            ExpectSameBits(o.getLinearVelocity(), b.getLinearVelocity(), "linear velocity");
            ExpectSameBits(o.getAngularVelocity(), b.getAngularVelocity(), "angular velocity");
            ExpectSameBits(o.getWorldTransform().getOrigin(), b.getWorldTransform().getOrigin(), "position");
            for (int r = 0; r < 3; ++r) ExpectSameBits(o.getWorldTransform().getBasis()[r], b.getWorldTransform().getBasis()[r], "basis");
        }
        for (std::size_t i = 0; i < ours.joints.size(); ++i) {
            EXPECT_EQ(Bits(ours.joints[i]->getAppliedImpulse()), Bits(bullets.joints[i]->getAppliedImpulse()));
            const btJointFeedback &o = *ours.feedback[i], &b = *bullets.feedback[i];
            ExpectSameBits(o.m_appliedForceBodyA, b.m_appliedForceBodyA, "force on a");
            ExpectSameBits(o.m_appliedForceBodyB, b.m_appliedForceBodyB, "force on b");
            ExpectSameBits(o.m_appliedTorqueBodyA, b.m_appliedTorqueBodyA, "torque on a");
            ExpectSameBits(o.m_appliedTorqueBodyB, b.m_appliedTorqueBodyB, "torque on b");
        }
        // Each step builds on the last, so once bits differ the later steps would mostly repeat
        // the failure. All differences of this first step have been reported by now.
        if (::testing::Test::HasFailure()) break;
        broke = broke || !ours.joints[0]->isEnabled();
        // Reading one scene is enough, as the bits have matched up to here. The flags only ever
        // turn on, so one suitable contact in any step satisfies the checks after the loop.
        for (int m = 0; m < ours.dispatcher.getNumManifolds(); ++m) {
            const btPersistentManifold& manifold = *ours.dispatcher.getManifoldByIndexInternal(m);
            for (int k = 0; k < manifold.getNumContacts(); ++k) {
                touched = touched || manifold.getContactPoint(k).m_appliedImpulseLateral1 != 0;
                pushed = pushed || manifold.getContactPoint(k).getDistance() < -0.01f;
            }
        }
    }
    EXPECT_TRUE(broke) << "the breakable joint held: the case proves nothing";
    EXPECT_TRUE(touched) << "no contact had friction: the case proves nothing";
    EXPECT_TRUE(pushed) << "no contact was deep enough to push: the case proves nothing";
}

TEST(Solver, APassCutShortByARowNoBodyCanAnswerStopsAsBulletsDoes) {
    // Such a row's residual is NaN in Bullet's running maximum, and the next row's value replaces
    // a NaN: rows that end on one and then on a row at rest stop the group after its first pass,
    // while the rows before are still far off.
    btBoxShape shape(btVector3(0.3f, 0.2f, 0.1f));
    // The inverse inertia is 0 about x and y and 5 about z. With no rotation in the pose, the
    // body's axes are also the world's.
    auto body = [&](btVector3 at, btVector3 v) {
        auto rb = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &shape, btVector3(0, 0, 0.2f)));
        rb->setCenterOfMassTransform(btTransform(btQuaternion::getIdentity(), at));
        rb->setLinearVelocity(v);
        return rb;
    };
    // Anchors off the centres couple the pulls through the turn about z.
    const btTransform inA(btQuaternion::getIdentity(), btVector3(0.1f, 0.05f, 0));
    const btTransform inB(btQuaternion::getIdentity(), btVector3(-0.1f, 0.05f, 0));
    auto solve = [&](btConstraintSolver& solver) {
        // The anchors start at (0.1, 0.05) and (0.2, 0.15), so they are 0.1 apart along both x and
        // y, and the velocities differ too. One pass cannot settle both rows of the pull.
        auto a = body({0, 0, 0}, {1, 0, 0}), b = body({0.3f, 0.1f, 0}, {0, -1, 0});
        LightJoint pull(*a, *b, inA, inB), tilt(*a, *b, inA, inB), rest(*a, *b, inA, inB);
        pull.SetRules({Locked(), Locked(), Free(), Free(), Free(), Free()}, -1);
        tilt.SetRules({Free(), Free(), Free(), Locked(), Locked(), Free()}, 2);  // no inertia about x or y
        rest.SetRules({Free(), Free(), Locked(), Free(), Free(), Free()}, -1);   // nothing moves along z
        btContactSolverInfo info;
        info.m_timeStep = 1.0f / 150;
        btCollisionObject* bodies[2] = {a.get(), b.get()};
        // The order matters. The pull leaves a positive residual; a tilt row has a zero impulse
        // over a zero inverse diagonal, 0 / 0, which is NaN. Bullet's maximum keeps its first
        // value only if that is greater, and a comparison with NaN fails, so NaN replaces the
        // pull's residual and the 0 of the row at rest then replaces NaN. That 0 meets the default
        // threshold of 0 and ends the passes. With rest before tilt the maximum would end as NaN.
        btTypedConstraint* joints[3] = {&pull, &tilt, &rest};
        solver.solveGroup(bodies, 2, nullptr, 0, joints, 3, info, nullptr, nullptr);
        // Returned as copies, because the bodies and joints end with this call.
        return std::pair{a->getLinearVelocity(), b->getLinearVelocity()};
    };
    Solver ours;
    BulletPasses bullets;
    const auto [oursA, oursB] = solve(ours);
    const auto [bulletsA, bulletsB] = solve(bullets);
    ExpectSameBits(oursA, bulletsA, "a");
    ExpectSameBits(oursB, bulletsB, "b");
    // Asked of the reference, since equal velocities alone would not show that the passes were cut
    // short: without the early stop the default count is 10.
    EXPECT_EQ(bullets.m_analyticsData.m_numIterationsUsed, 1) << "Bullet's passes ran on: the case proves nothing";
}
