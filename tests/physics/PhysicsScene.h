/*
 * Gives a test one engine with its physics world, ways to place objects and boxes in it, and a
 * component that records what it hears. A test builds its objects, calls Steps and then reads
 * poses, velocities or the recorded events. The engine creates the objects, and the helpers only
 * hand out references to them.
 */
#pragma once
// A headless engine with a physics world and helpers to build small scenes for the physics tests.

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace physics_test {

using engine::Vec3;

struct PhysicsScene {
    // Declared before world, whose initialiser asks this engine for the service: members are built
    // in the order of declaration.
    engine::Engine engine;
    physics::PhysicsWorld& world = engine.Service<physics::PhysicsWorld>();

    // Each frame of 0.02 s runs exactly one physics step.
    void Steps(int n) { engine.RunFrames(n, 0.02f); }

    // The position is local when there is a parent and in world space when there is none.
    engine::GameObject& Object(const std::string& name, Vec3 position, engine::Transform* parent = nullptr) {
        engine::GameObject& o = engine.CreateGameObject(name, parent);
        if (parent)
            o.transform().SetLocalPosition(position);
        else
            o.transform().SetPosition(position);
        return o;
    }

    engine::GameObject& StaticBox(const std::string& name, Vec3 position, Vec3 size) {
        engine::GameObject& o = Object(name, position);
        o.AddComponent<physics::BoxCollider>().SetSize(size);
        return o;
    }

    engine::GameObject& DynamicBox(const std::string& name, Vec3 position, Vec3 size, float mass = 1) {
        engine::GameObject& o = Object(name, position);
        o.AddComponent<physics::BoxCollider>().SetSize(size);
        o.AddComponent<physics::Rigidbody>().SetMass(mass);
        return o;
    }
};

// Writes every trigger and contact callback it receives as "<Kind> <other object>".
struct EventLog : engine::Component {
    std::vector<std::string> lines;
    // Copies, kept so that a test can read them after the callback has returned.
    std::vector<physics::Collision> enters;
    // Trigger and contact stays are counted together here and add nothing to lines.
    int stays = 0;

    void OnTriggerEnter(physics::Collider& other) override { lines.push_back("TriggerEnter " + other.gameObject().name()); }
    void OnTriggerStay(physics::Collider&) override { ++stays; }
    void OnTriggerExit(physics::Collider& other) override { lines.push_back("TriggerExit " + other.gameObject().name()); }
    void OnCollisionEnter(const physics::Collision& c) override {
        lines.push_back("CollisionEnter " + c.gameObject->name());
        enters.push_back(c);
    }
    void OnCollisionStay(const physics::Collision&) override { ++stays; }
    void OnCollisionExit(const physics::Collision& c) override { lines.push_back("CollisionExit " + c.gameObject->name()); }
};

}  // namespace physics_test
