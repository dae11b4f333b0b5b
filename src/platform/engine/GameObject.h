#pragma once
// A scene object: name, tag, layer, active flag, a Transform and components it owns.
// Objects are created and destroyed through the Engine; hold them by Handle<GameObject> across
// frames.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"

namespace engine {

class Engine;

class GameObject {
public:
    GameObject(Engine& engine, std::string name, std::uint64_t id);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Engine& engine() const { return m_engine; }
    std::uint64_t id() const { return m_id; }

    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& tag() const { return m_tag; }
    void SetTag(std::string tag);
    bool CompareTag(std::string_view tag) const { return m_tag == tag; }
    int layer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }

    bool activeSelf() const { return m_activeSelf; }
    // Active itself and every ancestor active (kept up to date as flags and parents change).
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    // Activating runs Awake/OnEnable of components that become active; deactivating runs OnDisable
    // and stops their sequences. Applies to the whole sub-tree.
    void SetActive(bool active);

    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }

    // Adds a component. Its Awake runs now when the object is active, or when the object is first
    // activated, or at the end of the template or scene being built.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        Attach(std::move(owned));
        return ref;
    }

    // The first component of type T that is not being destroyed. Most lookups repeat every step (a
    // joint's bodies, a button's lamp): the answer for each type is kept until a component is added
    // to this object or starts to leave it.
    template <class T> T* GetComponent() const {
        const std::type_info* type = &typeid(T);
        for (const Lookup& l : m_lookups)
            if (l.type == type) return static_cast<T*>(l.found);
        T* found = nullptr;
        for (auto& c : m_components)
            if (!c->m_destroying)
                if (auto* t = dynamic_cast<T*>(c.get())) {
                    found = t;
                    break;
                }
        m_lookups.push_back({type, found});
        return found;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : m_components)
            if (!c->m_destroying)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, this object first.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : m_transform.children())
            if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // This object first, then its ancestors.
    template <class T> T* GetComponentInParent() const {
        for (const Transform* t = &m_transform; t; t = t->parent())
            if (T* c = t->gameObject().GetComponent<T>()) return c;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }
    const Lifetime& lifetime() const { return m_lifetime; }
    // Destroy was called and the object goes at the end of the frame (or after its delay).
    bool destroying() const { return m_destroying; }

private:
    friend class Engine;
    friend class Component;
    friend class Transform;
    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* child : m_transform.children())
            child->gameObject().CollectInChildren<T>(out, includeInactive);
    }
    void Attach(std::unique_ptr<Component> component);
    // After a change of the components or of their destroying flags: this object's lookups and
    // the engine's searches are made again.
    void ForgetLookups();
    // After a change of this object's flag or parent: the cached hierarchy flag of its sub-tree.
    void RefreshActiveInHierarchy();

    Engine& m_engine;
    std::uint64_t m_id;
    std::string m_name;
    std::string m_tag = "Untagged";
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_destroying = false;
    bool m_persistent = false;  // kept across scene loads
    bool m_staged = false;      // built by a background scene load, not yet live
    Lifetime m_lifetime;
    Transform m_transform;
    std::vector<std::unique_ptr<Component>> m_components;
    struct Lookup {
        const std::type_info* type;
        void* found;  // a T* for `type` T, or null
    };
    mutable std::vector<Lookup> m_lookups;
};

template <class T> T* Component::GetComponent() const { return m_gameObject->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return m_gameObject->GetComponentInChildren<T>(includeInactive);
}
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return m_gameObject->GetComponentsInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const { return m_gameObject->GetComponentInParent<T>(); }

}  // namespace engine
