/*
 * Turns a cylinder's dimensions into a Bullet shape with volume and inertia. The setters store a
 * value and then call ShapeChanged; BuildShape derives everything from those values and the scale.
 */
#include "platform/physics/CylinderCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/detail/MassProperties.h"

namespace physics {

void CylinderCollider::SetCenter(engine::Vec3 center) {
    m_center = center;
    ShapeChanged();
}

void CylinderCollider::SetRadius(float radius) {
    m_radius = std::fabs(radius);
    ShapeChanged();
}

void CylinderCollider::SetHeight(float height) {
    m_height = std::fabs(height);
    ShapeChanged();
}

void CylinderCollider::SetDirection(int direction) {
    m_direction = std::clamp(direction, 0, 2);
    ShapeChanged();
}

std::unique_ptr<detail::ShapeBuild> CylinderCollider::BuildShape(engine::Vec3 scale, bool) const {
    const float s[3] = {scale.x, scale.y, scale.z};
    const int a = m_direction;
    // The lower bound keeps the volume above zero even when a dimension or scale is zero.
    const float r = std::max(0.0005f, m_radius * std::max(s[(a + 1) % 3], s[(a + 2) % 3]));
    const float halfLength = std::max(0.0005f, 0.5f * m_height * s[a]);
    auto out = std::make_unique<detail::ShapeBuild>();
    btVector3 half(r, r, r);
    // Bullet takes half extents: radius 0.5 and height 2 along y give (0.5, 1, 0.5).
    half[a] = halfLength;
    std::unique_ptr<btCylinderShape> shape;
    if (a == 0)
        shape = std::make_unique<btCylinderShapeX>(half);
    else if (a == 1)
        shape = std::make_unique<btCylinderShape>(half);
    else
        shape = std::make_unique<btCylinderShapeZ>(half);
    out->minHalfExtent = std::min(r, halfLength);
    // The margin follows the smaller half extent, so a flat disc is sized by its thickness. It is
    // set before ownership moves to out.
    shape->setMargin(detail::ConvexMargin(out->minHalfExtent));
    out->shape = std::move(shape);
    out->volume = SIMD_PI * r * r * 2 * halfLength;
    const float length = 2 * halfLength;
    // Already per unit mass, so no division by volume follows: radius 0.5 and length 2 give 4.75 /
    // 12, about 0.396, against 0.125 about the axis.
    const float transverse = (3 * r * r + length * length) / 12;
    float i[3] = {transverse, transverse, transverse};
    i[a] = r * r / 2;
    out->inertia = detail::DiagonalInertia(i[0], i[1], i[2]);
    return out;
}

}  // namespace physics
