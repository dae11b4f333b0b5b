/*
 * Solves the rows of Bullet's sequential impulse solver, partly in four-lane arithmetic, with the
 * order of operations kept so that the roundings stay Bullet's. convertJoints turns joints into
 * rows; each pass of solveSingleIteration then corrects joints, contacts, friction and rolling
 * friction in that order, and the finish writes impulses and velocities back and empties the
 * pools. The stages share the base class's temporary pools and refer to one another by index: a
 * row names its two solver bodies, a friction row its contact row. Those pools must therefore keep
 * their order from the set-up to the finish. Each row carries its accumulated impulse from pass to
 * pass, and that sum, not the single correction, is what the limits bound.
 */
#include "platform/physics/detail/Solver.h"

#include "platform/physics/detail/LightJoint.h"

namespace physics::detail {

namespace {

using lanes::F4;

// The velocities a pass works on: the solve's velocity changes, or the split impulse's push and
// turn, which only move positions.
struct Velocity {
    btVector3 btSolverBody::*linear;
    btVector3 btSolverBody::*angular;
};
// kDelta goes with a row's m_rhs and m_appliedImpulse, kPush with m_rhsPenetration and
// m_appliedPushImpulse. Crossing the pairs would let a correction of position leak into the
// velocities.
constexpr Velocity kDelta{&btSolverBody::m_deltaLinearVelocity, &btSolverBody::m_deltaAngularVelocity};
constexpr Velocity kPush{&btSolverBody::m_pushVelocity, &btSolverBody::m_turnVelocity};

// Bullet's internalApplyImpulse, lane by lane: (row · invMass · impulse) · linearFactor and
// angular · (impulse · angularFactor), each lane rounded as its scalar code rounds.
[[gnu::always_inline]] inline void Apply(btSolverBody& body, Velocity v, const btVector3& normal, const btVector3& angular,
                                         btScalar impulse) {
    // A solver body without an original body stands for something fixed, so impulses leave it as
    // it is.
    if (!body.m_originalBody) return;
    using namespace lanes;
    btVector3& linearOut = body.*v.linear;
    btVector3& angularOut = body.*v.angular;
    // The products run strictly from left to right: grouping the scalars first would be the same
    // algebra but could round differently in the last bit.
    Store(linearOut, Load(linearOut) + Load(normal) * Load(body.m_invMass) * impulse * Load(body.m_linearFactor));
    Store(angularOut, Load(angularOut) + Load(angular) * (impulse * Load(body.m_angularFactor)));
}

// One row's pass: Bullet's resolveSingleConstraintRow{Generic,LowerLimit} and its split-impulse
// twin, term for term. The residual comes back in double as Bullet works it out.
template <bool kUpper>
[[gnu::always_inline]] inline btScalar SolveRow(btSolverBody& a, btSolverBody& b, btSolverConstraint& c, Velocity v,
                                                btScalar rhs, btScalar& applied) {
    // The row's softness: the more impulse it already holds, the less it asks for.
    btScalar delta = rhs - applied * c.m_cfm;
    const btScalar va = c.m_contactNormal1.dot(a.*v.linear) + c.m_relpos1CrossNormal.dot(a.*v.angular);
    const btScalar vb = c.m_contactNormal2.dot(b.*v.linear) + c.m_relpos2CrossNormal.dot(b.*v.angular);
    // The two sides are subtracted one after the other, not summed first, since floating-point
    // results depend on the grouping.
    delta -= va * c.m_jacDiagABInv;
    delta -= vb * c.m_jacDiagABInv;
    const btScalar sum = applied + delta;
    // The limits bound the running total, so a later pass may take back what an earlier one gave.
    // With 3 applied, a delta of -5 and a lower limit of 0, the sum is -2: the delta becomes -3
    // and the total 0.
    if (sum < c.m_lowerLimit) {
        delta = c.m_lowerLimit - applied;
        applied = c.m_lowerLimit;
    } else if (kUpper && sum > c.m_upperLimit) {
        delta = c.m_upperLimit - applied;
        applied = c.m_upperLimit;
    } else {
        applied = sum;
    }
    // Both sides' velocities were read above before either is changed here. Where a and b are one
    // body, the second call adds to what the first has stored.
    Apply(a, v, c.m_contactNormal1, c.m_angularComponentA, delta);
    Apply(b, v, c.m_contactNormal2, c.m_angularComponentB, delta);
    // Dividing by the inverse diagonal turns the impulse back into a velocity error, so that rows
    // of light and heavy bodies can be compared in one residual.
    return btScalar(delta * (1. / c.m_jacDiagABInv));
}

// A body's side of a run of rows between the same two bodies (a joint's rows): its velocity
// changes stay in registers from row to row and go back once the run is done.
struct Held {
    // From the constructor until Release, the copies here are the current values and the body's
    // own velocity changes are stale; nothing else may read or write them in between. Two of these
    // on one moving body would lose an update, as the later Release overwrites the earlier.
    btSolverBody& body;
    F4 linear, angular, invMass, linearFactor, angularFactor;
    bool moves;
    explicit Held(btSolverBody& b)
        : body(b),
          linear(lanes::Load(b.m_deltaLinearVelocity)),
          angular(lanes::Load(b.m_deltaAngularVelocity)),
          invMass(lanes::Load(b.m_invMass)),
          linearFactor(lanes::Load(b.m_linearFactor)),
          angularFactor(lanes::Load(b.m_angularFactor)),
          moves(b.m_originalBody != nullptr) {}
    // The counterpart of the free Apply, with the same order of products, but it changes the
    // copies only.
    void Apply(F4 normal, const btVector3& angularComponent, btScalar impulse) {
        if (!moves) return;
        linear += normal * invMass * impulse * linearFactor;
        angular += lanes::Load(angularComponent) * (impulse * angularFactor);
    }
    // Nothing is stored for a fixed body, whose copies have not changed either.
    void Release() {
        if (!moves) return;
        lanes::Store(body.m_deltaLinearVelocity, linear);
        lanes::Store(body.m_deltaAngularVelocity, angular);
    }
};

// SolveRow<true> for a row of a run.
[[gnu::always_inline]] inline btScalar SolveHeld(Held& a, Held& b, btSolverConstraint& c) {
    using namespace lanes;
    const F4 normal1 = Load(c.m_contactNormal1), normal2 = Load(c.m_contactNormal2);
    btScalar delta = c.m_rhs - c.m_appliedImpulse * c.m_cfm;
    // One call yields four dot products: lanes 0 and 1 are body a's linear and angular parts,
    // lanes 2 and 3 body b's. Added in pairs below, they are SolveRow's va and vb.
    const F4 along = Dots(normal1, a.linear, Load(c.m_relpos1CrossNormal), a.angular, normal2, b.linear,
                          Load(c.m_relpos2CrossNormal), b.angular);
    delta -= (along[0] + along[1]) * c.m_jacDiagABInv;
    delta -= (along[2] + along[3]) * c.m_jacDiagABInv;
    const btScalar sum = c.m_appliedImpulse + delta;
    // The same bounds on the running total as in SolveRow, with the upper one always tested.
    if (sum < c.m_lowerLimit) {
        delta = c.m_lowerLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_lowerLimit;
    } else if (sum > c.m_upperLimit) {
        delta = c.m_upperLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_upperLimit;
    } else {
        c.m_appliedImpulse = sum;
    }
    a.Apply(normal1, c.m_angularComponentA, delta);
    b.Apply(normal2, c.m_angularComponentB, delta);
    return btScalar(delta * (1. / c.m_jacDiagABInv));
}

// Bullet's running "least squares" residual: the largest square, kept as btMax keeps it.
struct Residual {
    btScalar worst = 0;
    void Add(btScalar r) {
        const btScalar square = r * r;
        worst = worst > square ? worst : square;
    }
};

// Tells which joints can be left out of the obsolete solve. A type not named here is still called
// in every pass, so one should be added only if its solveConstraintObsolete does nothing.
bool OursOnly(btTypedConstraint& c) {
    const int type = c.getConstraintType();
    return type == LightJoint::kType || type == D6_SPRING_2_CONSTRAINT_TYPE;
}

}  // namespace

// Scales a soft row so that, taken alone and within its limits, it settles in one pass instead of
// overshooting. With cfm 0.25, rhs 5 and inverse diagonal 1, the plain row applies 5, then -1.25,
// and so on around its answer of 4. Folded, s is 0.8 and the values become 0.2, 4 and 0.8: the
// first pass applies 4, and the second finds 4 - 0.8 - 3.2 = 0. A row must be folded once only,
// after its rhs is complete.
void Solver::FoldMixing(btSolverConstraint& row) {
    // A rigid row has nothing to fold.
    if (row.m_cfm <= 0) return;
    const btScalar s = 1 / (1 + row.m_cfm);
    row.m_jacDiagABInv *= s;
    row.m_rhs *= s;
    row.m_cfm *= s;
}

void Solver::convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) {
    // Bullet's own sequence: reset, count the rows, then set each joint's rows up.
    for (int i = 0; i < numConstraints; ++i) {
        constraints[i]->buildJacobian();
        constraints[i]->internalSetAppliedImpulse(0);
    }
    m_tmpConstraintSizesPool.resizeNoInitialize(numConstraints);
    int totalRows = 0;
    for (int i = 0; i < numConstraints; ++i) {
        btTypedConstraint::btConstraintInfo1& info1 = m_tmpConstraintSizesPool[i];
        // WriteBackJoints adds each row's share to the feedback, so it has to start from zero in
        // every solve, for disabled joints too.
        if (btJointFeedback* fb = constraints[i]->getJointFeedback()) {
            fb->m_appliedForceBodyA.setZero();
            fb->m_appliedTorqueBodyA.setZero();
            fb->m_appliedForceBodyB.setZero();
            fb->m_appliedTorqueBodyB.setZero();
        }
        if (constraints[i]->isEnabled()) {
            constraints[i]->getInfo1(&info1);
        } else {
            // A disabled joint gets no rows, but its entry is still written: solveSingleIteration
            // reads these counts by the joint's index.
            info1.m_numConstraintRows = 0;
            info1.nub = 0;
        }
        totalRows += info1.m_numConstraintRows;
    }
    // Sized once for all joints, so the row pointers taken below stay valid. The rows are not
    // initialised and may hold an earlier solve's values, which is why each set-up has to fill
    // them completely.
    m_tmpSolverNonContactConstraintPool.resizeNoInitialize(totalRows);
    // Start of the current joint's block of rows. Joints with 3, 0 and 2 rows make a pool of 5,
    // with blocks starting at 0, 3 and 3.
    int first = 0;
    for (int i = 0; i < numConstraints; ++i) {
        const btTypedConstraint::btConstraintInfo1& info1 = m_tmpConstraintSizesPool[i];
        const int count = info1.m_numConstraintRows;
        if (count) {
            btSolverConstraint* rows = &m_tmpSolverNonContactConstraintPool[first];
            btTypedConstraint& c = *constraints[i];
            // Bodies are passed on as indices because a lookup may add to the body pool and move
            // it; a reference is to be taken only after both lookups.
            const int bodyA = getOrInitSolverBody(c.getRigidBodyA(), info.m_timeStep);
            const int bodyB = getOrInitSolverBody(c.getRigidBodyB(), info.m_timeStep);
            if (c.getConstraintType() == LightJoint::kType) {
                ConvertLightJoint(rows, c, bodyA, bodyB, info);
            } else {
                convertJoint(rows, &c, info1, bodyA, bodyB, info);
                // Bullet's set-up leaves the mixing unfolded. ConvertLightJoint folds its own
                // rows, so they must not pass through here as well.
                for (int k = 0; k < count; ++k) FoldMixing(rows[k]);
            }
        }
        first += count;
    }
}

