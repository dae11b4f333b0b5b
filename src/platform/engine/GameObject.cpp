/*
 * Keeps an object's cached answers in step with its components and its place in the hierarchy, and
 * tells the engine when searches may give new results. Flags are refreshed through the whole
 * sub-tree before the engine activates or deactivates anything.
 */
#include "platform/engine/GameObject.h"

#include "platform/engine/Engine.h"

namespace engine {

GameObject::GameObject(Engine& engine, std::string name, std::uint64_t id)
    : m_engine(engine), m_id(id), m_name(std::move(name)), m_transform(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetTag(std::string tag) {
    m_tag = std::move(tag);
    m_engine.FindablesChanged();
}

void GameObject::ForgetLookups() {
    // Lookups that found nothing are cached too, so a newly added component would stay hidden
    // without this.
    m_lookups.clear();
    m_engine.FindablesChanged();
}

void GameObject::RefreshActiveInHierarchy() {
    const Transform* parent = m_transform.parent();
    // Reads the parent's cached flag, so a parent must be refreshed before its children.
    const bool active = m_activeSelf && (!parent || parent->gameObject().m_activeInHierarchy);
    if (active != m_activeInHierarchy) m_engine.FindablesChanged();
    m_activeInHierarchy = active;
    for (Transform* child : m_transform.children()) child->gameObject().RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    const bool was = activeInHierarchy();
    m_activeSelf = active;
    RefreshActiveInHierarchy();
    const bool now = activeInHierarchy();
    // Under an inactive parent the own flag flips but the object stays inactive, so the engine has
    // nothing to run.
    if (was == now) return;
    if (now)
        m_engine.Activate(*this);
    else
        m_engine.Deactivate(*this);
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    // The owner is set before the engine hears of the component, whose lookups go through this
    // pointer.
    c.m_gameObject = this;
    m_components.push_back(std::move(component));
    ForgetLookups();
    m_engine.OnComponentAttached(c);
}

}  // namespace engine
