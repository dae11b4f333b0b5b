#pragma once
// A box collider: an axis-aligned box in the object's local space.

#include "platform/physics/Collider.h"

namespace physics {

class BoxCollider : public Collider {
public:
    BoxCollider() = default;
    // Centre of the box in the object's local space (scaled with the object).
    engine::Vec3 center() const { return m_center; }
    void SetCenter(engine::Vec3 center);
    // Full edge lengths in local units; negative values are taken as their magnitude.
    engine::Vec3 size() const { return m_size; }
    void SetSize(engine::Vec3 size);

protected:
    std::unique_ptr<detail::ShapeBuild> BuildShape(engine::Vec3 scale, bool convexOnly) const override;
    engine::Vec3 ShapeCenter() const override { return m_center; }

private:
    engine::Vec3 m_center;
    engine::Vec3 m_size = engine::Vec3::One();
};

}  // namespace physics
