#pragma once
// The pose of a scene object and its place in the object hierarchy.
//
// Local position, rotation and scale are relative to the parent; world values are derived on
// demand. Setting a world value converts it into the parent's space. Scale affects the positions of
// children and the size of renderers and colliders; it is assumed to be free of shear.

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : m_owner(owner) { Stamp(); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return m_owner; }

    Vec3 localPosition() const { return m_localPosition; }
    Quat localRotation() const { return m_localRotation; }
    Vec3 localScale() const { return m_localScale; }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(const Quat& q);
    void SetLocalScale(Vec3 s);
    Vec3 localEulerAngles() const { return m_localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(Quat::Euler(degrees)); }

    // World values, composed from the root down as the parents' poses are (inline: the physics
    // layer reads them for every body and collider each step).
    Vec3 position() const { return m_parent ? m_parent->TransformPoint(m_localPosition) : m_localPosition; }
    Quat rotation() const { return m_parent ? m_parent->rotation() * m_localRotation : m_localRotation; }
    Vec3 lossyScale() const { return m_parent ? engine::Scale(m_parent->lossyScale(), m_localScale) : m_localScale; }
    void SetPosition(Vec3 p);
    void SetRotation(const Quat& q);
    void SetPositionAndRotation(Vec3 p, const Quat& q);
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vec3 degrees) { SetRotation(Quat::Euler(degrees)); }

    Vec3 forward() const { return rotation() * Vec3::Forward(); }
    Vec3 up() const { return rotation() * Vec3::Up(); }
    Vec3 right() const { return rotation() * Vec3::Right(); }

    Mat4 localToWorldMatrix() const;
    Vec3 TransformPoint(Vec3 local) const {
        // Into each parent's space in turn, this transform's first.
        for (const Transform* t = this; t; t = t->m_parent)
            local = t->m_localPosition + t->m_localRotation * engine::Scale(t->m_localScale, local);
        return local;
    }
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return rotation().Inverse() * world; }
    // Turns the object so that +z points at `target`.
    void LookAt(Vec3 target, Vec3 worldUp = Vec3::Up());
    void Translate(Vec3 worldDelta) { SetPosition(position() + worldDelta); }

    Transform* parent() const { return m_parent; }
    // With worldPositionStays the world pose is kept; otherwise the local pose is kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(m_children.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return m_children; }
    // A direct child by name, or a path of names separated by '/'.
    Transform* Find(std::string_view path) const;
    Transform& root();
    bool IsChildOf(const Transform& ancestor) const;  // true for itself too

    // Increases whenever this transform's own local pose is set; physics uses it to notice moves
    // made by game code.
    unsigned poseVersion() const { return m_poseVersion; }
    // One clock for all transforms, which moves on whenever any local pose or parent is set. A chain
    // that has changed since moment `m` holds a later stamp: a walk that compares one number per
    // transform, for callers that would otherwise recompute what they derived from the chain.
    static std::uint64_t Clock() { return s_clock.load(std::memory_order_relaxed); }
    // Moves on whenever any transform's parent changes: while it holds, every chain holds the same
    // transforms.
    static std::uint64_t HierarchyClock() { return s_hierarchyClock.load(std::memory_order_relaxed); }
    // Moves on whenever any transform's local scale is set: while it and the hierarchy clock hold,
    // every lossyScale holds.
    static std::uint64_t ScaleClock() { return s_scaleClock.load(std::memory_order_relaxed); }
    bool ChainChangedSince(std::uint64_t m) const {
        for (const Transform* t = this; t; t = t->m_parent)
            if (t->m_changeStamp > m) return true;
        return false;
    }
    // The same for the chain's part up to `stop` (included), or the whole chain when `stop` is not
    // on it.
    bool ChainChangedSince(std::uint64_t m, const Transform* stop) const {
        for (const Transform* t = this; t; t = t->m_parent) {
            if (t->m_changeStamp > m) return true;
            if (t == stop) break;
        }
        return false;
    }

private:
    friend class GameObject;
    friend class Engine;
    GameObject& m_owner;
    Vec3 m_localPosition;
    Quat m_localRotation;
    Vec3 m_localScale = Vec3::One();
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    unsigned m_poseVersion = 0;
    std::uint64_t m_changeStamp = 0;
    static inline std::atomic<std::uint64_t> s_clock{0};
    static inline std::atomic<std::uint64_t> s_hierarchyClock{0};
    static inline std::atomic<std::uint64_t> s_scaleClock{0};
    void Stamp() { m_changeStamp = s_clock.fetch_add(1, std::memory_order_relaxed) + 1; }
    static void HierarchyChanged() { s_hierarchyClock.fetch_add(1, std::memory_order_relaxed); }
};

}  // namespace engine
