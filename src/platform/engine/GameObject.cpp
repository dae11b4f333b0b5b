#include "platform/engine/GameObject.h"

#include "platform/engine/Engine.h"

namespace engine {

GameObject::GameObject(Engine& engine, std::string name, std::uint64_t id)
    : m_engine(engine), m_id(id), m_name(std::move(name)), m_transform(*this) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &m_transform; t; t = t->parent())
        if (!t->gameObject().m_activeSelf) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    const bool was = activeInHierarchy();
    m_activeSelf = active;
    const bool now = activeInHierarchy();
    if (was == now) return;
    if (now)
        m_engine.Activate(*this);
    else
        m_engine.Deactivate(*this);
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.m_gameObject = this;
    m_components.push_back(std::move(component));
    m_engine.OnComponentAttached(c);
}

}  // namespace engine
