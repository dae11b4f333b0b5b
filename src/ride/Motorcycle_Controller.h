#pragma once
// The player's vehicle: turns the six control flags into physics on a chassis, two forks, two
// wheels and a jointed rider, plays the engine loops, runs the timed speed boost and carries out
// the crash (the rider is let go and becomes a free ragdoll).
//
// Everything happens in the x-y plane and every torque is about z: a negative z torque rolls a
// wheel towards +x, a positive one on the chassis lifts its nose.
//
// Lifetime: placed by the level loader (wheels locked, rider rigid) -> riding (controllable, wheels
// unlocked by the loader's reveal) -> finished (the rider's finish contact clears isControllable) or
// crashed (crash, then crashed; rider free). A new ride always makes a new vehicle.
//
// Per-frame work runs in Update, per-step work in FixedUpdate (before the physics world steps), so
// an impulse added in a step acts in that same step.

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace physics {
class Rigidbody;
class ConfigurableJoint;
class CharacterJoint;
}  // namespace physics
namespace ui {
class ParticleEmitter;
}
namespace audio {
class AudioSource;
}

namespace ride {

class Motorcycle_Controller : public engine::Component {
public:
    // The live vehicle; reads as missing once it is destroyed.
    static inline engine::Handle<Motorcycle_Controller> Instance;

    // Physics layer names of the vehicle's and the rider's bodies.
    static constexpr const char* kMotorcycleLayer = "Motorcycle";
    static constexpr const char* kRagdollLayer = "Ragdoll";

    bool forMobile = false;  // vehicle data; not read
    // Game time (seconds) before which Ollie does nothing.
    float fixedTime = 0;
    // Set at the start of a crash; the rider's triggers then ignore the finish and the ground.
    bool crash = false;
    // Set once the crash has been carried out: a second crash is ignored, the engine stays silent.
    bool crashed = false;
    // Wheel contact, written by the wheels' contact reporters.
    bool frontGround = false;
    bool rearGround = false;
    bool onGround = false;
    bool inAir = false;  // recorded only
    // When false the controls are cleared every frame and no physics is applied.
    bool isControllable = true;
    bool is2D = false;               // vehicle data; not read
    bool usingAccelerometer = false; // vehicle data; not read

    engine::Handle<physics::Rigidbody> body;   // the chassis
    engine::Handle<physics::Rigidbody> rider;  // root of the rider; every body under it is ragdoll
    engine::Handle<physics::Rigidbody> spine;
    engine::Handle<engine::GameObject> riderParent;  // not read
    engine::Handle<physics::Rigidbody> frontFork;    // not read
    engine::Handle<physics::Rigidbody> frontWheel;
    engine::Handle<physics::Rigidbody> rearFork;     // not read
    engine::Handle<physics::Rigidbody> rearWheel;

    // The wheels' top angular speed (rad/s) and the scale of the drive and brake torques.
    float speed = 60;
    // Scale of the lean torque.
    float groundedWeightFactor = 20;
    float inAirRotationSpeed = 10;  // not read
    float wheelieStrength = 15;     // not read

    engine::Handle<ui::ParticleEmitter> dirtParticle;
    engine::Handle<ui::ParticleEmitter> exhaustParticle;
    // The emitters whose emission rate the controller drives, fetched at start-up.
    engine::Handle<ui::ParticleEmitter> dirtParticleEM;
    engine::Handle<ui::ParticleEmitter> exhaustParticleEM;
    struct RaycastHit {
        engine::Vec3 point;
        engine::Vec3 normal;
        float distance = 0;
    } hit;  // not used

    engine::Handle<audio::AudioSource> _IdleAudio;
    engine::Handle<audio::AudioSource> _ThrottleAudio;
    // Current pitch of the throttle loop, 1 to 1.5.
    float pitch = 0;
    engine::Vec3 tempPosition;  // the rider's local position at start-up (recorded only)
    float smooth = 0.5f;        // recorded each step
    bool flip = false;          // flip tracker (recorded only)

    // Control flags, set by the game manager's control handlers.
    bool accelerate = false;
    bool brake = false;
    bool left = false;   // lean back (nose up)
    bool right = false;  // lean forward (nose down)
    bool leftORright = false;
    bool crouch = false;

    float _SpeedBoostTimer = 0;  // seconds of boost left
    float _BoostAmount = 1;      // multiplier on the wheels' cap and the drive torque
    // The joints that hold the rider on the vehicle.
    std::vector<engine::Handle<physics::ConfigurableJoint>> _Anchors;
    engine::Vec3 _OriginalSpineRotation;
    std::vector<engine::Handle<physics::CharacterJoint>> _Calves;  // not read
    float _HandRotationZ = 0;
    float _CalfRotation = 0;
    // Lean multiplier: 10 on the ground, 100 in the air; the switch applies from the next step.
    float rotationSpeed = 10;

    // Starts or restarts a 2-second boost: wheels' cap and drive torque times `amount`.
    void Boost(float amount);
    void BoostOver();
    // Carries out the crash once: the rider goes free, the camera stops following.
    void Crashed();
    // Unlocks the rotation of both wheels (the level loader's reveal).
    void UnFreezeWheels();
    // A hop of 1000 up on the chassis, at most once per second of game time.
    void Ollie();

    // The chassis body's object (null without a chassis).
    engine::GameObject* chassis() const;

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    std::string TypeName() const override { return "Motorcycle_Controller"; }

private:
    engine::Task StartUpSequence();
    // Every rigid body of the rider's hierarchy, the rider's own body included.
    std::vector<physics::Rigidbody*> RiderBodies() const;
    void SetWheelsMaxAngularVelocity(float value);
};

}  // namespace ride