btScalar Solver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                      int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                      const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    // Shuffled or interleaved passes stay Bullet's; ours keep its plain order.
    if (info.m_solverMode & (SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS))
        return btSequentialImpulseConstraintSolver::solveSingleIteration(iteration, bodies, numBodies, manifolds, numManifolds,
                                                                         constraints, numConstraints, info, debugDrawer);
    // Collects the largest squared velocity error of this pass, which is returned to the caller's
    // iteration loop.
    Residual residual;
    // A joint's rows come one after another between the same two bodies: a run. A body joined to
    // itself keeps the row-by-row path, where each side's change is seen by the other.
    const int jointRows = m_tmpSolverNonContactConstraintPool.size();
    // Splits the pool into runs by body pair. Rows on bodies (1,2), (1,2), (1,3) give a run of two
    // and a run of one; (2,1) after (1,2) also starts a new run, as the sides are swapped.
    // Neighbouring joints between the same two bodies simply share a run.
    for (int first = 0; first < jointRows;) {
        btSolverConstraint* rows = &m_tmpSolverNonContactConstraintPool[first];
        const int idA = rows[0].m_solverBodyIdA, idB = rows[0].m_solverBodyIdB;
        int count = 1;
        while (first + count < jointRows && rows[count].m_solverBodyIdA == idA && rows[count].m_solverBodyIdB == idB) ++count;
        first += count;
        // Two Held copies of one body would not see each other's changes, and the second Release
        // would wipe out the first.
        if (idA == idB) {
            for (int k = 0; k < count; ++k)
                if (iteration < rows[k].m_overrideNumSolverIterations)
                    residual.Add(SolveRow<true>(m_tmpSolverBodyPool[idA], m_tmpSolverBodyPool[idB], rows[k], kDelta, rows[k].m_rhs,
                                                rows[k].m_appliedImpulse));
            continue;
        }
        Held a(m_tmpSolverBodyPool[idA]), b(m_tmpSolverBodyPool[idB]);
        for (int k = 0; k < count; ++k)
            if (iteration < rows[k].m_overrideNumSolverIterations) residual.Add(SolveHeld(a, b, rows[k]));
        // The velocities must be back before the next run, which may share one of these bodies,
        // and before the contacts read them.
        a.Release();
        b.Release();
    }
    // Joints may ask for more passes than the rest. With 10 iterations and a joint overriding them
    // with 20, passes 10 to 19 solve only that joint's rows and end here.
    if (iteration >= info.m_numIterations) return residual.worst;

    // Bullet visits every enabled joint in every pass for its obsolete solve, looking its solver
    // bodies up. They exist after the first pass, and our joint types solve nothing there.
    if (iteration == 0) {
        // Rebuilt in the first pass of each solve, since the joints of the last one may be gone or
        // changed. The later passes use this list and do not look at the others again.
        m_obsolete.clear();
        for (int j = 0; j < numConstraints; ++j) {
            btTypedConstraint& c = *constraints[j];
            if (!c.isEnabled()) continue;
            // A joint with rows had its bodies looked up in the set-up.
            if (m_tmpConstraintSizesPool[j].m_numConstraintRows == 0) {
                // A joint without rows was skipped in convertJoints, so its bodies may not be in
                // the pool yet.
                getOrInitSolverBody(c.getRigidBodyA(), info.m_timeStep);
                getOrInitSolverBody(c.getRigidBodyB(), info.m_timeStep);
            }
            if (!OursOnly(c)) m_obsolete.push_back(&c);
        }
    }
    for (btTypedConstraint* c : m_obsolete) {
        // Both indices are fetched before the pool is referenced, for a lookup may move it.
        const int a = getOrInitSolverBody(c->getRigidBodyA(), info.m_timeStep);
        const int b = getOrInitSolverBody(c->getRigidBodyB(), info.m_timeStep);
        c->solveConstraintObsolete(m_tmpSolverBodyPool[a], m_tmpSolverBodyPool[b], info.m_timeStep);
    }

    for (int j = 0; j < m_tmpSolverContactConstraintPool.size(); ++j) {
        btSolverConstraint& row = m_tmpSolverContactConstraintPool[j];
        // Contacts come after the joints and test only the lower limit, hence the false.
        residual.Add(SolveRow<false>(m_tmpSolverBodyPool[row.m_solverBodyIdA], m_tmpSolverBodyPool[row.m_solverBodyIdB], row,
                                     kDelta, row.m_rhs, row.m_appliedImpulse));
    }
    // Friction rows are bounded by their contact's impulse in every pass, rolling friction also
    // by its own coefficient.
    auto friction = [&](btConstraintArray& pool, bool rolling) {
        for (int j = 0; j < pool.size(); ++j) {
            btSolverConstraint& row = pool[j];
            // The contact's total as this pass has just left it, so friction follows the current
            // load and not the last pass's.
            const btScalar total = m_tmpSolverContactConstraintPool[row.m_frictionIndex].m_appliedImpulse;
            // Written as a negation so that a NaN impulse is skipped along with zero and negative
            // ones.
            if (!(total > btScalar(0))) continue;
            // With a coefficient of 0.5 and a contact impulse of 4, sliding friction is bounded by
            // 2 either way. Rolling friction is capped at 0.5 there, and falls below its cap only
            // when the contact impulse is under 1: at 0.4 the bound is 0.2.
            btScalar magnitude = row.m_friction * total;
            if (rolling && magnitude > row.m_friction) magnitude = row.m_friction;
            row.m_lowerLimit = -magnitude;
            row.m_upperLimit = magnitude;
            residual.Add(SolveRow<true>(m_tmpSolverBodyPool[row.m_solverBodyIdA], m_tmpSolverBodyPool[row.m_solverBodyIdB], row,
                                        kDelta, row.m_rhs, row.m_appliedImpulse));
        }
    };
    friction(m_tmpSolverContactFrictionConstraintPool, false);
    friction(m_tmpSolverContactRollingFrictionConstraintPool, true);
    return residual.worst;
}

