/*
 * Turns a capsule's dimensions into a Bullet shape with volume and inertia. Each setter stores its
 * value before calling ShapeChanged, since a rebuild may follow at once. BuildShape works from the
 * stored values and the given scale, and changes no member.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/detail/MassProperties.h"

namespace physics {

void CapsuleCollider::SetCenter(engine::Vec3 center) {
    m_center = center;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
    m_radius = std::fabs(radius);
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    m_height = std::fabs(height);
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int direction) {
    // BuildShape indexes three-element arrays with this value, so it must stay within 0 to 2.
    m_direction = std::clamp(direction, 0, 2);
    ShapeChanged();
}

std::unique_ptr<detail::ShapeBuild> CapsuleCollider::BuildShape(engine::Vec3 scale, bool) const {
    const float s[3] = {scale.x, scale.y, scale.z};
    const int a = m_direction;
    const float cross = std::max(s[(a + 1) % 3], s[(a + 2) % 3]);
    const float r = std::max(0.0005f, m_radius * cross);
    // Radius 0.5 and height 2 at unit scale leave 2 - 1 = 1; height 0.8 would give -0.2, so it
    // becomes 0.
    const float length = std::max(0.0f, m_height * s[a] - 2 * r);  // the straight part between the caps
    auto out = std::make_unique<detail::ShapeBuild>();
    if (a == 0)
        out->shape = std::make_unique<btCapsuleShapeX>(r, length);
    else if (a == 1)
        out->shape = std::make_unique<btCapsuleShape>(r, length);
    else
        out->shape = std::make_unique<btCapsuleShapeZ>(r, length);
    // Cylinder plus two hemispheres, unit density.
    const float cylinder = SIMD_PI * r * r * length;
    const float caps = 4.0f / 3.0f * SIMD_PI * r * r * r;
    out->volume = cylinder + caps;
    const float axial = cylinder * r * r / 2 + caps * 2 * r * r / 5;
    // The length terms shift each cap's inertia to the capsule's centre; a hemisphere's centroid
    // lies 3r/8 from its flat face.
    const float transverse = cylinder * (length * length / 12 + r * r / 4) +
                             caps * (2 * r * r / 5 + length * length / 4 + 3 * length * r / 8);
    float i[3] = {transverse, transverse, transverse};
    i[a] = axial;
    // Dividing by the volume turns unit-density inertia into inertia per unit mass.
    out->inertia = detail::DiagonalInertia(i[0] / out->volume, i[1] / out->volume, i[2] / out->volume);
    out->minHalfExtent = r;
    return out;
}

}  // namespace physics
