// The vehicle controller: drive, brake, lean, boost, ollie and the crash, on real physics bodies.

#include <cmath>

#include "economy/GameKeys.h"
#include "flow/GameFixture.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/ParticleEmitter.h"

using namespace gametest;
using physics::Rigidbody;
using physics::RigidbodyConstraints;

namespace {

// Rides level 1 and measures what the vehicle controller does to its physics bodies. Torque tests
// call Isolate first, then let Change run one step and compare the gain in spin with
// ImpulseChange. Others call Boost, Ollie or Crashed and read the resulting fields and bodies.
// Driving forward is negative spin about z and leaning back is positive, so the signs carry
// meaning throughout. Ticking by exactly this step keeps one frame equal to one application of
// torque.
constexpr float kStep = 0.02f;  // one engine frame of exactly one fixed step

class VehicleRide : public GameScene {
protected:
    ride::Motorcycle_Controller* bike = nullptr;

    void SetUp() override {
        StartScene();
        LoadAndRide(1);
        bike = Vehicle();
        ASSERT_NE(bike, nullptr);
        // A vehicle that is not controllable clears its flags and applies nothing, so the torque
        // tests would have nothing to measure.
        ASSERT_TRUE(bike->isControllable);
    }

    // Lifts the vehicle clear of the ground and pins every body so that only rotation about z
    // remains, with no gravity or damping: each step's angular change is then the torque alone.
    void Isolate() {
        for (Rigidbody* rb : bike->GetComponentsInChildren<Rigidbody>(true)) {
            // Kinematic bodies, such as the rider before a crash, do not respond to forces and are
            // left where they are.
            if (rb->isKinematic()) continue;
            rb->SetUseGravity(false);
            rb->SetAngularDrag(0);
            rb->SetDrag(0);
            rb->SetPosition(rb->position() + Vec3{0, 20, 0});
            rb->SetConstraints(RigidbodyConstraints::FreezePosition | RigidbodyConstraints::FreezeRotationX |
                               RigidbodyConstraints::FreezeRotationY);
            rb->SetVelocity({});
            rb->SetAngularVelocity({});
        }
        e.Tick(kStep);  // contacts end
        // Cleared after the tick, so that whatever the ending contacts reported, the test starts
        // with both wheels in the air.
        bike->frontGround = bike->rearGround = false;
    }

    void ClearControls() { bike->accelerate = bike->brake = bike->left = bike->right = false; }

    // z angular velocity change of `rb` over one step started from `omega`.
    float Change(Rigidbody& rb, float omega) {
        rb.SetAngularVelocity({0, 0, omega});
        e.Tick(kStep);
        return rb.angularVelocity().z - omega;
    }

    // The z change of a wheel from one step of a drive impulse of -`impulse` about z.
    static float ImpulseChange(const Rigidbody& rb, float impulse) { return impulse / rb.inertiaTensor().z; }
};

}  // namespace

TEST_F(VehicleRide, StartUpLocksNothingOnceRevealedAndFollowsWithTheCamera) {
    EXPECT_FALSE(bike->frontWheel->freezeRotation());
    EXPECT_FALSE(bike->rearWheel->freezeRotation());
    EXPECT_FLOAT_EQ(bike->frontWheel->maxAngularVelocity(), bike->speed);
    EXPECT_TRUE(bike->rider->isKinematic());
    EXPECT_EQ(camera->target.get(), &bike->body->gameObject());
    auto& world = e.Service<physics::PhysicsWorld>();
    // While riding, the vehicle and the rider's parts pass through each other; the crash ends this
    // for the ragdoll layer.
    EXPECT_TRUE(world.GetIgnoreLayerCollision(kMotorcycleLayer, kRagdollLayer));
    EXPECT_TRUE(world.GetIgnoreLayerCollision(kMotorcycleLayer, kMotorcycleLayer));
    EXPECT_FLOAT_EQ(bike->_HandRotationZ, 20);
}

