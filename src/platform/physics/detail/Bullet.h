#pragma once
// Private to the physics adapter: Bullet headers and conversions between engine and Bullet math.
// Game code never includes this file; it sees only the component headers one level up.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <LinearMath/btConvexHullComputer.h>
#include <LinearMath/btTransformUtil.h>

#include "platform/engine/Math.h"

namespace physics::detail {

inline btVector3 ToBt(engine::Vec3 v) { return {v.x, v.y, v.z}; }
inline engine::Vec3 ToVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const engine::Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline engine::Quat ToQuat(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform MakeTransform(engine::Vec3 p, const engine::Quat& q) { return btTransform(ToBt(q), ToBt(p)); }
inline engine::Vec3 PositionOf(const btTransform& t) { return ToVec(t.getOrigin()); }
inline engine::Quat RotationOf(const btTransform& t) {
    btQuaternion q;
    t.getBasis().getRotation(q);
    return ToQuat(q.normalized());
}

}  // namespace physics::detail
