#pragma once
// A sphere collider. The radius scales with the largest axis of the object's scale.

#include "platform/physics/Collider.h"

namespace physics {

class SphereCollider : public Collider {
public:
    SphereCollider() = default;
    engine::Vec3 center() const { return m_center; }
    void SetCenter(engine::Vec3 center);
    float radius() const { return m_radius; }
    void SetRadius(float radius);

protected:
    std::unique_ptr<detail::ShapeBuild> BuildShape(engine::Vec3 scale, bool convexOnly) const override;
    engine::Vec3 ShapeCenter() const override { return m_center; }

private:
    engine::Vec3 m_center;
    float m_radius = 0.5f;
};

}  // namespace physics
