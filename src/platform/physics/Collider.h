#pragma once
// Bullet adapter: the collider base class.
//
// Supported
//   - Shapes: box, sphere, capsule, cylinder (any of the three axes), triangle mesh (static) and convex
//     hull (for moving bodies); see the subclasses. The object's scale scales the shape (sphere radius
//     by the largest axis, capsule/cylinder radius by the larger of the two cross axes).
//   - Placement: a non-trigger collider on an object with a Rigidbody, or on a child object without a
//     Rigidbody of its own, becomes part of the nearest ancestor body (a compound shape; mass, centre
//     of mass and inertia are derived from all of them). A collider with no Rigidbody above it is
//     static and follows its transform when game code moves it. A trigger is its own collision object
//     without response; it follows its body (or its transform) and reports attachedRigidbody() as the
//     nearest ancestor body.
//   - enabled: the component's enabled flag. Disabling, deactivating or destroying a collider ends
//     its trigger and contact pairs with exit callbacks to the objects that remain.
//   - Material: friction and bounciness with a combine mode each, per collider.
//   - Layers: the collider's own object layer, read every physics step (see PhysicsWorld).
// Not supported
//   - Static and dynamic friction as separate values (Bullet has one friction coefficient).
//   - A triangle mesh moving with a body: such a collider uses its convex hull (a warning says so).
//   - Sheared scale (a non-uniform scale under a rotated parent) is treated as if it were axis aligned.

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace physics {

class PhysicsWorld;
class Rigidbody;

namespace detail {
struct ColliderState;
struct ShapeBuild;
struct Access;
}  // namespace detail

// Surface properties of a collider. Two colliders in contact combine their values: with different
// combine modes the one listed later wins (Average < Minimum < Multiply < Maximum).
struct PhysicMaterial {
    enum class Combine { Average, Minimum, Multiply, Maximum };
    float friction = 0.6f;    // Coulomb friction coefficient, 0 = ice
    float bounciness = 0.0f;  // 0 = no bounce, 1 = keeps all of its normal speed
    Combine frictionCombine = Combine::Average;
    Combine bounceCombine = Combine::Average;
};

// An axis-aligned box in world space.
struct Bounds {
    engine::Vec3 center;
    engine::Vec3 extents;  // half the size
    engine::Vec3 size() const { return extents * 2.0f; }
    engine::Vec3 min() const { return center - extents; }
    engine::Vec3 max() const { return center + extents; }
    bool Contains(engine::Vec3 p) const;
};

class Collider : public engine::Component {
public:
    ~Collider() override;

    // A trigger reports OnTriggerEnter/Stay/Exit instead of colliding. Changing it takes effect at
    // once (the collider is re-placed).
    bool isTrigger() const { return m_isTrigger; }
    void SetIsTrigger(bool trigger);

    const PhysicMaterial& material() const { return m_material; }
    // Takes effect for contacts created from the next physics step on.
    void SetMaterial(const PhysicMaterial& material);
    float friction() const { return m_material.friction; }
    float bounciness() const { return m_material.bounciness; }

    // The body this collider belongs to (for a trigger: the nearest ancestor body), or null when it is
    // static or not enabled. Reflects hierarchy changes made since the last physics step.
    Rigidbody* attachedRigidbody() const;
    // World-space bounding box of the shape as placed now; empty (zero size at the object's position)
    // while the collider is not enabled.
    Bounds bounds() const;
    // The world this collider is registered with, or null while it is disabled.
    PhysicsWorld* world() const;

    void OnEnable() override;
    void OnDisable() override;
    bool WantsFrameCallbacks() const override { return false; }

protected:
    Collider();
    // Subclasses call this when a dimension changes; the shape is rebuilt (at once when the collider
    // is part of a body, so mass properties stay consistent).
    void ShapeChanged();
    // Builds the Bullet shape for the given (absolute) world scale, in the frame of the collider's
    // centre. `convexOnly` asks for a shape that may move with a body.
    virtual std::unique_ptr<detail::ShapeBuild> BuildShape(engine::Vec3 scale, bool convexOnly) const = 0;
    // Offset of the shape's frame in the object's local space (before scale).
    virtual engine::Vec3 ShapeCenter() const = 0;

private:
    friend struct detail::Access;
    bool m_isTrigger = false;
    PhysicMaterial m_material;
    std::unique_ptr<detail::ColliderState> m_state;
};

}  // namespace physics
