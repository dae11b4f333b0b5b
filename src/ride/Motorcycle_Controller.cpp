/*
 * Drives a jointed vehicle with torques and hands its rider over to the physics in a crash. Awake
 * holds the rider rigid and StartUpSequence resets the state, the collision rules and the wheel
 * locks. From then on control flags set from outside are turned into wheel and chassis torques by
 * FixedUpdate, while Update handles engine sound and the boost countdown. Both depend on
 * isControllable, which Crashed clears after undoing the rider's rigid set-up. The wheel-contact
 * flags, also written from outside, select the drive and lean strength.
 */
#include "ride/Motorcycle_Controller.h"

#include <cmath>

#include "flow/MenuManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ConfigurableJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/ParticleEmitter.h"
#include "ride/CameraController.h"

namespace ride {

using engine::Vec3;
using physics::ForceMode;
using physics::Rigidbody;
using physics::RigidbodyConstraints;

namespace {

// Prefers a collider on the body's own object and falls back to one below it. Null means there is
// no body or no collider, which IgnorePair treats as nothing to do.
physics::Collider* ColliderOf(const Rigidbody* body) {
    if (!body) return nullptr;
    if (auto* c = body->GetComponent<physics::Collider>()) return c;
    return body->GetComponentInChildren<physics::Collider>();
}

void IgnorePair(physics::PhysicsWorld& world, const Rigidbody* a, const Rigidbody* b) {
    physics::Collider* ca = ColliderOf(a);
    physics::Collider* cb = ColliderOf(b);
    if (ca && cb) world.IgnoreCollision(*ca, *cb, true);
}

// A negative index counts as an unknown layer name; the rule is then skipped.
void IgnoreLayers(physics::PhysicsWorld& world, const char* a, const char* b, bool ignore) {
    const int la = world.NameToLayer(a);
    const int lb = world.NameToLayer(b);
    if (la >= 0 && lb >= 0) world.IgnoreLayerCollision(la, lb, ignore);
}

}  // namespace

// Without a rider the list is empty, so the loops in Awake and Crashed do nothing.
std::vector<Rigidbody*> Motorcycle_Controller::RiderBodies() const {
    if (!rider) return {};
    return rider->GetComponentsInChildren<Rigidbody>(true);
}

engine::GameObject* Motorcycle_Controller::chassis() const { return body ? &body->gameObject() : nullptr; }

void Motorcycle_Controller::SetWheelsMaxAngularVelocity(float value) {
    if (frontWheel) frontWheel->SetMaxAngularVelocity(value);
    if (rearWheel) rearWheel->SetMaxAngularVelocity(value);
}

// ---- creation and start-up -------------------------------------------------------------------------

void Motorcycle_Controller::Awake() {
    Instance = this;
    // Until a crash the rider is a rigid figure carried by the vehicle.
    for (Rigidbody* part : RiderBodies()) {
        part->SetIsKinematic(true);
        part->SetConstraints(RigidbodyConstraints::FreezeAll);
        // Gravity has no effect on a kinematic body; it starts to pull once Crashed turns
        // kinematic off.
        part->SetUseGravity(true);
    }
}

void Motorcycle_Controller::Start() { StartCoroutine(StartUpSequence()); }

// Puts the ride into its starting state. The whole set-up comes before the one wait, and nothing
// follows it.
engine::Task Motorcycle_Controller::StartUpSequence() {
    leftORright = false;
    crouch = false;
    accelerate = false;
    brake = false;
    left = false;
    right = false;
    engine().input().SetMultiTouchEnabled(true);
    isControllable = true;
    crash = false;
    crashed = false;
    if (rider) tempPosition = rider->transform().localPosition();
    if (CameraController* camera = CameraController::Instance.get(); camera && body)
        camera->ResetCamera(&body->transform());

    physics::PhysicsWorld& world = engine().Service<physics::PhysicsWorld>();
    // Set per collider pair, so wheels and chassis pass through each other whatever layers they
    // are on.
    IgnorePair(world, frontWheel.get(), body.get());
    IgnorePair(world, rearWheel.get(), body.get());
    // Holds only until the crash: Crashed turns this rule off again so that the rider can hit the
    // vehicle.
    IgnoreLayers(world, kMotorcycleLayer, kRagdollLayer, true);
    IgnoreLayers(world, kMotorcycleLayer, kMotorcycleLayer, true);
    // While the rider is one rigid figure its parts cannot hurt each other: keeping them out of
    // each other's pairs spares the physics most of its work per step. The crash lets them meet.
    IgnoreLayers(world, kRagdollLayer, kRagdollLayer, true);

    SetWheelsMaxAngularVelocity(speed);
    // Locked until the level is revealed (or, for the rear wheel, until throttle or brake).
    if (frontWheel) frontWheel->SetFreezeRotation(true);
    // FixedUpdate releases the rear wheel on throttle or brake, but the front wheel turns only
    // after UnFreezeWheels.
    if (rearWheel) rearWheel->SetFreezeRotation(true);

    if (spine) _OriginalSpineRotation = spine->transform().localEulerAngles();
    _HandRotationZ = 20;
    _CalfRotation = 0;
    dirtParticleEM = dirtParticle;
    exhaustParticleEM = exhaustParticle;
    co_await engine::WaitForSeconds{1};
}

// ---- every frame -----------------------------------------------------------------------------------

void Motorcycle_Controller::Update() {
    const float dt = time().deltaTime();
    if (isControllable) {
        if (body) {
            const float z = body->transform().eulerAngles().z;
            // The gap between setting and clearing keeps the flag steady: 215 degrees sets it, 250
            // leaves it set, and 325 or 20 clears it.
            if (z > 210 && z < 220) flip = true;
            if (z > 320 && flip) flip = false;
            if (z < 30 && flip) flip = false;
        }

        if (crashed) {
            if (_IdleAudio) _IdleAudio->volume = 0;
            if (_ThrottleAudio) _ThrottleAudio->volume = 0;
        } else if (accelerate) {
            const float spin = rearWheel ? rearWheel->angularVelocity().SqrLength() : 0.0f;
            // Uses the squared spin, so pitch climbs steeply. With speed 60 and a 0.02 s frame, 20
            // rad/s gives 1 + 400 / 60 * 0.02 = 1.13, while 60 rad/s gives 2.2 and is clamped to
            // 1.5.
            pitch = engine::Clamp(1 + (spin / speed) * dt, 1, 1.5f);
            if (_IdleAudio) _IdleAudio->volume = 0;
            if (_ThrottleAudio) _ThrottleAudio->volume = 1;
        } else {
            // Falls by 2 per second, so a full 1.5 is back at 1 after a quarter of a second. The
            // clamp also lifts the initial 0 to 1.
            pitch = engine::Clamp(pitch - 2 * dt, 1, 1.5f);
            if (_IdleAudio) _IdleAudio->volume = 0.2f;
            if (_ThrottleAudio) _ThrottleAudio->volume = 0.5f;
        }
        if (_ThrottleAudio) _ThrottleAudio->pitch = pitch;

        if (_SpeedBoostTimer > 0) {
            _SpeedBoostTimer -= dt;
            // The timer is no longer positive after this frame, so the outer test keeps BoostOver
            // from running again until a new Boost.
            if (_SpeedBoostTimer <= 0) BoostOver();
        }
    } else {
        leftORright = false;
        accelerate = false;
        brake = false;
        left = false;
        right = false;
    }
    // Neither emitter emits during a ride.
    if (exhaustParticleEM) exhaustParticleEM->emission.rateOverTime = 0;
    if (dirtParticleEM) dirtParticleEM->emission.rateOverTime = 0;
}

// ---- every physics step ----------------------------------------------------------------------------

void Motorcycle_Controller::FixedUpdate() {
    if (!isControllable) return;
    const float T = time().fixedDeltaTime();
    const float B = _BoostAmount;
    const float dt = time().deltaTime();

    if (body) smooth = engine::Clamp(dt * body->velocity().SqrLength(), 0.5f, 1);

    if (accelerate) {
        // Matches the limit Boost gives the bodies: speed 60 with a boost of 1.5 allows 90 rad/s
        // in both places.
        const float cap = speed * B;
        // The impulse is scaled by the step length, so the drive per second does not depend on the
        // step rate: 60 * 1 * 0.02 = 1.2 per step.
        if (frontWheel && frontWheel->angularVelocity().Length() < cap)
            frontWheel->AddTorque(Vec3(0, 0, -(speed * B * T)), ForceMode::Impulse);
        if (rearWheel) {
            // A wheel with frozen rotation would not respond to the torque, so the lock goes
            // first.
            rearWheel->SetFreezeRotation(false);
            if (rearWheel->angularVelocity().Length() < cap) {
                // The front wheel's contact decides the rear wheel's share: of a full 1.2 it gets
                // 0.96 with the front wheel down and 0.48 with it up.
                const float k = frontGround ? 0.8f : 0.4f;
                rearWheel->AddTorque(Vec3(0, 0, -(k * speed * B * T)), ForceMode::Impulse);
            }
        }
    } else if (brake) {
        // The test is on the magnitude: a wheel spinning forwards at half the cap or more gets
        // nothing; below that the torque slows it and then drives it backwards up to half the cap.
        const float cap = speed * 0.5f * B;
        // Positive z opposes forward roll. At speed 60, no boost and a 0.02 s step this is 0.6,
        // applied below 30 rad/s. Throttle wins when both flags are set.
        const Vec3 torque(0, 0, speed * B * T * 0.5f);
        if (frontWheel && frontWheel->angularVelocity().Length() < cap) frontWheel->AddTorque(torque, ForceMode::Impulse);
        if (rearWheel) {
            rearWheel->SetFreezeRotation(false);
            if (rearWheel->angularVelocity().Length() < cap) rearWheel->AddTorque(torque, ForceMode::Impulse);
        }
    }

    if (body) {
        // Left wins when both flags are set. With weight factor 20 and a 0.02 s step the torque is
        // 4 at multiplier 10 and 40 at multiplier 100.
        if (left)
            body->AddTorque(Vec3(0, 0, groundedWeightFactor * T * rotationSpeed), ForceMode::Force);
        else if (right)
            body->AddTorque(Vec3(0, 0, -(groundedWeightFactor * T * rotationSpeed)), ForceMode::Force);
    }

    // The lean above used the multiplier of the previous step; the new one applies from the next.
    flow::MenuManager* manager = flow::MenuManager::Instance.get();
    // One touching wheel is enough to count as grounded. The manager is told only when the state
    // changes, not at each step.
    if (frontGround || rearGround) {
        if (!onGround) {
            onGround = true;
            if (manager) manager->_IsOnGround = true;
        }
        inAir = false;
        rotationSpeed = 10;
    } else {
        if (onGround) {
            onGround = false;
            if (manager) manager->_IsOnGround = false;
        }
        inAir = true;
        rotationSpeed = 100;
    }
}

// ---- operations ------------------------------------------------------------------------------------

void Motorcycle_Controller::Boost(float amount) {
    if (flow::MenuManager* manager = flow::MenuManager::Instance.get()) manager->PlayBoostSound();
    _BoostAmount = amount;
    _SpeedBoostTimer = 2;
    // The bodies' own limit must rise too, or the physics would hold the wheels at the normal
    // speed despite the stronger torque. A repeated boost replaces the multiplier and does not
    // stack.
    SetWheelsMaxAngularVelocity(speed * amount);
}

void Motorcycle_Controller::BoostOver() {
    _BoostAmount = 1;
    SetWheelsMaxAngularVelocity(speed);
}

void Motorcycle_Controller::Ollie() {
    const double now = time().time();
    // fixedTime holds the end of the cooldown: a hop at 12.0 blocks further ones up to and
    // including 13.0.
    if (now > fixedTime) {
        fixedTime = static_cast<float>(now + 1.0);
        if (body) body->AddForce(Vec3::Up() * 1000.0f, ForceMode::Force);
    }
}

void Motorcycle_Controller::UnFreezeWheels() {
    if (frontWheel) frontWheel->SetFreezeRotation(false);
    if (rearWheel) rearWheel->SetFreezeRotation(false);
}

// Runs once per vehicle, guarded by crashed. The rider's bodies must become dynamic before they
// are given velocities, since a kinematic body does not move by its velocity.
void Motorcycle_Controller::Crashed() {
    if (crashed) return;
    if (Motorcycle_Controller* live = Instance.get()) live->crash = true;
    if (CameraController* camera = CameraController::Instance.get()) camera->target.reset();

    for (Rigidbody* part : RiderBodies()) {
        part->SetIsKinematic(false);
        part->SetConstraints(RigidbodyConstraints::None);
        part->SetInterpolation(physics::RigidbodyInterpolation::Interpolate);
        // Continuous detection keeps fast-flying parts from passing through thin colliders between
        // steps.
        part->SetCollisionDetectionMode(physics::CollisionDetectionMode::ContinuousDynamic);
    }
    if (rider && body) {
        // Only the rider's root body is given the velocity, at five times the chassis's: 4 units
        // per second becomes 20.
        rider->SetVelocity(body->velocity() * 5.0f);
        rider->SetAngularVelocity(body->angularVelocity() * 5.0f);
    }
    if (body) body->SetConstraints(RigidbodyConstraints::None);
    for (auto& anchor : _Anchors)
        if (anchor) anchor->SetConnectedBody(nullptr);
    // Lifts two of the rules from StartUpSequence, so the rider's parts can now hit the vehicle
    // and each other. The vehicle's layer still ignores itself.
    IgnoreLayers(engine().Service<physics::PhysicsWorld>(), kRagdollLayer, kMotorcycleLayer, false);
    IgnoreLayers(engine().Service<physics::PhysicsWorld>(), kRagdollLayer, kRagdollLayer, false);

    crashed = true;
    // From here FixedUpdate returns at once, so no drive torque follows and the rear wheel is not
    // unlocked again.
    isControllable = false;
    if (flow::MenuManager* manager = flow::MenuManager::Instance.get()) manager->Crashed();
    if (frontWheel) frontWheel->SetFreezeRotation(true);
    if (rearWheel) rearWheel->SetFreezeRotation(true);
    // Update skips its sound block once isControllable is false, so the loops have to be silenced
    // here.
    if (_IdleAudio) _IdleAudio->volume = 0;
    if (_ThrottleAudio) _ThrottleAudio->volume = 0;
}

}  // namespace ride
