// Physics steps per second for a ride-sized scene: a level of a few hundred static boxes and a long
// triangle-mesh ground, a vehicle of five jointed bodies (chassis, two forks, two cylinder wheels)
// driven by wheel torque every step, and a rider ragdoll of sixteen bodies on character joints —
// kinematic and carried while riding, or free after a crash. Each iteration is one engine frame of
// 0.02 s, i.e. exactly one physics step (with the world's internal sub-steps).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/ConfigurableJoint.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace {

using engine::GameObject;
using engine::Vec3;
using namespace physics;

// Leaves x and y movement and rotation about z free, which keeps the vehicle upright on the
// track's centre line.
constexpr RigidbodyConstraints kPlane =
    RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationY;

// Throttle on the rear wheel the way the vehicle controller applies it: torque impulses up to the cap.
struct Throttle : engine::Component {
    Rigidbody* wheel = nullptr;
    float speed = 60;
    void FixedUpdate() override {
        // Length() has no sign, so spin in either direction counts towards the cap. With speed 60
        // and a 0.02 s step the impulse is -60 * 0.02 * 0.8 = -0.96 about z, and negative z rolls
        // the wheel towards +x. A null wheel gets no torque.
        if (wheel && wheel->angularVelocity().Length() < speed)
            wheel->AddTorque({0, 0, -speed * time().fixedDeltaTime() * 0.8f}, ForceMode::Impulse);
    }
};

struct RideScene {
    engine::Engine engine;
    // Initialised from the member above, so engine has to stay declared before world.
    PhysicsWorld& world = engine.Service<PhysicsWorld>();
    GameObject* chassis = nullptr;
    // Filled in the order of the parts table, so the front element is the pelvis; Crash and the
    // riderOffset counter rely on that.
    std::vector<Rigidbody*> riderBodies;
    // The joints that tie the rider to the chassis, kept so that Crash can detach them.
    std::vector<ConfigurableJoint*> anchors;

    // The position is local when there is a parent and in world space when there is none.
    GameObject& Make(const std::string& name, Vec3 pos, engine::Transform* parent = nullptr) {
        GameObject& o = engine.CreateGameObject(name, parent);
        if (parent)
            o.transform().SetLocalPosition(pos);
        else
            o.transform().SetPosition(pos);
        return o;
    }

    // Stays within 0.85 m of zero. The ground mesh and the on-track boxes both take their height
    // from here, so a change moves them together.
    static float Height(float x) { return 0.6f * std::sin(x / 17.0f) + 0.25f * std::sin(x / 5.0f); }

    void BuildLevel(int boxes) {
        // A rolling ground 2 km long in 1 m segments, extruded along z.
        GameObject& ground = Make("Ground", {0, 0, 0});
        ground.SetTag("Ground");
        std::vector<Vec3> v;
        std::vector<int> idx;
        // The x range is -20 to 1980, which leaves ground behind the start at x = 0. The last of
        // 300 boxes stands at 10 + 6 * 299 = 1804, still inside it.
        const int segments = 2000;
        for (int i = 0; i <= segments; ++i) {
            const float x = static_cast<float>(i) - 20;
            const float y = Height(x);
            v.push_back({x, y, -3});
            v.push_back({x, y, 3});
        }
        for (int i = 0; i < segments; ++i) {
            // Column i owns vertices 2i (z = -3) and 2i + 1 (z = 3). Segment 0 becomes triangles
            // 0,1,2 and 2,1,3; both are wound so that (second - first) x (third - first) points
            // up. Swapping two indices would turn that triangle over.
            const int a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
            idx.insert(idx.end(), {a, b, c, c, b, d});
        }
        ground.AddComponent<MeshCollider>().SetMesh(std::move(v), std::move(idx));
        // Scenery beside the track and a few low obstacles on it.
        for (int i = 0; i < boxes; ++i) {
            const float x = 10.0f + 6.0f * static_cast<float>(i);
            // One box in ten, starting with i = 5 at x = 40, so the vehicle has some flat running
            // before the first step.
            const bool onTrack = i % 10 == 5;
            // On the track: a 20 cm step to ride over; beside it: scenery the broadphase still sees.
            GameObject& box = Make("Box" + std::to_string(i), {x, onTrack ? Height(x) + 0.05f : 1.5f, onTrack ? 0.0f : (i % 2 ? 4.0f : -4.0f)});
            // An on-track box is centred 0.05 above the ground and is 0.3 high, so its top is 0.05
            // + 0.15 = 0.2 up. Scenery at z = 4 or -4 is 1.5 wide and comes no closer than 3.25,
            // clear of the ground's edge at 3.
            box.AddComponent<BoxCollider>().SetSize(onTrack ? Vec3{2, 0.3f, 4} : Vec3{1.5f, 3, 1.5f});
        }
    }

