#pragma once
// Track objects that push, carry, restrain or reset rigid bodies.
//
//   Booster                 trigger: a vehicle part entering boosts the vehicle (every entry)
//   FanController           trigger: a vehicle body entering gets one upward impulse
//   MineController          trigger: any body entering is thrown up, an explosion is spawned on it,
//                           the mine is gone
//   ConveyorController      a belt: its texture scrolls, bodies touching it are carried along
//   FlipperController       a timer value and nothing else
//   RigidbodyMoveOnTrigger  trigger: the first vehicle entry releases the listed bodies
//   RestrainRigidbody       every step: no spin about the chosen local axes
//   ResetDynamicObject      every few seconds: velocities cleared, the object put back
//
// Trigger volumes are colliders of the component's object marked as triggers; the level reader
// refuses a trigger component on an object without one. "Player" is the tag of the vehicle's
// colliders. Every reference to another object is a handle, so a target destroyed under a
// component (a crate blown up, a vehicle replaced) is skipped, never touched.

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace physics {
class Rigidbody;
}
namespace render {
class MeshRenderer;
}

namespace track {

class Booster : public engine::Component {
public:
    float _Amount = 1.5f;

    void OnTriggerEnter(physics::Collider& other) override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "Booster"; }
};

class FanController : public engine::Component {
public:
    static constexpr float kStrength = 3500;
    // Whatever the level gives, the fan blows with kStrength once it starts.
    float _Strength = 10;

    void Start() override;
    void OnTriggerEnter(physics::Collider& other) override;
    std::string TypeName() const override { return "FanController"; }
};

class MineController : public engine::Component {
public:
    // The effect template spawned when the mine goes off (a resource name, "Explosion"); empty:
    // no effect.
    std::string _Explosion;
    float _Force = 5000;

    void OnTriggerEnter(physics::Collider& other) override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "MineController"; }

private:
    bool m_spent = false;  // the object goes at the end of the frame; later entries do nothing
};

class ConveyorController : public engine::Component {
public:
    int materialIndex = 0;
    engine::Vec2 uvAnimationRate{1, 0};
    std::string textureName = "_MainTex";
    float speed = 10;

    engine::Vec2 uvOffset() const { return m_uvOffset; }

    void Awake() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnCollisionStay(const physics::Collision& collision) override;
    std::string TypeName() const override { return "ConveyorController"; }

    // The bodies a belt moves for a body it touches: a body of the vehicle stands for every
    // dynamic body of the vehicle (its root tagged "Player"), so the whole jointed vehicle moves
    // by one offset and no joint is stretched; any other body moves alone.
    static std::vector<physics::Rigidbody*> CarriedBodies(physics::Rigidbody& touching);

private:
    engine::Vec2 m_uvOffset;
    render::MeshRenderer* m_renderer = nullptr;
    bool m_warned = false;
    // Roots already carried in the current physics step (one move per body per step).
    std::vector<const engine::GameObject*> m_carried;
};

class FlipperController : public engine::Component {
public:
    float _TimerMax = 3;
    float timer() const { return m_timer; }

    void Start() override { m_timer = _TimerMax; }
    std::string TypeName() const override { return "FlipperController"; }

private:
    float m_timer = 0;
};

class RigidbodyMoveOnTrigger : public engine::Component {
public:
    std::vector<engine::Handle<physics::Rigidbody>> _ObjectsToEnable;
    engine::Vec3 _ForceToAdd{0, -0.1f, 0};
    bool hasTriggered() const { return m_hasTriggered; }

    void OnTriggerEnter(physics::Collider& other) override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "RigidbodyMoveOnTrigger"; }

private:
    bool m_hasTriggered = false;
};

class RestrainRigidbody : public engine::Component {
public:
    engine::Vec3 _Axis;

    void Start() override;
    void FixedUpdate() override;
    std::string TypeName() const override { return "RestrainRigidbody"; }

private:
    engine::Handle<physics::Rigidbody> m_body;
};

class ResetDynamicObject : public engine::Component {
public:
    float _ResetTimer = 5;

    void Awake() override;
    void Update() override;
    std::string TypeName() const override { return "ResetDynamicObject"; }

private:
    engine::Vec3 m_originalPosition;
    engine::Quat m_originalRotation;
    float m_resetTimerValue = 0;
};

}  // namespace track