void Solver::solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject**, int, btPersistentManifold**, int,
                                                            btTypedConstraint**, int, const btContactSolverInfo& info,
                                                            btIDebugDraw*) {
    // Without split impulse there is no separate push to work out.
    if (!info.m_splitImpulse) return;
    for (int iteration = 0; iteration < info.m_numIterations; ++iteration) {
        Residual residual;
        for (int j = 0; j < m_tmpSolverContactConstraintPool.size(); ++j) {
            btSolverConstraint& row = m_tmpSolverContactConstraintPool[j];
            // Contacts with no penetration to correct take no part in the push and count as
            // settled.
            if (!row.m_rhsPenetration) {
                residual.Add(btScalar(0.f * (1. / row.m_jacDiagABInv)));
                continue;
            }
            // The push accumulates in a total of its own, so clamping it leaves the contact's
            // ordinary impulse untouched.
            residual.Add(SolveRow<false>(m_tmpSolverBodyPool[row.m_solverBodyIdA], m_tmpSolverBodyPool[row.m_solverBodyIdB], row,
                                         kPush, row.m_rhsPenetration, row.m_appliedPushImpulse));
        }
        // Ends early once no row is off by more than the threshold. Even with a threshold of 0, a
        // step with no penetration at all stops after its first pass.
        if (residual.worst <= info.m_leastSquaresResidualThreshold || iteration >= info.m_numIterations - 1) break;
    }
}

