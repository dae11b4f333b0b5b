#pragma once
// Behaviour attached to a scene object. The engine calls the hooks below; every hook runs on the
// main thread.
//
//   Awake        once, when the component exists and its object is first active (after the whole
//                template it belongs to has been built, so references inside it are set)
//   OnEnable     after Awake and whenever it becomes enabled in an active object
//   Start        once, before its first FixedUpdate, Update or LateUpdate, and at the latest
//                before the end-of-frame sequences of the frame in which it was created
//   FixedUpdate  every fixed physics step, before the physics world steps
//   Update       every frame
//   LateUpdate   every frame, after Update, sequences and delayed calls
//   OnGUI        every frame in the immediate-mode GUI pass
//   OnDisable    when it becomes disabled or its object inactive, and before OnDestroy
//   OnDestroy    when it or its object is destroyed (only if it was awake)
//   Trigger/Collision callbacks: after each physics step, for enter, stay and exit
//   OnApplicationPause/Focus/Quit: when the application is paused, loses focus or quits
//
// Destroying objects inside any hook is safe: destruction happens at the end of the frame.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Coroutine.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace physics {
class Collider;
struct Collision;
}  // namespace physics

namespace engine {

class Engine;
class GameObject;
class Transform;
class Time;

class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *m_gameObject; }
    Transform& transform() const;
    Engine& engine() const;
    const Time& time() const;

    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // Enabled, and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Sequences owned by this component.
    Coroutine StartCoroutine(Task task);
    void StopCoroutine(Coroutine c);
    void StopAllCoroutines();
    // Calls fn after `delay` game seconds, unless this component is destroyed first.
    void Invoke(std::function<void()> fn, float delay);
    void CancelInvoke();

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    const Lifetime& lifetime() const { return m_lifetime; }
    bool awake() const { return m_awake; }
    bool started() const { return m_started; }
    // Type name for diagnostics ("MenuManager").
    virtual std::string TypeName() const;

    // Hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The frame hooks left as they are here mark the component as idle in that hook on their first
    // call, and the engine calls it there no more: most behaviours have one or two of the four.
    virtual void FixedUpdate() { m_idleHooks |= kIdleFixedUpdate; }
    virtual void Update() { m_idleHooks |= kIdleUpdate; }
    virtual void LateUpdate() { m_idleHooks |= kIdleLateUpdate; }
    virtual void OnGUI() { m_idleHooks |= kIdleOnGUI; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(physics::Collider& /*other*/) {}
    // The stay hooks left as they are here mark the component as not listening on their first
    // call, and the physics world sends it no more of them: a notice per touching pair per step
    // is the costliest kind, and most components never listen.
    virtual void OnTriggerStay(physics::Collider& /*other*/) { m_deafToTriggerStay = true; }
    virtual void OnTriggerExit(physics::Collider& /*other*/) {}
    virtual void OnCollisionEnter(const physics::Collision& /*collision*/) {}
    virtual void OnCollisionStay(const physics::Collision& /*collision*/) { m_deafToCollisionStay = true; }
    virtual void OnCollisionExit(const physics::Collision& /*collision*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

    // Components that need the per-frame hooks say so (all behaviours do by default); pure data
    // components such as colliders and renderers return false and cost nothing per frame.
    virtual bool WantsFrameCallbacks() const { return true; }

    // Whether the stay hooks may do something (false once a default one has run).
    bool listensToTriggerStay() const { return !m_deafToTriggerStay; }
    bool listensToCollisionStay() const { return !m_deafToCollisionStay; }

private:
    friend class GameObject;
    friend class Engine;
    enum : unsigned char { kIdleFixedUpdate = 1, kIdleUpdate = 2, kIdleLateUpdate = 4, kIdleOnGUI = 8 };
    GameObject* m_gameObject = nullptr;
    Lifetime m_lifetime;
    bool m_enabled = true;
    bool m_awake = false;
    bool m_started = false;
    bool m_enabledCalled = false;  // OnEnable ran without a matching OnDisable
    bool m_destroying = false;
    bool m_deafToTriggerStay = false;
    bool m_deafToCollisionStay = false;
    unsigned char m_idleHooks = 0;  // kIdle... bits of the frame hooks that do nothing
};

}  // namespace engine
