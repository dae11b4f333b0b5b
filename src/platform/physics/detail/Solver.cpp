#include "platform/physics/detail/Solver.h"

#include <cstring>

#include "platform/physics/detail/LightJoint.h"

namespace physics::detail {

void Solver::FoldMixing(btSolverConstraint& row) {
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
        if (btJointFeedback* fb = constraints[i]->getJointFeedback()) {
            fb->m_appliedForceBodyA.setZero();
            fb->m_appliedTorqueBodyA.setZero();
            fb->m_appliedForceBodyB.setZero();
            fb->m_appliedTorqueBodyB.setZero();
        }
        if (constraints[i]->isEnabled()) {
            constraints[i]->getInfo1(&info1);
        } else {
            info1.m_numConstraintRows = 0;
            info1.nub = 0;
        }
        totalRows += info1.m_numConstraintRows;
    }
    m_tmpSolverNonContactConstraintPool.resizeNoInitialize(totalRows);
    int first = 0;
    for (int i = 0; i < numConstraints; ++i) {
        const btTypedConstraint::btConstraintInfo1& info1 = m_tmpConstraintSizesPool[i];
        const int count = info1.m_numConstraintRows;
        if (count) {
            btSolverConstraint* rows = &m_tmpSolverNonContactConstraintPool[first];
            btTypedConstraint& c = *constraints[i];
            const int bodyA = getOrInitSolverBody(c.getRigidBodyA(), info.m_timeStep);
            const int bodyB = getOrInitSolverBody(c.getRigidBodyB(), info.m_timeStep);
            if (c.getConstraintType() == LightJoint::kType) {
                ConvertLightJoint(rows, c, bodyA, bodyB, info);
            } else {
                convertJoint(rows, &c, info1, bodyA, bodyB, info);
                for (int k = 0; k < count; ++k) FoldMixing(rows[k]);
            }
        }
        first += count;
    }
}

[[gnu::flatten]] void Solver::ConvertLightJoint(btSolverConstraint* rows, btTypedConstraint& constraint, int solverBodyA,
                                                 int solverBodyB, const btContactSolverInfo& info) {
    // Bullet's convertJoint, term for term: the same expressions give the same bits.
    const int iterations =
        constraint.getOverrideNumSolverIterations() > 0 ? constraint.getOverrideNumSolverIterations() : info.m_numIterations;
    if (iterations > m_maxOverrideNumSolverIterations) m_maxOverrideNumSolverIterations = iterations;
    const btRigidBody& rbA = constraint.getRigidBodyA();
    const btRigidBody& rbB = constraint.getRigidBodyB();
    const btSolverBody& sbA = m_tmpSolverBodyPool[solverBodyA];
    const btSolverBody& sbB = m_tmpSolverBodyPool[solverBodyB];
    const btVector3 externalForceA = sbA.m_originalBody ? sbA.m_externalForceImpulse : btVector3(0, 0, 0);
    const btVector3 externalTorqueA = sbA.m_originalBody ? sbA.m_externalTorqueImpulse : btVector3(0, 0, 0);
    const btVector3 externalForceB = sbB.m_originalBody ? sbB.m_externalForceImpulse : btVector3(0, 0, 0);
    const btVector3 externalTorqueB = sbB.m_originalBody ? sbB.m_externalTorqueImpulse : btVector3(0, 0, 0);
    const btVector3 linearA = rbA.getLinearVelocity() + externalForceA, angularA = rbA.getAngularVelocity() + externalTorqueA;
    const btVector3 linearB = rbB.getLinearVelocity() + externalForceB, angularB = rbB.getAngularVelocity() + externalTorqueB;
    const lanes::Columns inertiaA = lanes::ColumnsOf(rbA.getInvInertiaTensorWorld());
    const lanes::Columns inertiaB = lanes::ColumnsOf(rbB.getInvInertiaTensorWorld());
    const btScalar invMassA = rbA.getInvMass(), invMassB = rbB.getInvMass();
    const btScalar breaking = constraint.getBreakingImpulseThreshold();
    const btScalar damping = info.m_damping;

    btSolverConstraint* row = rows;
    static_cast<LightJoint&>(constraint).ForEachRow(1.f / info.m_timeStep, [&](const JointRow& r) {
        btSolverConstraint& out = *row++;
        std::memset(static_cast<void*>(&out), 0, sizeof out);  // as Bullet clears its rows
        out.m_relpos1CrossNormal = r.j1Angular;
        out.m_contactNormal1 = r.j1Linear;
        out.m_relpos2CrossNormal = r.j2Angular;
        out.m_contactNormal2 = r.j2Linear;
        out.m_cfm = r.cfm;
        out.m_lowerLimit = r.lo <= -breaking ? -breaking : r.lo;
        out.m_upperLimit = r.hi >= breaking ? breaking : r.hi;
        out.m_solverBodyIdA = solverBodyA;
        out.m_solverBodyIdB = solverBodyB;
        out.m_overrideNumSolverIterations = iterations;
        out.m_originalContactPoint = &constraint;

        btVector3 iMJaA, iMJaB;
        lanes::Store(iMJaA, lanes::Times(inertiaA, lanes::Load(out.m_relpos1CrossNormal)));
        lanes::Store(iMJaB, lanes::Times(inertiaB, lanes::Load(out.m_relpos2CrossNormal)));
        out.m_angularComponentA = iMJaA * rbA.getAngularFactor();
        out.m_angularComponentB = iMJaB * rbB.getAngularFactor();
        const btVector3 iMJlA = out.m_contactNormal1 * invMassA;
        const btVector3 iMJlB = out.m_contactNormal2 * invMassB;
        btScalar sum = iMJlA.dot(out.m_contactNormal1);
        sum += iMJaA.dot(out.m_relpos1CrossNormal);
        sum += iMJlB.dot(out.m_contactNormal2);
        sum += iMJaB.dot(out.m_relpos2CrossNormal);
        out.m_jacDiagABInv = btFabs(sum) > SIMD_EPSILON ? 1.f / sum : 0.f;

        const btScalar vel1 = out.m_contactNormal1.dot(linearA) + out.m_relpos1CrossNormal.dot(angularA);
        const btScalar vel2 = out.m_contactNormal2.dot(linearB) + out.m_relpos2CrossNormal.dot(angularB);
        const btScalar relVel = vel1 + vel2;
        const btScalar velocityError = 0.f - relVel * damping;
        out.m_rhs = r.error * out.m_jacDiagABInv + velocityError * out.m_jacDiagABInv;
        FoldMixing(out);
    });
}

}  // namespace physics::detail
