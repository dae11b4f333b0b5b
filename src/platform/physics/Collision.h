#pragma once
// Contact reports handed to Component::OnCollisionEnter / OnCollisionStay / OnCollisionExit.
//
// A report is written from the point of view of the component that receives it: `collider` is the
// other collider, normals point from the other collider towards this one. Every pointer in a report
// is valid during the callback only; keep an engine::Handle if you need the object later.

#include <vector>

#include "platform/engine/Math.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace physics {

class Collider;
class Rigidbody;

struct ContactPoint {
    engine::Vec3 point;         // world position, midway between the two surfaces
    engine::Vec3 normal;        // unit world normal, from the other collider towards this one
    float separation = 0;       // distance between the surfaces in metres; negative while they overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

struct Collision {
    Collider* collider = nullptr;                // the other collider
    Rigidbody* rigidbody = nullptr;              // the body the other collider belongs to (null: static)
    engine::GameObject* gameObject = nullptr;    // the other collider's object
    engine::Transform* transform = nullptr;      // the other body's transform, else the other collider's
    // Velocity of the other body minus that of this one (centres of mass, m/s), taken at the start of
    // the physics step that reported the contact: on enter it is the speed of impact.
    engine::Vec3 relativeVelocity;
    // Total impulse (N·s) the contact applied to this collider's body during the step, summed over all
    // internal sub-steps and contact points. Zero on exit.
    engine::Vec3 impulse;
    // Contact points at the end of the step; empty on exit.
    std::vector<ContactPoint> contacts;

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int index) const { return contacts.at(static_cast<std::size_t>(index)); }
};

}  // namespace physics