btScalar Solver::solveGroupCacheFriendlyFinish(btCollisionObject**, int, const btContactSolverInfo& info) {
    // Bullet's finish, its joint part in lanes.
    if (info.m_solverMode & SOLVER_USE_WARMSTARTING) writeBackContacts(0, m_tmpSolverContactConstraintPool.size(), info);
    // Has to run before the pools are emptied below, as the joints' impulses are held only in
    // their rows.
    WriteBackJoints(info);
    writeBackBodies(0, m_tmpSolverBodyPool.size(), info);
    // Shrinking to zero drops the rows but keeps the arrays' memory for the next solve.
    m_tmpSolverContactConstraintPool.resizeNoInitialize(0);
    m_tmpSolverNonContactConstraintPool.resizeNoInitialize(0);
    m_tmpSolverContactFrictionConstraintPool.resizeNoInitialize(0);
    m_tmpSolverContactRollingFrictionConstraintPool.resizeNoInitialize(0);
    m_tmpSolverBodyPool.resizeNoInitialize(0);
    return 0.f;
}

// Goes by rows, not joints: a joint's feedback is the sum over its rows, while its applied impulse
// ends up as that of its last row.
void Solver::WriteBackJoints(const btContactSolverInfo& info) {
    // Bullet's writeBackJoints term for term: each feedback term is ((a · b) · c) / h, and a
    // vector over a scalar is the vector times its inverse.
    using namespace lanes;
    // Turns an impulse into the mean force over the step: at 0.02 s the factor is 50, so an
    // impulse of 2 is reported as a force of 100.
    const btScalar perStep = btScalar(1.0) / info.m_timeStep;
    for (int j = 0; j < m_tmpSolverNonContactConstraintPool.size(); ++j) {
        const btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[j];
        // In joint rows this untyped pointer holds the joint, stored as a btTypedConstraint
        // pointer. It has to be read back as that same type.
        auto& joint = *static_cast<btTypedConstraint*>(row.m_originalContactPoint);
        const btScalar applied = row.m_appliedImpulse;
        if (btJointFeedback* fb = joint.getJointFeedback()) {
            const btRigidBody& a = joint.getRigidBodyA();
            const btRigidBody& b = joint.getRigidBodyB();
            Store(fb->m_appliedForceBodyA,
                  Load(fb->m_appliedForceBodyA) + Load(row.m_contactNormal1) * applied * Load(a.getLinearFactor()) * perStep);
            Store(fb->m_appliedForceBodyB,
                  Load(fb->m_appliedForceBodyB) + Load(row.m_contactNormal2) * applied * Load(b.getLinearFactor()) * perStep);
            Store(fb->m_appliedTorqueBodyA,
                  Load(fb->m_appliedTorqueBodyA) + Load(row.m_relpos1CrossNormal) * Load(a.getAngularFactor()) * applied * perStep);
            Store(fb->m_appliedTorqueBodyB,
                  Load(fb->m_appliedTorqueBodyB) + Load(row.m_relpos2CrossNormal) * Load(b.getAngularFactor()) * applied * perStep);
        }
        joint.internalSetAppliedImpulse(applied);
        // Any one row at the threshold disables the whole joint. The test must include equality: a
        // row's limits are cut to the threshold in the set-up, so with a threshold of 50 the
        // impulse can reach 50 but not pass it.
        if (btFabs(applied) >= joint.getBreakingImpulseThreshold()) joint.setEnabled(false);
    }
}

