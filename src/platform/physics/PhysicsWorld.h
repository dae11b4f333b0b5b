#pragma once
// Bullet adapter: the physics world, one per engine (engine.Service<PhysicsWorld>()).
//
// Supported
//   - One btDiscreteDynamicsWorld, gravity (0, -9.81, 0), stepped once per engine fixed step in
//     OnFixedStep(dt). Inside, the step is split into subSteps() equal internal sub-steps (default 3,
//     i.e. 150 Hz at the engine's 0.02 s step) because chains of jointed bodies (wheels on forks,
//     ragdoll limbs) stay stiff and stable only at that rate with Bullet's iterative solver (the
//     vehicles' handling is the same at 4; at 2 the motorbike stays a fifth longer in the air).
//     Forces, drag, freezes and the angular velocity cap are applied in every sub-step; kinematic
//     moves are spread over them.
//   - Wheels (a capsule or cylinder on a body that turns only about the shape's axis) meet triangle
//     meshes through a contact of their own that rolls across the edges between triangles
//     (detail/MeshContact.h).
//   - Step order: game FixedUpdate (engine) → poses read from transforms (teleports, kinematic
//     targets) → sub-steps → dynamic poses written to transforms → trigger and contact callbacks.
//   - Triggers are tested once a step, in its last sub-step (their notices are read once a step).
//     A kinematic body carried by another body that no dynamic body can reach during the step
//     (a rider riding as one figure) is placed in the last sub-step only; it ends every step where
//     it belongs. Broadphase: sweep and prune, grown when full.
//   - 32 layers with names and a symmetric layer-pair collision matrix; pairs of colliders can be told
//     to ignore each other. Both take effect from the next step even for colliders already touching
//     or overlapping (their cached contacts are dropped). Layers apply to triggers too.
//   - Trigger callbacks (enter/stay/exit) when a trigger overlaps another collider and at least one of
//     the two has a Rigidbody (kinematic counts); contact callbacks (enter/stay/exit with a Collision)
//     when two non-trigger colliders touch (within 1 cm) and at least one is on a dynamic body. Sent to
//     every component of both objects and of each side's body object when that is another object,
//     in a fixed order (pairs by creation order of the colliders). Disabled components receive them
//     too (so they can re-enable themselves); inactive or destroyed objects do not.
//   - Changes made inside callbacks (creating, destroying, enabling, disabling, switching kinematic)
//     are safe: a collider removed during the callbacks ends its pairs with exit callbacks right after
//     the current callback, and no pending callback refers to it afterwards.
//   - Raycast against colliders by layer mask, optionally hitting triggers.
//   - Queries (Raycast, bounds) see poses as of the last step plus colliders created since.
// Not supported
//   - Sweeps and overlap queries other than Raycast.

#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"

namespace physics {

class Collider;
class Rigidbody;

namespace detail {
struct WorldImpl;
struct Access;
}  // namespace detail

struct RaycastHit {
    engine::Vec3 point;
    engine::Vec3 normal;       // surface normal at the hit, facing the ray
    float distance = 0;        // from the ray's origin, metres
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the collider's body (null for static colliders)
};

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

class PhysicsWorld : public engine::Subsystem {
public:
    static constexpr int kLayerCount = 32;
    static constexpr unsigned kAllLayers = 0xffffffffu;
    static constexpr unsigned kIgnoreRaycastLayer = 2;
    static constexpr unsigned kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
    // Two surfaces closer than this count as touching for contact callbacks (metres).
    static constexpr float kContactOffset = 0.01f;

    explicit PhysicsWorld(engine::Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    engine::Engine& engine() const { return m_engine; }

    engine::Vec3 gravity() const;
    void SetGravity(engine::Vec3 gravity);

    // --- layers
    // Default names: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI",
    // 8 "Motorcycle", 9 "Ragdoll"; the other slots are free.
    // The layer with this name, or -1.
    int NameToLayer(std::string_view name) const;
    // The name of a layer, or "" for a free slot or a number outside 0..31.
    std::string LayerToName(int layer) const;
    // Names a free slot (or renames one); ignored with an error line for numbers outside 0..31.
    void SetLayerName(int layer, std::string name);
    // A mask with the bits of the named layers (unknown names are skipped).
    unsigned GetMask(std::initializer_list<std::string_view> layerNames) const;
    // Switches collisions (and trigger reports) between two layers; symmetric. Out-of-range layers
    // are reported in the log and ignored.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    // Switches collisions (and trigger reports) between two particular colliders; remembered while
    // both exist, also across disabling.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    bool GetIgnoreCollision(const Collider& a, const Collider& b) const;

    // --- queries
    // The closest collider hit along the ray within maxDistance. The direction need not be
    // normalised (a zero direction hits nothing). Rays starting inside a shape do not hit that shape.
    std::optional<RaycastHit> Raycast(engine::Vec3 origin, engine::Vec3 direction,
                                      float maxDistance = std::numeric_limits<float>::infinity(),
                                      unsigned layerMask = kDefaultRaycastLayers,
                                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Whether queries hit triggers when asked with UseGlobal (default true).
    bool queriesHitTriggers() const { return m_queriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { m_queriesHitTriggers = hit; }

    // --- settings
    int subSteps() const;
    // 1..16; takes effect at the next step.
    void SetSubSteps(int subSteps);
    int solverIterations() const;
    void SetSolverIterations(int iterations);

    // True while the world steps or sends trigger and contact callbacks.
    bool locked() const;
    std::size_t bodyCount() const;
    std::size_t colliderCount() const;

    // engine::Subsystem
    void OnFrameStart() override;
    void OnFixedStep(float dt) override;

private:
    friend struct detail::Access;
    engine::Engine& m_engine;
    bool m_queriesHitTriggers = true;
    std::unique_ptr<detail::WorldImpl> m_impl;
};

}  // namespace physics
