#include "platform/physics/detail/Integration.h"

#include <cmath>

namespace physics::detail {

void IntegratePose(const btTransform& from, const btVector3& linear, const btVector3& angular, btScalar h, btTransform& out) {
    const btScalar turn = angular.z() * h;
    // Past Bullet's cap its turn is no longer the angle times the step: its own way then.
    if (angular.x() != 0 || angular.y() != 0 || !(std::fabs(turn) <= ANGULAR_MOTION_THRESHOLD)) {
        btTransformUtil::integrateTransform(from, linear, angular, h, out);
        return;
    }
    out.setOrigin(from.getOrigin() + linear * h);
    // A turn about the world's z axis mixes the basis' first two rows and leaves the third.
    const btScalar c = std::cos(turn), s = std::sin(turn);
    const btMatrix3x3& b = from.getBasis();
    const btVector3 &r0 = b[0], &r1 = b[1];
    out.getBasis().setValue(c * r0.x() - s * r1.x(), c * r0.y() - s * r1.y(), c * r0.z() - s * r1.z(),
                            s * r0.x() + c * r1.x(), s * r0.y() + c * r1.y(), s * r0.z() + c * r1.z(),
                            b[2].x(), b[2].y(), b[2].z());
}

}  // namespace physics::detail
