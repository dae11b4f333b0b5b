#pragma once
// A finite state machine over state objects, one instance per concrete state type.
//
// SetState<T>() makes T's instance active: StateChanged(previous, new) is raised first (both
// arguments the new state when there was none), then the previous state's exit actions and the
// new state's enter actions run. Entering the active state again runs its exit and enter again.
// An enter action may itself change the state; the nested change completes first. While Locked,
// SetState changes nothing and returns null.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "portal/core/Event.h"
#include "portal/core/KovraExceptions.h"

namespace portal {

// The unqualified name of a type ("LoginState").
std::string ShortTypeName(const std::type_info& type);

template <class TState>
class ClassFiniteStateMachine {
public:
    bool Locked = false;
    Event<TState*, TState*> StateChanged;

    TState* ActiveState() const { return m_active; }
    std::optional<std::type_index> ActiveType() const {
        if (!m_active) return std::nullopt;
        return std::type_index(typeid(*m_active));
    }
    template <class T>
    bool IsActive() const {
        return m_active && typeid(*m_active) == typeid(T);
    }

    // Registers the instance under its concrete type. Throws Exception when that type already
    // has an instance.
    void AddState(std::unique_ptr<TState> state) {
        const std::type_index type(typeid(*state));
        if (m_states.count(type))
            throw Exception("You have already defined a state of type: " + ShortTypeName(typeid(*state)) + "!");
        m_states.emplace(type, std::move(state));
    }

    template <class T>
    T* GetState() const {
        auto it = m_states.find(std::type_index(typeid(T)));
        return it == m_states.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Throws Exception when T was never added.
    template <class T>
    T* SetState() {
        static_assert(std::is_base_of_v<TState, T>);
        if (Locked) return nullptr;
        TState* previous = m_active;
        T* next = GetState<T>();
        if (!next) throw Exception("You are trying to enter state: " + ShortTypeName(typeid(T)) + ", but it does not exist!");
        m_active = next;
        StateChanged.Raise(previous ? previous : next, next);
        if (previous)
            for (const auto& action : previous->StateExit) action();
        for (const auto& action : next->StateEnter) action();
        return next;
    }

    void UpdateActiveState() {
        if (!m_active) return;
        for (const auto& action : m_active->StateUpdate) action();
    }

private:
    std::map<std::type_index, std::unique_ptr<TState>> m_states;
    TState* m_active = nullptr;
};

}  // namespace portal
