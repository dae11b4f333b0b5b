#pragma once
// Private to the physics adapter: Bullet's sequential impulse solver, with soft joint rows that
// settle whatever their stiffness, and the rows of light joints set up in one pass.
//
// Bullet folds a row's constraint mixing into its iteration as dλ = D(e − Jv) − cfm·λ, with
// D = 1 / (J M⁻¹ Jᵀ). That settles only while cfm < 1; a stiff spring on a light body goes past 1
// and its impulse then swings from pass to pass, so the spring pushes with whatever the last pass
// left. The same row with its mixing in the diagonal, dλ = (e − Jv − γλ) / (J M⁻¹ Jᵀ + γ) with
// γ = cfm / D, has the same solution and settles for any stiffness: it is Bullet's row with D, its
// right-hand side and cfm each divided by 1 + cfm.
//
// A light joint's rows get Bullet's own arithmetic in Bullet's order, so the solver sees the same
// bits; what goes is the row-by-row indirection of the generic path, done in every sub-step.
//
// The passes over the rows and the finish are Bullet's too, row for row and term for term, in its
// order. What goes: the calls through function pointers, the per-pass visit of every joint for
// its obsolete solve (none of our joint types has one), and the trips through memory of the two
// bodies' velocity changes from one of a joint's rows to the next.

#include <vector>

#include "platform/physics/detail/Bullet.h"

namespace physics::detail {

class Solver : public btSequentialImpulseConstraintSolver {
public:
    // A joint row's constraint mixing moved into its diagonal, once the row is set up.
    static void FoldMixing(btSolverConstraint& row);

protected:
    void convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) override;
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                  int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
    void solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                                       int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                                       const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) override;

private:
    void WriteBackJoints(const btContactSolverInfo& info);
    void ConvertLightJoint(btSolverConstraint* rows, btTypedConstraint& constraint, int solverBodyA, int solverBodyB,
                           const btContactSolverInfo& info);

    std::vector<btTypedConstraint*> m_obsolete;  // this solve's enabled joints of other types
};

}  // namespace physics::detail
