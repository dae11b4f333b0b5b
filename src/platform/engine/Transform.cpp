/*
 * Stores each pose relative to the parent and converts world values on the way in. The world
 * setters end in the local setters, which raise the pose version and take a new stamp from the
 * shared clock, so that callers can tell when something they derived is stale. Reparenting updates
 * the links on both sides, keeps either the world or the local pose, and then passes a change of
 * active state to the engine.
 */
#include "platform/engine/Transform.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"

namespace engine {

void Transform::SetLocalPosition(Vec3 p) {
    m_localPosition = p;
    ++m_poseVersion;
    Stamp();
}

void Transform::SetLocalRotation(const Quat& q) {
    m_localRotation = q.Normalized();
    ++m_poseVersion;
    Stamp();
}

void Transform::SetLocalScale(Vec3 s) {
    m_localScale = s;
    ++m_poseVersion;
    Stamp();
    s_scaleClock.fetch_add(1, std::memory_order_relaxed);
}

void Transform::SetPosition(Vec3 p) { SetLocalPosition(m_parent ? m_parent->InverseTransformPoint(p) : p); }

void Transform::SetRotation(const Quat& q) {
    // World rotation is parent times local, so the parent's inverse on the left leaves just the
    // local part.
    SetLocalRotation(m_parent ? m_parent->rotation().Inverse() * q : q);
}

void Transform::SetPositionAndRotation(Vec3 p, const Quat& q) {
    SetPosition(p);
    SetRotation(q);
}

Mat4 Transform::localToWorldMatrix() const {
    Mat4 local = Mat4::TRS(m_localPosition, m_localRotation, m_localScale);
    return m_parent ? m_parent->localToWorldMatrix() * local : local;
}

// Undoes the chain from the root down, the reverse of TransformPoint. Without parent or rotation,
// at position 10 and scale 2, world x 14 becomes (14 - 10) / 2 = 2. An axis with zero scale gives
// 0.
Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    Vec3 p = m_parent ? m_parent->InverseTransformPoint(world) : world;
    Vec3 l = m_localRotation.Inverse() * (p - m_localPosition);
    auto safeDiv = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {safeDiv(l.x, m_localScale.x), safeDiv(l.y, m_localScale.y), safeDiv(l.z, m_localScale.z)};
}

void Transform::LookAt(Vec3 target, Vec3 worldUp) {
    Vec3 dir = target - position();
    // A target at the object's own position gives no direction, so the rotation is kept.
    if (dir.SqrLength() < 1e-12f) return;
    SetRotation(Quat::LookRotation(dir, worldUp));
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return m_children[index];
}

// Takes the first live child that matches each name and does not go back to a later sibling of the
// same name if the rest of the path fails. An empty path gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->m_children)
            if (c->gameObject().name() == part && !c->gameObject().destroying()) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return cur == this ? nullptr : const_cast<Transform*>(cur);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->m_parent) t = t->m_parent;
    return *t;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->m_parent)
        if (t == &ancestor) return true;
    return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent) return;
    // A cycle would make every walk up the parents endless.
    if (parent && parent->IsChildOf(*this)) {
        Log::Error("Cannot make '" + parent->gameObject().name() + "' the parent of its own ancestor '" +
                   m_owner.name() + "'");
        return;
    }
    const bool wasActive = m_owner.activeInHierarchy();
    // The world pose is computed through the old parent, so it has to be read before the links
    // change.
    const Vec3 worldPos = position();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    m_parent = parent;
    HierarchyChanged();
    if (parent) parent->m_children.push_back(this);
    m_owner.RefreshActiveInHierarchy();
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vec3 ps = parent ? parent->lossyScale() : Vec3::One();
        auto safeDiv = [](float a, float b) { return b != 0 ? a / b : a; };
        SetLocalScale({safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)});
    } else {
        // The same local pose can mean another world pose under the new parent, so this counts as
        // a pose change too.
        ++m_poseVersion;
        Stamp();
    }
    const bool isActive = m_owner.activeInHierarchy();
    if (wasActive != isActive) {
        if (isActive)
            m_owner.engine().Activate(m_owner);
        else
            m_owner.engine().Deactivate(m_owner);
    }
}

}  // namespace engine