TEST_F(VehicleRide, DriveTorqueBelowAtAndAboveTheCap) {
    Isolate();
    Rigidbody& front = *bike->frontWheel;
    bike->accelerate = true;
    // The drive impulse of one step is speed times step: a speed of 60 gives 1.2. It does not
    // taper off, so a wheel already at -30 gains as much as one at rest.
    const float expected = -ImpulseChange(front, bike->speed * kStep);
    EXPECT_NEAR(Change(front, 0), expected, std::fabs(expected) * 0.02f);
    EXPECT_NEAR(Change(front, -30), expected, std::fabs(expected) * 0.02f);
    EXPECT_NEAR(Change(front, -bike->speed), 0, 1e-3);  // at the cap: nothing
    // Lowering the cap is a simple way to get a wheel beyond it: -40 against a cap of 20.
    bike->speed = 20;                                   // now the wheel spins above the cap
    EXPECT_NEAR(Change(front, -40), 0, 1e-3);
}

TEST_F(VehicleRide, BrakeActsBelowHalfTheCapWhateverTheSense) {
    Isolate();
    Rigidbody& front = *bike->frontWheel;
    bike->brake = true;
    // Braking gives half the drive impulse with the opposite sign.
    const float expected = ImpulseChange(front, bike->speed * kStep * 0.5f);
    struct Case {
        float omega;
        bool torque;
    };
    // With a speed of 60 the limit is 30 and is exclusive: 29 still gets torque, 30 does not. Only
    // the size of the spin counts, and the torque is positive in either sense, so at 20 it adds to
    // the spin.
    const Case cases[] = {{0, true}, {-20, true}, {20, true}, {-29, true}, {-30, false}, {-45, false}, {30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.omega);
        EXPECT_NEAR(Change(front, c.omega), c.torque ? expected : 0.0f, std::fabs(expected) * 0.02f + 1e-3f);
    }
}

TEST_F(VehicleRide, ThrottleBeatsBrake) {
    Isolate();
    bike->accelerate = true;
    bike->brake = true;
    // Drive is negative and brake alone would be positive, so the sign shows which one acts.
    EXPECT_LT(Change(*bike->frontWheel, 0), 0);
}

TEST_F(VehicleRide, RearDriveHalvesWhileTheFrontWheelIsInTheAir) {
    Isolate();
    bike->accelerate = true;
    for (bool frontDown : {true, false}) {
        SCOPED_TRACE(frontDown);
        bike->frontGround = frontDown;
        // Both wheels start each pass at rest, so the ratio of their speeds after one step
        // compares the torque they received: 0.8 with the front wheel down, 0.4 with it up.
        bike->frontWheel->SetAngularVelocity({});
        bike->rearWheel->SetAngularVelocity({});
        e.Tick(kStep);
        const float front = bike->frontWheel->angularVelocity().z;
        const float rear = bike->rearWheel->angularVelocity().z;
        EXPECT_NEAR(rear / front, frontDown ? 0.8f : 0.4f, 0.01f);
    }
}

TEST_F(VehicleRide, ThrottleOrBrakeUnlocksTheRearWheel) {
    for (bool* control : {&bike->accelerate, &bike->brake}) {
        ClearControls();
        // Locked again on each pass, so that each control has to release the wheel by itself.
        bike->rearWheel->SetFreezeRotation(true);
        *control = true;
        e.Tick(kStep);
        EXPECT_FALSE(bike->rearWheel->freezeRotation());
    }
}

