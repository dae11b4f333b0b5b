/*
 * Keeps a collider's settings in step with the physics world it is registered in. Enabling
 * registers it and disabling unregisters it; in between, changes are passed to the world through
 * m_state. Queries call Flush first, so that pending hierarchy changes are applied before
 * placement is read.
 */
#include "platform/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/detail/WorldImpl.h"

namespace physics {

using detail::Access;
using detail::ColliderState;
using detail::ToVec;

// The faces count as inside, so a zero-size box still contains its own centre.
bool Bounds::Contains(engine::Vec3 p) const {
    const engine::Vec3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

Collider::Collider() : m_state(std::make_unique<ColliderState>()) {}

// The world may be gone before the collider, so worldAlive is tested before lastWorld is used.
Collider::~Collider() {
    if (!m_state) return;
    if (m_state->registered && m_state->world) m_state->world->ForgetCollider(*this);
    // Pairs told to ignore each other end with the collider.
    if (m_state->serial && m_state->lastWorld && !m_state->worldAlive.expired()) {
        auto& pairs = m_state->lastWorld->ignoredPairs;
        const auto serial = m_state->serial;
        // Either side may match: serial 7 removes (3, 7) and (7, 9) but leaves (3, 9).
        std::erase_if(pairs, [serial](const auto& p) { return p.first == serial || p.second == serial; });
    }
}

void Collider::OnEnable() { Access::Impl(engine().Service<PhysicsWorld>()).RegisterCollider(*this); }

void Collider::OnDisable() {
    if (m_state->registered && m_state->world) m_state->world->UnregisterCollider(*this);
}

void Collider::SetIsTrigger(bool trigger) {
    if (m_isTrigger == trigger) return;
    m_isTrigger = trigger;
    if (m_state->registered && m_state->world) m_state->world->ColliderTriggerChanged(*this);
}

void Collider::SetMaterial(const PhysicMaterial& material) {
    m_material = material;
    // Without a collision object of its own, as when part of a compound, only m_material changes
    // here.
    if (m_state->object) {
        m_state->object->setFriction(material.friction);
        m_state->object->setRestitution(material.bounciness);
    }
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!m_state->registered || !m_state->world) return nullptr;
    m_state->world->Flush();
    return m_state->attached;
}

PhysicsWorld* Collider::world() const { return m_state->world ? &m_state->world->owner : nullptr; }

Bounds Collider::bounds() const {
    Bounds b;
    b.center = transform().position();
    if (!m_state->registered || !m_state->world) return b;
    m_state->world->Flush();
    btVector3 lo, hi;
    const ColliderState& st = *m_state;
    if (st.object) {
        st.object->getCollisionShape()->getAabb(st.object->getWorldTransform(), lo, hi);
    } else if (st.placement == ColliderState::Placement::Compound && st.attached && st.shape) {
        const detail::BodyState& bs = Access::State(*st.attached);
        // An index outside the compound's children would read past its array; the zero-size box is
        // returned instead.
        if (st.childIndex < 0 || st.childIndex >= bs.compound->getNumChildShapes()) return b;
        // The child transform leads from shape to compound and the body's from there to the world,
        // so the order matters.
        st.shape->shape->getAabb(bs.body->getWorldTransform() * bs.compound->getChildTransform(st.childIndex), lo, hi);
    } else {
        return b;
    }
    // Corners at x = -1 and x = 3 give centre 1 and extent 2.
    b.center = ToVec((lo + hi) * 0.5f);
    b.extents = ToVec((hi - lo) * 0.5f);
    return b;
}

// While unregistered there is no world to rebuild the shape, so the flag records that it is out of
// date.
void Collider::ShapeChanged() {
    if (m_state->registered && m_state->world)
        m_state->world->ColliderShapeChanged(*this);
    else
        m_state->shapeDirty = true;
}

}  // namespace physics
