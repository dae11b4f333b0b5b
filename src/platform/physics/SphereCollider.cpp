/*
 * Builds a Bullet sphere from radius and scale, with the volume of a solid ball and its inertia
 * per unit of mass; both setters announce a shape change.
 */
#include "platform/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/detail/MassProperties.h"

namespace physics {

void SphereCollider::SetCenter(engine::Vec3 center) {
    m_center = center;
    ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
    m_radius = std::fabs(radius);
    ShapeChanged();
}

std::unique_ptr<detail::ShapeBuild> SphereCollider::BuildShape(engine::Vec3 scale, bool) const {
    // Radius 0.5 under scale (1, 2, 3) gives 1.5; the floor keeps the volume above zero.
    const float r = std::max(0.0005f, m_radius * std::max({scale.x, scale.y, scale.z}));
    auto out = std::make_unique<detail::ShapeBuild>();
    out->shape = std::make_unique<btSphereShape>(r);
    out->volume = 4.0f / 3.0f * SIMD_PI * r * r * r;
    const float i = 0.4f * r * r;
    out->inertia = detail::DiagonalInertia(i, i, i);
    out->minHalfExtent = r;
    return out;
}

}  // namespace physics