TEST_F(VehicleRide, LeanIsTenTimesStrongerInTheAirFromTheNextStep) {
    Isolate();
    Rigidbody& chassis = *bike->body;
    bike->frontGround = true;
    e.Tick(kStep);  // on the ground: multiplier 10
    ASSERT_FLOAT_EQ(bike->rotationSpeed, 10);
    bike->left = true;

    bike->frontGround = false;  // leaves the ground
    // The torque is applied before the multiplier is updated, so a change of ground state shows
    // one step late. This step still leans with 10 and leaves 100 behind for the next.
    const float first = Change(chassis, 0);
    EXPECT_FLOAT_EQ(bike->rotationSpeed, 100);
    EXPECT_TRUE(bike->inAir);
    const float airborne = Change(chassis, 0);
    EXPECT_GT(first, 0);  // lean back lifts the nose
    EXPECT_NEAR(airborne / first, 10, 0.1);

    bike->rearGround = true;  // lands
    // The same delay on landing: this step still uses 100, and only the next one is back at 10.
    const float landing = Change(chassis, 0);
    const float grounded = Change(chassis, 0);
    EXPECT_NEAR(landing, airborne, std::fabs(airborne) * 0.01f);
    EXPECT_NEAR(grounded, first, std::fabs(first) * 0.01f);
    // The rear wheel alone is enough to count as on the ground; the front flag is still false.
    EXPECT_TRUE(bike->onGround);
    EXPECT_TRUE(manager->_IsOnGround);

    bike->right = true;  // both held: lean back wins
    EXPECT_GT(Change(chassis, 0), 0);
    bike->left = false;
    EXPECT_LT(Change(chassis, 0), 0);
}

TEST_F(VehicleRide, BoostRestartsAndEnds) {
    bike->Boost(2);
    EXPECT_FLOAT_EQ(bike->_BoostAmount, 2);
    EXPECT_FLOAT_EQ(bike->frontWheel->maxAngularVelocity(), bike->speed * 2);
    e.RunSeconds(1.5f);
    // Half a second of the first boost is left here. After 1.9 more seconds the new one has 0.1
    // left, and 0.2 later it is over; had the times been added, it would still be running. The
    // amount is replaced too: 3, not 2 times 3.
    bike->Boost(3);  // restarts at 2 seconds
    e.RunSeconds(1.9f);
    EXPECT_FLOAT_EQ(bike->_BoostAmount, 3);
    EXPECT_FLOAT_EQ(bike->rearWheel->maxAngularVelocity(), bike->speed * 3);
    e.RunSeconds(0.2f);
    EXPECT_FLOAT_EQ(bike->_BoostAmount, 1);
    EXPECT_FLOAT_EQ(bike->rearWheel->maxAngularVelocity(), bike->speed);
    EXPECT_LE(bike->_SpeedBoostTimer, 0);
}

TEST_F(VehicleRide, OllieOncePerSecond) {
    Isolate();
    Rigidbody& chassis = *bike->body;
    // Replaces the position lock set by Isolate, without which the chassis could not rise.
    chassis.SetConstraints(RigidbodyConstraints::FreezeRotation);
    bike->Ollie();
    const float first = bike->fixedTime;
    // fixedTime holds the moment from which the next ollie is allowed.
    EXPECT_NEAR(first, e.time().time() + 1, 1e-3);
    e.Tick(kStep);
    const float lift = chassis.velocity().y;
    // A force of 1000 acting for one step gives 1000 / mass * 0.02. With gravity and drag off,
    // this speed then stays constant, so a second push would be seen at once.
    EXPECT_NEAR(lift, 1000.0f / chassis.mass() * kStep, 0.02f);
    bike->Ollie();  // within the second: nothing
    e.Tick(kStep);
    EXPECT_NEAR(chassis.velocity().y, lift, 1e-3);
    EXPECT_FLOAT_EQ(bike->fixedTime, first);
    e.RunSeconds(1.0f, kStep);
    bike->Ollie();
    EXPECT_GT(bike->fixedTime, first);
}

TEST_F(VehicleRide, NotControllableClearsControlsAndAppliesNothing) {
    Isolate();
    bike->isControllable = false;
    bike->accelerate = bike->left = true;
    // The flags are cleared before they can drive anything, so not even the first step adds spin.
    EXPECT_NEAR(Change(*bike->frontWheel, 0), 0, 1e-4);
    EXPECT_FALSE(bike->accelerate);
    EXPECT_FALSE(bike->left);
}