    Rigidbody& Body(GameObject& o, float mass, int layer) {
        o.SetLayer(layer);
        auto& rb = o.AddComponent<Rigidbody>();
        rb.SetMass(mass);
        return rb;
    }

    // Locks all six degrees of freedom between the two bodies. Callers then open the one they
    // need: y travel for the suspension, spin for the axle. The rider's anchors stay fully locked.
    static ConfigurableJoint& Hold(GameObject& o, Rigidbody& to, Vec3 anchor) {
        auto& j = o.AddComponent<ConfigurableJoint>();
        j.anchor = anchor;
        j.xMotion = j.yMotion = j.zMotion = ConfigurableJointMotion::Locked;
        j.angularXMotion = j.angularYMotion = j.angularZMotion = ConfigurableJointMotion::Locked;
        j.SetConnectedBody(&to);
        return j;
    }

    void BuildVehicle() {
        const int bike = world.NameToLayer("Motorcycle");
        // The vehicle's own colliders overlap: a fork reaches up to y = -0.05 while the chassis
        // reaches down to -0.2. Without this the parts would push each other apart against their
        // joints.
        world.IgnoreLayerCollision(bike, bike);
        // The wheel bottoms start at 2 - 0.6 - 0.35 = 1.05, so the vehicle drops about a metre
        // first; the untimed frames in the benchmarks absorb that landing.
        GameObject& root = Make("Vehicle", {0, 2, 0});
        // BuildRider and Crash dereference this pointer, so the vehicle must be built before
        // either runs.
        chassis = &Make("Chassis", {0, 0, 0}, &root.transform());
        chassis->AddComponent<BoxCollider>().SetSize({1.6f, 0.4f, 0.4f});
        Rigidbody& body = Body(*chassis, 100, bike);
        body.SetConstraints(kPlane);
        body.SetInterpolation(RigidbodyInterpolation::Interpolate);
        Rigidbody* wheels[2] = {};
        for (int side = 0; side < 2; ++side) {
            const float x = side == 0 ? 0.75f : -0.75f;
            // Forks and wheels are siblings of the chassis under the root, not children of each
            // other, so the joints alone link their motion.
            GameObject& fork = Make(side == 0 ? "FrontFork" : "RearFork", {x, -0.3f, 0}, &root.transform());
            fork.AddComponent<BoxCollider>().SetSize({0.1f, 0.5f, 0.1f});
            Rigidbody& forkBody = Body(fork, 5, bike);
            forkBody.SetConstraints(kPlane);
            // Suspension: the fork slides 5 cm along its length on a spring.
            auto& suspension = Hold(fork, body, {0, 0.25f, 0});
            // The anchor at y = 0.25 is the top end of the 0.5 long fork. Only y is released; the
            // other five axes stay locked from Hold.
            suspension.yMotion = ConfigurableJointMotion::Limited;
            suspension.linearLimit.limit = 0.05f;
            suspension.linearLimitSpring = {20000, 800};
            GameObject& wheel = Make(side == 0 ? "FrontWheel" : "RearWheel", {x, -0.6f, 0}, &root.transform());
            auto& cyl = wheel.AddComponent<CylinderCollider>();
            cyl.SetRadius(0.35f);
            cyl.SetHeight(0.15f);
            cyl.SetDirection(2);
            Rigidbody& w = Body(wheel, 10, bike);
            w.SetConstraints(kPlane);
            // Equal to the default Throttle speed. At radius 0.35 it means 21 m/s at the rim, so
            // 30 s of rolling covers about 630 m, well short of the end of the ground.
            w.SetMaxAngularVelocity(60);
            w.SetInterpolation(RigidbodyInterpolation::Interpolate);
            auto& axle = Hold(wheel, forkBody, {0, 0, 0});
            // The joint's angular x motion turns about this axis, so pointing it along z makes the
            // Free setting below the wheel's spin, the one rotation kPlane leaves open.
            axle.axis = {0, 0, 1};
            axle.angularXMotion = ConfigurableJointMotion::Free;
            wheels[side] = &w;
        }
        // Index 1 is the rear wheel, built on the pass with x = -0.75.
        root.AddComponent<Throttle>().wheel = wheels[1];
    }

