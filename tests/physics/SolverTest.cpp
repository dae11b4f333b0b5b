// The solver's one-pass set-up of light joint rows against Bullet's generic set-up of the same
// joint: a solve from either must leave the same bits in the bodies and the joint.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>

#include "platform/physics/detail/LightJoint.h"
#include "platform/physics/detail/Solver.h"

using namespace physics::detail;

namespace {

// Bullet's own row set-up through the joint's getInfo2, with the mixing folded in afterwards.
class GenericSolver final : public btSequentialImpulseConstraintSolver {
protected:
    void convertJoints(btTypedConstraint** constraints, int count, const btContactSolverInfo& info) override {
        btSequentialImpulseConstraintSolver::convertJoints(constraints, count, info);
        for (int i = 0; i < m_tmpSolverNonContactConstraintPool.size(); ++i) Solver::FoldMixing(m_tmpSolverNonContactConstraintPool[i]);
    }
};

using Kind = AxisRule::Kind;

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

struct Pair {
    btBoxShape shape{btVector3(0.3f, 0.2f, 0.1f)};
    std::unique_ptr<btRigidBody> a, b;
    std::unique_ptr<LightJoint> joint;
};

std::unique_ptr<Pair> Build(const Case& c) {
    auto p = std::make_unique<Pair>();
    auto body = [&](btScalar mass, const btTransform& pose, const btVector3& v, const btVector3& w) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) p->shape.calculateLocalInertia(mass, inertia);
        auto rb = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, &p->shape, inertia));
        rb->setCenterOfMassTransform(pose);
        rb->setLinearVelocity(v);
        rb->setAngularVelocity(w);
        return rb;
    };
    const btTransform poseA(btQuaternion(btVector3(0.2f, 0.3f, 1), 0.7f), btVector3(1, 2, 0.5f));
    const btTransform frame(btQuaternion(btVector3(0, 0, 1), 0.3f), btVector3(0.25f, -0.1f, 0));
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
    solver.solveGroup(bodies, p.b->getInvMass() > 0 ? 2 : 1, nullptr, 0, joints, 1, info, nullptr, nullptr);
}

std::uint32_t Bits(btScalar v) { return std::bit_cast<std::uint32_t>(v); }

void ExpectSameBits(const btVector3& a, const btVector3& b, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(a[i]), Bits(b[i])) << what << "[" << i << "] " << a[i] << " vs " << b[i];
}

}  // namespace

TEST(Solver, LightJointRowsSolveToTheSameBitsAsBulletsGenericSetUp) {
    const btQuaternion still = btQuaternion::getIdentity();
    const btQuaternion twisted(btVector3(0.4f, -0.8f, 0.3f), 0.35f);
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
        EXPECT_NE(generic->a->getLinearVelocity(), before) << "the joint did nothing: the case proves nothing";
        for (auto [g, l] : {std::pair{generic->a.get(), light->a.get()}, std::pair{generic->b.get(), light->b.get()}}) {
            ExpectSameBits(g->getLinearVelocity(), l->getLinearVelocity(), "linear velocity");
            ExpectSameBits(g->getAngularVelocity(), l->getAngularVelocity(), "angular velocity");
        }
        EXPECT_EQ(Bits(generic->joint->getAppliedImpulse()), Bits(light->joint->getAppliedImpulse()));
    }
}
