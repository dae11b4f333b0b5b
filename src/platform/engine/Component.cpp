/*
 * Forwards a component's requests to the Engine of its GameObject, passing the component along as
 * the owner of the sequence or delayed call. engine() and transform() go through m_gameObject, so
 * they need a component that is already attached.
 */
#include "platform/engine/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace engine {

Transform& Component::transform() const { return m_gameObject->transform(); }
Engine& Component::engine() const { return m_gameObject->engine(); }
const Time& Component::time() const { return m_gameObject->engine().time(); }

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    // Before Awake or under an inactive object only the flag changes; the engine reads it when it
    // wakes the object and calls OnEnable then.
    if (!m_awake || !m_gameObject->activeInHierarchy() || m_destroying) return;
    if (enabled)
        engine().EnableComponent(*this);
    else
        engine().DisableComponent(*this);
}

bool Component::isActiveAndEnabled() const {
    return m_enabled && !m_destroying && m_gameObject->activeInHierarchy();
}

Coroutine Component::StartCoroutine(Task task) { return engine().StartCoroutine(*this, std::move(task)); }
void Component::StopCoroutine(Coroutine c) { engine().StopCoroutine(*this, c); }
void Component::StopAllCoroutines() { engine().StopAllCoroutines(*this); }
void Component::Invoke(std::function<void()> fn, float delay) { engine().Invoke(*this, std::move(fn), delay); }
void Component::CancelInvoke() { engine().CancelInvoke(*this); }

std::string Component::TypeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, so it is released with std::free.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    auto colon = name.rfind("::");
    // Keeps what follows the last "::", so "engine::ui::Menu" gives "Menu".
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace engine