    void BuildRider() {
        const int ragdoll = world.NameToLayer("Ragdoll");
        // While riding, the rider's bodies sit close around the vehicle and would otherwise press
        // on it. Crash switches these contacts back on.
        world.IgnoreLayerCollision(ragdoll, world.NameToLayer("Motorcycle"));
        struct Part {
            const char* name;
            int parent;  // index into parts, -1: the chassis
            Vec3 local;
            float length, radius, mass;
        };
        // A parent must come before its children, because the loop looks it up among the objects
        // already made: HandL at 6 refers to LowerArmL at 5. The anchor list at the end also uses
        // these indices, so inserting or reordering rows means updating both. Offsets are relative
        // to the parent, which puts the head 0.45 + 0.25 + 0.28 + 0.32 = 1.3 above the chassis.
        const Part parts[] = {
            {"Pelvis", -1, {-0.1f, 0.45f, 0}, 0.3f, 0.14f, 12},
            {"Spine", 0, {0, 0.25f, 0}, 0.3f, 0.13f, 10},
            {"Chest", 1, {0, 0.28f, 0}, 0.3f, 0.15f, 12},
            {"Head", 2, {0, 0.32f, 0}, 0.24f, 0.11f, 5},
            {"UpperArmL", 2, {0.12f, 0.1f, 0.18f}, 0.3f, 0.05f, 2},
            {"LowerArmL", 4, {0.22f, -0.05f, 0}, 0.28f, 0.045f, 1.5f},
            {"HandL", 5, {0.18f, 0, 0}, 0.1f, 0.04f, 0.5f},
            {"UpperArmR", 2, {0.12f, 0.1f, -0.18f}, 0.3f, 0.05f, 2},
            {"LowerArmR", 7, {0.22f, -0.05f, 0}, 0.28f, 0.045f, 1.5f},
            {"HandR", 8, {0.18f, 0, 0}, 0.1f, 0.04f, 0.5f},
            {"ThighL", 0, {0.15f, -0.1f, 0.12f}, 0.4f, 0.07f, 7},
            {"CalfL", 10, {0.1f, -0.3f, 0}, 0.4f, 0.055f, 4},
            {"FootL", 11, {0.05f, -0.25f, 0}, 0.15f, 0.04f, 1},
            {"ThighR", 0, {0.15f, -0.1f, -0.12f}, 0.4f, 0.07f, 7},
            {"CalfR", 13, {0.1f, -0.3f, 0}, 0.4f, 0.055f, 4},
            {"FootR", 14, {0.05f, -0.25f, 0}, 0.15f, 0.04f, 1},
        };
        std::vector<GameObject*> made;
        Rigidbody& carrier = *chassis->GetComponent<Rigidbody>();
        for (const Part& p : parts) {
            // Parts are nested under one another and finally under the chassis, which is how the
            // kinematic rider is carried along.
            engine::Transform* parent = p.parent < 0 ? &chassis->transform() : &made[static_cast<std::size_t>(p.parent)]->transform();
            GameObject& o = Make(p.name, p.local, parent);
            auto& capsule = o.AddComponent<CapsuleCollider>();
            capsule.SetRadius(p.radius);
            capsule.SetHeight(p.length);
            // The sensor that notices the ground and the finish.
            GameObject& sensor = Make(std::string(p.name) + "Sensor", {0, 0, 0}, &o.transform());
            sensor.SetLayer(ragdoll);
            auto& trigger = sensor.AddComponent<CapsuleCollider>();
            // Ten per cent larger than the solid capsule, 0.154 against 0.14 for the pelvis, so
            // the trigger overlaps a surface before the body touches it.
            trigger.SetRadius(p.radius * 1.1f);
            trigger.SetHeight(p.length * 1.1f);
            trigger.SetIsTrigger(true);
            Rigidbody& rb = Body(o, p.mass, ragdoll);
            // Kinematic and fully frozen for the ride; Crash undoes both.
            rb.SetIsKinematic(true);
            rb.SetConstraints(RigidbodyConstraints::FreezeAll);
            riderBodies.push_back(&rb);
            // The pelvis has no parent part and gets no character joint, only its anchor to the
            // chassis, leaving fifteen joints for sixteen bodies.
            if (p.parent >= 0) {
                auto& joint = o.AddComponent<CharacterJoint>();
                joint.SetConnectedBody(made[static_cast<std::size_t>(p.parent)]->GetComponent<Rigidbody>());
            }
            // One push per row keeps indices here equal to those in the table.
            made.push_back(&o);
        }
        // Pelvis, hands and feet are held on the vehicle.
        for (int i : {0, 6, 9, 12, 15}) anchors.push_back(&Hold(*made[static_cast<std::size_t>(i)], carrier, {0, 0, 0}));
    }

