/*
 * Turns a box's centre and edge lengths into a Bullet box shape with matching volume and inertia;
 * both setters report through ShapeChanged.
 */
#include "platform/physics/BoxCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/detail/MassProperties.h"

namespace physics {

void BoxCollider::SetCenter(engine::Vec3 center) {
    m_center = center;
    ShapeChanged();
}

void BoxCollider::SetSize(engine::Vec3 size) {
    m_size = {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
    ShapeChanged();
}

std::unique_ptr<detail::ShapeBuild> BoxCollider::BuildShape(engine::Vec3 scale, bool) const {
    // The floor keeps a flat box from having zero thickness: size 2 at scale 3 gives 3, size 0
    // gives 0.0005.
    auto half = [](float size, float s) { return std::max(0.0005f, 0.5f * size * s); };
    const btVector3 h(half(m_size.x, scale.x), half(m_size.y, scale.y), half(m_size.z, scale.z));
    auto out = std::make_unique<detail::ShapeBuild>();
    auto shape = std::make_unique<btBoxShape>(h);
    out->minHalfExtent = std::min({h.x(), h.y(), h.z()});
    // Must come before the move below, which leaves shape null.
    shape->setMargin(detail::ConvexMargin(out->minHalfExtent));
    out->shape = std::move(shape);
    out->volume = 8 * h.x() * h.y() * h.z();
    const float x2 = h.x() * h.x(), y2 = h.y() * h.y(), z2 = h.z() * h.z();
    // Solid-box moments per unit mass, from half extents: 1, 2, 3 gives 13/3 about x.
    out->inertia = detail::DiagonalInertia((y2 + z2) / 3, (x2 + z2) / 3, (x2 + y2) / 3);
    return out;
}

}  // namespace physics