TEST_F(VehicleRide, EngineSoundFollowsTheThrottle) {
    auto& idle = bike->gameObject().AddComponent<audio::AudioSource>();
    auto& throttle = bike->gameObject().AddComponent<audio::AudioSource>();
    // The test supplies both sources itself, so it can read volume and pitch directly.
    bike->_IdleAudio = &idle;
    bike->_ThrottleAudio = &throttle;
    bike->accelerate = true;
    e.Tick(kStep);
    EXPECT_FLOAT_EQ(idle.volume, 0);
    EXPECT_FLOAT_EQ(throttle.volume, 1);
    EXPECT_GE(throttle.pitch, 1);
    EXPECT_LE(throttle.pitch, 1.5f);
    bike->accelerate = false;
    e.Tick(kStep);
    EXPECT_FLOAT_EQ(idle.volume, 0.2f);
    EXPECT_FLOAT_EQ(throttle.volume, 0.5f);
    // No tick follows, so the crash itself has to silence both sources.
    bike->Crashed();
    EXPECT_FLOAT_EQ(idle.volume, 0);
    EXPECT_FLOAT_EQ(throttle.volume, 0);
}

TEST_F(VehicleRide, CrashFreesTheRiderOnce) {
    bike->body->SetVelocity({3, 1, 0});
    // Read before the crash, which changes the bodies. The rider is thrown at five times this
    // velocity, so (3, 1) becomes (15, 5).
    const Vec3 chassisVelocity = bike->body->velocity();
    bike->Crashed();
    EXPECT_TRUE(bike->crash);
    EXPECT_TRUE(bike->crashed);
    EXPECT_FALSE(bike->isControllable);
    EXPECT_FALSE(camera->target);
    for (Rigidbody* part : bike->rider->GetComponentsInChildren<Rigidbody>(true)) {
        SCOPED_TRACE(part->gameObject().name());
        EXPECT_FALSE(part->isKinematic());
        EXPECT_EQ(part->constraints(), RigidbodyConstraints::None);
        EXPECT_EQ(part->interpolation(), physics::RigidbodyInterpolation::Interpolate);
        EXPECT_EQ(part->collisionDetectionMode(), physics::CollisionDetectionMode::ContinuousDynamic);
    }
    const Vec3 riderVelocity = bike->rider->velocity();
    EXPECT_NEAR(riderVelocity.x, chassisVelocity.x * 5, 1e-3);
    EXPECT_NEAR(riderVelocity.y, chassisVelocity.y * 5, 1e-3);
    EXPECT_EQ(bike->body->constraints(), RigidbodyConstraints::None);
    for (auto& anchor : bike->_Anchors) EXPECT_EQ(anchor->connectedBody(), nullptr);
    EXPECT_TRUE(bike->frontWheel->freezeRotation());
    EXPECT_TRUE(bike->rearWheel->freezeRotation());
    auto& world = e.Service<physics::PhysicsWorld>();
    // From now on the thrown rider can hit the vehicle.
    EXPECT_FALSE(world.GetIgnoreLayerCollision(kMotorcycleLayer, kRagdollLayer));
    EXPECT_TRUE(manager->_Crashed);

    // A second crash changes nothing.
    bike->rider->SetVelocity({});
    bike->Crashed();
    EXPECT_EQ(bike->rider->velocity(), (Vec3{}));
    // Leaves time for delayed handling before the stored count is read, which must still be one.
    e.RunSeconds(3);
    EXPECT_EQ(PlayerPrefs::GetInt(economy::keys::CrashedLevelTimes(1)), 1);
}

TEST_F(VehicleRide, ParticlesNeverEmitDuringARide) {
    GameObject& dust = e.CreateGameObject("Dust", &bike->transform());
    auto& emitter = dust.AddComponent<ui::ParticleEmitter>();
    // One emitter serves as both dust and exhaust. Its rate starts at 25 so that the zero after
    // the tick must come from the controller.
    bike->dirtParticleEM = &emitter;
    bike->exhaustParticleEM = &emitter;
    emitter.emission.rateOverTime = 25;
    e.Tick(kStep);
    EXPECT_FLOAT_EQ(emitter.emission.rateOverTime, 0);
}
