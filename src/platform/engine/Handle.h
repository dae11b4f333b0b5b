#pragma once
// Handles: references to scene objects and components that read as missing once the target is
// destroyed. Every GameObject and Component carries a lifetime token; a handle watches it, so a
// dangling pointer is never handed out.

#include <cstddef>
#include <memory>

namespace engine {

// The token an object owns; handles observe it.
class Lifetime {
public:
    Lifetime() : m_token(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    std::weak_ptr<char> Watch() const { return m_token; }
    // Called when the owner is destroyed: every handle reads as missing from now on.
    void End() { m_token.reset(); }
    bool Alive() const { return m_token != nullptr; }

private:
    std::shared_ptr<char> m_token;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target) : m_ptr(target) {
        if (target) m_life = target->lifetime().Watch();
    }
    template <class U>
    Handle(const Handle<U>& other) : m_ptr(other.get()) {
        if (m_ptr) m_life = m_ptr->lifetime().Watch();
    }

    T* get() const { return m_life.expired() ? nullptr : m_ptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        m_ptr = nullptr;
        m_life.reset();
    }
    bool operator==(const Handle& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

private:
    T* m_ptr = nullptr;
    std::weak_ptr<char> m_life;
};

}  // namespace engine
