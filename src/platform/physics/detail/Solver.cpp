#include "platform/physics/detail/Solver.h"

namespace physics::detail {

void Solver::convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) {
    btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, info);
    for (int i = 0; i < m_tmpSolverNonContactConstraintPool.size(); ++i) {
        btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[i];
        if (row.m_cfm <= 0) continue;
        const btScalar s = 1 / (1 + row.m_cfm);
        row.m_jacDiagABInv *= s;
        row.m_rhs *= s;
        row.m_cfm *= s;
    }
}

}  // namespace physics::detail
