/*
 * Pushes, carries, releases, damps and resets rigid bodies from trigger, contact and per-step
 * callbacks. The trigger components filter what enters by tag or by the presence of a body, and
 * those meant to act once keep a flag. The conveyor spreads its work over three callbacks:
 * FixedUpdate opens a new step, OnCollisionStay moves each group once within it, and LateUpdate
 * scrolls the texture. The restraining and resetting components need no contact and act on their
 * own object's body.
 */
#include "track/Hazards.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "ride/Motorcycle_Controller.h"

namespace track {

using engine::Vec3;

// ---- Booster ---------------------------------------------------------------------------------------

void Booster::OnTriggerEnter(physics::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    // The collider may sit on a part of the vehicle, so the controller is searched for upwards. No
    // flag is kept: two tagged colliders entering call Boost twice.
    if (auto* vehicle = other.gameObject().GetComponentInParent<ride::Motorcycle_Controller>()) vehicle->Boost(_Amount);
}

// ---- FanController ---------------------------------------------------------------------------------

void FanController::Start() { _Strength = kStrength; }

// One entry gives the push a steady force would give in a single step: 3500 over a step of 0.02 s
// is an impulse of 70 along the fan's own up axis. The body must be on the entering collider's
// object, as parents are not searched.
void FanController::OnTriggerEnter(physics::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    auto* body = other.gameObject().GetComponent<physics::Rigidbody>();
    if (!body) return;
    // Notices arrive after the physics step, so the step is the fixed one.
    body->AddForce(transform().up() * _Strength * time().fixedDeltaTime(), physics::ForceMode::Impulse);
}

// ---- MineController --------------------------------------------------------------------------------

void MineController::OnTriggerEnter(physics::Collider& other) {
    if (m_spent) return;
    physics::Rigidbody* body = other.gameObject().GetComponent<physics::Rigidbody>();
    if (!body) return;
    // Set only once a body is found, so a collider without one does not use up the mine.
    m_spent = true;
    // The throw is along world up, whatever the tilt of the mine.
    body->AddForce(Vec3::Up() * _Force, physics::ForceMode::Force);
    if (!_Explosion.empty()) {
        // If the template fails to load, only the effect is lost; the force and the removal still
        // happen.
        if (const engine::Template* effect = engine().resources().Load(_Explosion)) {
            engine::GameObject& fx = engine().Instantiate(*effect, transform().position() + Vec3::Up(), engine::Quat::Identity());
            // Hanging the effect on the root of what was hit lets it travel along and outlive the
            // mine's object.
            fx.transform().SetParent(&other.transform().root(), true);
        }
    }
    engine().Destroy(&gameObject());
}

// ---- ConveyorController ----------------------------------------------------------------------------

void ConveyorController::Awake() { m_renderer = GetComponent<render::MeshRenderer>(); }

// Forgets the groups moved in the last step; without this a body would be carried for one step and
// then never again.
void ConveyorController::FixedUpdate() { m_carried.clear(); }

void ConveyorController::LateUpdate() {
    // The offset advances even while the renderer is missing or disabled, so the belt picks up at
    // the current offset when shown again. It follows uvAnimationRate and is independent of speed,
    // which moves the bodies.
    m_uvOffset = m_uvOffset + uvAnimationRate * time().deltaTime();
    if (!m_renderer || !m_renderer->enabled()) return;
    // The renderer has one material with one texture; any other slot is a level mistake.
    if (materialIndex != 0 || textureName != "_MainTex") {
        // Reported once per belt, as this branch would otherwise log every frame.
        if (!m_warned)
            engine::Log::Warning("Conveyor '" + gameObject().name() + "': its renderer has no material " +
                                 std::to_string(materialIndex) + " with a texture \"" + textureName + "\"");
        m_warned = true;
        return;
    }
    m_renderer->material.textureOffset = m_uvOffset;
}

std::vector<physics::Rigidbody*> ConveyorController::CarriedBodies(physics::Rigidbody& touching) {
    engine::Transform* vehicle = nullptr;
    // The walk goes on to the top instead of stopping at the first match, so the topmost tagged
    // ancestor is taken and the parts below it are all found.
    for (engine::Transform* t = &touching.transform(); t; t = t->parent())
        if (t->gameObject().CompareTag("Player")) vehicle = t;
    if (!vehicle) return {&touching};
    std::vector<physics::Rigidbody*> bodies;
    for (physics::Rigidbody* b : vehicle->gameObject().GetComponentsInChildren<physics::Rigidbody>())
        if (!b->isKinematic()) bodies.push_back(b);
    return bodies;
}

void ConveyorController::OnCollisionStay(const physics::Collision& collision) {
    physics::Rigidbody* body = collision.rigidbody;
    if (!body || collision.contacts.empty()) return;
    const std::vector<physics::Rigidbody*> bodies = CarriedBodies(*body);
    // The group's first body stands for the group: a vehicle touching with both wheels moves once.
    const engine::GameObject* key = &bodies.front()->gameObject();
    // Contacts of several parts of one vehicle yield the same key, and the later ones stop here.
    // The list belongs to this belt, so a second belt applies its own offset.
    if (std::find(m_carried.begin(), m_carried.end(), key) != m_carried.end()) return;
    m_carried.push_back(key);
    // Speed 10 at a step of 0.02 s shifts the group 0.2 units along the belt's right axis.
    const Vec3 offset = transform().right() * time().fixedDeltaTime() * speed;
    for (physics::Rigidbody* b : bodies) b->MovePosition(b->position() + offset);
}

// ---- RigidbodyMoveOnTrigger ------------------------------------------------------------------------

void RigidbodyMoveOnTrigger::OnTriggerEnter(physics::Collider& other) {
    if (m_hasTriggered || !other.gameObject().CompareTag("Player")) return;
    m_hasTriggered = true;
    for (const auto& handle : _ObjectsToEnable) {
        physics::Rigidbody* body = handle.get();
        if (!body) continue;  // destroyed since the level was built
        // The body has to become dynamic before the force is added, since a kinematic body does
        // not respond to forces.
        body->SetIsKinematic(false);
        body->AddForce(_ForceToAdd, physics::ForceMode::Force);
    }
}

// ---- RestrainRigidbody -----------------------------------------------------------------------------

void RestrainRigidbody::Start() { m_body = GetComponent<physics::Rigidbody>(); }

void RestrainRigidbody::FixedUpdate() {
    physics::Rigidbody* body = m_body.get();
    if (!body) return;
    // The axes to block are the object's own, so the spin is taken into local space, trimmed and
    // turned back. With _Axis (0, 0, 1) a local spin of (1, 2, 3) becomes (1, 2, 0). Components of
    // _Axis act as switches: any nonzero value blocks fully, whatever its size or sign.
    Vec3 local = transform().InverseTransformDirection(body->angularVelocity());
    if (_Axis.x != 0) local.x = 0;
    if (_Axis.y != 0) local.y = 0;
    if (_Axis.z != 0) local.z = 0;
    body->SetAngularVelocity(transform().TransformDirection(local));
}

// ---- ResetDynamicObject ----------------------------------------------------------------------------

void ResetDynamicObject::Awake() {
    // The world pose is recorded before play moves the object; it is what each later reset returns
    // to.
    m_originalPosition = transform().position();
    m_originalRotation = transform().rotation();
    m_resetTimerValue = _ResetTimer;
}

void ResetDynamicObject::Update() {
    m_resetTimerValue -= time().deltaTime();
    if (m_resetTimerValue > 0) return;
    // Reloaded before the early return below, so the cycle continues whichever branch is taken.
    m_resetTimerValue = _ResetTimer;
    physics::Rigidbody* body = GetComponent<physics::Rigidbody>();
    if (body) {
        body->SetVelocity(Vec3::Zero());
        body->SetAngularVelocity(Vec3::Zero());
    }
    // An object that started at the world origin has its velocities cleared but is not moved back.
    if (m_originalPosition.Length() <= 0.00001f) return;
    // With a body the pose is set through it, so that the simulation and the object agree;
    // otherwise the transform is written directly.
    if (body) {
        body->SetPosition(m_originalPosition);
        body->SetRotation(m_originalRotation);
    } else {
        transform().SetPositionAndRotation(m_originalPosition, m_originalRotation);
    }
}

}  // namespace track