[[gnu::flatten]] void Solver::ConvertLightJoint(btSolverConstraint* rows, btTypedConstraint& constraint, int solverBodyA,
                                                 int solverBodyB, const btContactSolverInfo& info) {
    // Bullet's convertJoint, term for term: the same expressions give the same bits. Its dot
    // products are worked out four at a time, each lane summed as btVector3::dot sums.
    using namespace lanes;
    const int iterations =
        constraint.getOverrideNumSolverIterations() > 0 ? constraint.getOverrideNumSolverIterations() : info.m_numIterations;
    // Raises the solver's overall number of passes where this joint asks for more than the others.
    if (iterations > m_maxOverrideNumSolverIterations) m_maxOverrideNumSolverIterations = iterations;
    const btRigidBody& rbA = constraint.getRigidBodyA();
    const btRigidBody& rbB = constraint.getRigidBodyB();
    // Taken only now that both bodies are in the pool; no lookup may follow while these are in
    // use.
    const btSolverBody& sbA = m_tmpSolverBodyPool[solverBodyA];
    const btSolverBody& sbB = m_tmpSolverBodyPool[solverBodyB];
    const F4 none = {0, 0, 0, 0};
    // The velocity the body would have with this step's external forces included, so the rows also
    // counter what those forces are about to add. A fixed solver body has no such share.
    const F4 linearA = Load(rbA.getLinearVelocity()) + (sbA.m_originalBody ? Load(sbA.m_externalForceImpulse) : none);
    const F4 angularA = Load(rbA.getAngularVelocity()) + (sbA.m_originalBody ? Load(sbA.m_externalTorqueImpulse) : none);
    const F4 linearB = Load(rbB.getLinearVelocity()) + (sbB.m_originalBody ? Load(sbB.m_externalForceImpulse) : none);
    const F4 angularB = Load(rbB.getAngularVelocity()) + (sbB.m_originalBody ? Load(sbB.m_externalTorqueImpulse) : none);
    const Columns inertiaA = ColumnsOf(rbA.getInvInertiaTensorWorld());
    const Columns inertiaB = ColumnsOf(rbB.getInvInertiaTensorWorld());
    const F4 factorA = Load(rbA.getAngularFactor()), factorB = Load(rbB.getAngularFactor());
    const btScalar invMassA = rbA.getInvMass(), invMassB = rbB.getInvMass();
    const btScalar breaking = constraint.getBreakingImpulseThreshold();
    const btScalar damping = info.m_damping;

    btSolverConstraint* row = rows;
    // ForEachRow must yield no more rows than getInfo1 counted for this joint, since the block was
    // sized from that count; a surplus row would run into the next joint's. The first argument is
    // the inverse of the time step.
    static_cast<LightJoint&>(constraint).ForEachRow(1.f / info.m_timeStep, [&](const JointRow& r) {
        btSolverConstraint& out = *row++;
        const F4 linear1 = Load(r.j1Linear), angular1 = Load(r.j1Angular);
        const F4 linear2 = Load(r.j2Linear), angular2 = Load(r.j2Angular);
        // Every field, as Bullet's cleared row and its set-up leave them.
        Store(out.m_relpos1CrossNormal, angular1);
        Store(out.m_contactNormal1, linear1);
        Store(out.m_relpos2CrossNormal, angular2);
        Store(out.m_contactNormal2, linear2);
        out.m_appliedPushImpulse = 0;
        out.m_appliedImpulse = 0;
        out.m_friction = 0;
        out.m_rhsPenetration = 0;
        out.m_frictionIndex = 0;
        out.m_cfm = r.cfm;
        // No row may carry more than the joint's breaking impulse. With a threshold of 100, limits
        // of -500 and 500 become -100 and 100, while a lower limit of 0 stays.
        out.m_lowerLimit = r.lo <= -breaking ? -breaking : r.lo;
        out.m_upperLimit = r.hi >= breaking ? breaking : r.hi;
        out.m_solverBodyIdA = solverBodyA;
        out.m_solverBodyIdB = solverBodyB;
        out.m_overrideNumSolverIterations = iterations;
        // WriteBackJoints finds the joint through this pointer. It takes the base class's address,
        // which is the type it is cast back to there.
        out.m_originalContactPoint = &constraint;

        // The turn each body gets from a unit impulse, before its angular factor. The stored
        // components include the factor; the diagonal below is summed without it.
        const F4 turnA = Times(inertiaA, angular1), turnB = Times(inertiaB, angular2);
        Store(out.m_angularComponentA, turnA * factorA);
        Store(out.m_angularComponentB, turnB * factorB);
        const F4 terms = Dots(linear1 * invMassA, linear1, turnA, angular1, linear2 * invMassB, linear2, turnB, angular2);
        // Added one by one from the left, because pairing the terms could change the last bit of
        // the sum.
        btScalar sum = terms[0];
        sum += terms[1];
        sum += terms[2];
        sum += terms[3];
        // The inverse of how much a unit impulse changes the velocity along the row: inverse
        // masses of 1 and 0.5 on unit linear rows without turning give 1 / 1.5. Where neither body
        // can move the sum is near zero, and 0 here makes the rhs zero too, so the row applies
        // nothing.
        out.m_jacDiagABInv = btFabs(sum) > SIMD_EPSILON ? 1.f / sum : 0.f;

        const F4 along = Dots(linear1, linearA, angular1, angularA, linear2, linearB, angular2, angularB);
        const btScalar relVel = (along[0] + along[1]) + (along[2] + along[3]);
        const btScalar velocityError = 0.f - relVel * damping;
        // The impulse that would bring the row to its target velocity. With an inverse diagonal of
        // 0.5, an error of 4, a relative velocity of 2 and damping of 1, it is 2 - 1 = 1. The
        // present velocity is thus already in the rhs, and the passes need to subtract only the
        // changes since.
        out.m_rhs = r.error * out.m_jacDiagABInv + velocityError * out.m_jacDiagABInv;
        // Comes last, as it scales the finished rhs and inverse diagonal together.
        FoldMixing(out);
    });
}

}  // namespace physics::detail
