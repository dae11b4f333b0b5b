// Bullet's own passes of a sub-step, doing what Bullet's do with the work left out that this world
// never needs.

#include "platform/physics/detail/WorldImpl.h"

namespace physics::detail {

void DynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody& body = *m_nonStaticRigidBodies[i];
        if (body.isStaticOrKinematicObject()) continue;
        // Drag is the world's own (applied with the forces): every body's Bullet damping is zero,
        // and scaling by pow(1, h) would leave the velocities as they are.
        if (body.getLinearDamping() != 0 || body.getAngularDamping() != 0) body.applyDamping(timeStep);
        body.predictIntegratedTransform(timeStep, body.getInterpolationWorldTransform());
    }
}

}  // namespace physics::detail