    // Needs the vehicle and the rider built first: it reads the chassis body and the front of
    // riderBodies, which must not be empty.
    void Crash() {
        Rigidbody& body = *chassis->GetComponent<Rigidbody>();
        for (Rigidbody* rb : riderBodies) {
            rb->SetIsKinematic(false);
            rb->SetConstraints(RigidbodyConstraints::None);
            rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
            rb->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousDynamic);
        }
        // Done after the loop above, when the pelvis is no longer kinematic. Only the pelvis is
        // thrown, at five times the chassis velocity, and the joints drag the other parts after
        // it.
        riderBodies.front()->SetVelocity(body.velocity() * 5.0f);
        // Frees the chassis alone; forks and wheels keep kPlane.
        body.SetConstraints(RigidbodyConstraints::None);
        for (ConfigurableJoint* j : anchors) j->SetConnectedBody(nullptr);
        world.IgnoreLayerCollision(world.NameToLayer("Ragdoll"), world.NameToLayer("Motorcycle"), false);
    }
};

void Report(benchmark::State& state, RideScene& scene) {
    // One iteration is one step, so the rate is iterations over elapsed time. Call this after the
    // timed loop, when the count is complete.
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bodies"] = static_cast<double>(scene.world.bodyCount());
    state.counters["colliders"] = static_cast<double>(scene.world.colliderCount());
    state.counters["substeps"] = scene.world.subSteps();
}

void BM_PhysicsStep_Riding(benchmark::State& state) {
    RideScene scene;
    // The benchmark argument is the number of sub-steps, 4 or 2, so the runs show what halving
    // them saves.
    scene.world.SetSubSteps(static_cast<int>(state.range(0)));
    scene.BuildLevel(300);
    scene.BuildVehicle();
    scene.BuildRider();
    scene.engine.RunFrames(50, 0.02f);  // settle on the ground, start rolling
    for (auto _ : state) scene.engine.Tick(0.02f);
    Report(state, scene);
    // Sanity of the ride: distance covered and the rider still where it sits on the chassis.
    Rigidbody& body = *scene.chassis->GetComponent<Rigidbody>();
    state.counters["x"] = body.position().x;
    // The offset repeats the pelvis row of the parts table and has to change with it. Turned by
    // the chassis rotation it gives the expected seat, so riderOffset near zero means the rider
    // has stayed in place.
    const Vec3 seat = body.position() + body.rotation() * Vec3{-0.1f, 0.45f, 0};
    state.counters["riderOffset"] = engine::Distance(scene.riderBodies.front()->position(), seat);
}

void BM_PhysicsStep_CrashedRagdollFree(benchmark::State& state) {
    RideScene scene;
    scene.world.SetSubSteps(static_cast<int>(state.range(0)));
    scene.BuildLevel(300);
    scene.BuildVehicle();
    scene.BuildRider();
    // Three seconds of riding, so the chassis has speed to pass on to the pelvis when Crash runs,
    // itself outside the timing.
    scene.engine.RunFrames(150, 0.02f);
    scene.Crash();
    for (auto _ : state) scene.engine.Tick(0.02f);
    Report(state, scene);
}

// The baseline without a rider: its set-up, warm-up and step count match the riding case, so the
// difference at 4 sub-steps is the cost of the rider.
void BM_PhysicsStep_LevelAndVehicleOnly(benchmark::State& state) {
    RideScene scene;
    scene.world.SetSubSteps(static_cast<int>(state.range(0)));
    scene.BuildLevel(300);
    scene.BuildVehicle();
    scene.engine.RunFrames(50, 0.02f);
    for (auto _ : state) scene.engine.Tick(0.02f);
    Report(state, scene);
}

// 1500 steps: 30 s of ride, the length of a level; the ragdoll case measures the first 10 s after
// the crash, while the limbs still tumble.
BENCHMARK(BM_PhysicsStep_Riding)->Arg(4)->Arg(2)->Iterations(1500)->Unit(benchmark::kMicrosecond);
// The fixed iteration count matters because the scene changes as it runs: a count picked by the
// library would average over a different stretch of the tumble on each machine.
BENCHMARK(BM_PhysicsStep_CrashedRagdollFree)->Arg(4)->Arg(2)->Iterations(500)->Unit(benchmark::kMicrosecond);
// Runs with 4 sub-steps only, to be compared with the riding case at the same setting.
BENCHMARK(BM_PhysicsStep_LevelAndVehicleOnly)->Arg(4)->Iterations(1500)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
