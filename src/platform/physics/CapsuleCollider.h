#pragma once
// A capsule collider: a cylinder with hemispherical caps along one local axis.

#include "platform/physics/Collider.h"

namespace physics {

class CapsuleCollider : public Collider {
public:
    CapsuleCollider() = default;
    engine::Vec3 center() const { return m_center; }
    void SetCenter(engine::Vec3 center);
    float radius() const { return m_radius; }
    void SetRadius(float radius);
    // Total height including both caps; a height below 2 × radius gives a sphere.
    float height() const { return m_height; }
    void SetHeight(float height);
    // Axis of the capsule: 0 = x, 1 = y, 2 = z. Other values are clamped.
    int direction() const { return m_direction; }
    void SetDirection(int direction);

protected:
    std::unique_ptr<detail::ShapeBuild> BuildShape(engine::Vec3 scale, bool convexOnly) const override;
    engine::Vec3 ShapeCenter() const override { return m_center; }

private:
    engine::Vec3 m_center;
    float m_radius = 0.5f;
    float m_height = 2.0f;
    int m_direction = 1;
};

}  // namespace physics
