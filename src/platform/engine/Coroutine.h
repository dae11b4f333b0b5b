#pragma once
// Timed sequences as C++20 coroutines.
//
// A sequence is a function returning `engine::Task` that a component starts with StartCoroutine.
// It runs at once up to its first wait, then the engine resumes it once per frame when its wait is
// over:
//   co_await NextFrame{};                 // the next frame, after Update
//   co_await WaitForSeconds{1.0f};        // game seconds (follows the time scale)
//   co_await WaitForSecondsRealtime{1.0f};// real seconds (ignores the time scale)
//   co_await WaitForEndOfFrame{};         // the end of this frame, after rendering
//   co_await WaitUntil{[&] { return done; }};  // checked once per frame after Update
//                                              // (see WaitUntil about captures by value)
//   co_await OtherSequence();             // runs a nested sequence to its end
// A sequence stops when its component stops it, when the component is destroyed, or when the
// component's object is deactivated. An exception escaping a sequence is logged and ends it.
//
// Supported: the waits above, nesting, stopping from inside the sequence itself (it ends at its
// next wait). Not supported: values returned from sequences, awaiting from plain functions.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <utility>

namespace engine {

class Component;
class Engine;

enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, EndOfFrame, Until };

// Book-keeping of one started sequence (engine internal).
struct CoroutineState {
    std::uint64_t id = 0;
    Engine* engine = nullptr;
    Component* owner = nullptr;
    std::weak_ptr<char> ownerLife;
    std::coroutine_handle<> root;
    std::coroutine_handle<> resumePoint;
    WaitKind wait = WaitKind::None;
    double until = 0;
    std::function<bool()> predicate;
    std::uint64_t suspendedInPhase = 0;
    int suspendedInFrame = 0;
    bool running = false;
    bool stopped = false;
    bool finished = false;
};

class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        CoroutineState* state = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr exception;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    Task() = default;
    Task(Task&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (m_handle) m_handle.destroy();
            m_handle = std::exchange(o.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (m_handle) m_handle.destroy();
        m_handle = {};
    }

    bool valid() const { return static_cast<bool>(m_handle); }
    // Hands the coroutine frame over (to the scheduler).
    Handle Release() { return std::exchange(m_handle, {}); }

    // Awaiting a task runs it as a nested sequence of the awaiting one.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept {
            child.promise().state = parent.promise().state;
            child.promise().continuation = parent;
            return child;
        }
        void await_resume() const {
            if (child && child.promise().exception) std::rethrow_exception(child.promise().exception);
        }
    };
    Awaiter operator co_await() & noexcept { return {m_handle}; }
    Awaiter operator co_await() && noexcept { return {m_handle}; }

private:
    explicit Task(Handle h) : m_handle(h) {}
    Handle m_handle;
};

namespace detail {
// Records the wait on the sequence that owns `h` (engine internal).
void Suspend(Task::Handle h, WaitKind kind, double amount, std::function<bool()> predicate);
}

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { detail::Suspend(h, WaitKind::NextFrame, 0, {}); }
    void await_resume() const noexcept {}
};

struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { detail::Suspend(h, WaitKind::GameSeconds, seconds, {}); }
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { detail::Suspend(h, WaitKind::RealSeconds, seconds, {}); }
    void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { detail::Suspend(h, WaitKind::EndOfFrame, 0, {}); }
    void await_resume() const noexcept {}
};

// GCC 12 destroys some temporaries of a co_await expression twice (the awaiter itself when it is
// written in place, as in the examples above). This awaiter survives that: its destructor runs
// the predicate's destructor only once. The predicate should still not be a temporary with a
// destructor of its own (a lambda capturing a shared_ptr or a string by value, written inside the
// co_await): capture by reference, or name the predicate or the awaiter first.
class WaitUntil {
public:
    using Predicate = std::function<bool()>;
    template <class F>
    explicit WaitUntil(F&& predicate) {
        new (m_storage) Predicate(std::forward<F>(predicate));
        m_live = true;
    }
    WaitUntil(const WaitUntil& o) {
        new (m_storage) Predicate(o.predicate());
        m_live = true;
    }
    WaitUntil& operator=(const WaitUntil&) = delete;
    ~WaitUntil() {
        if (m_live) {
            m_live = false;
            predicate().~Predicate();
        }
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { detail::Suspend(h, WaitKind::Until, 0, predicate()); }
    void await_resume() const noexcept {}

private:
    const Predicate& predicate() const { return *std::launder(reinterpret_cast<const Predicate*>(m_storage)); }
    Predicate& predicate() { return *std::launder(reinterpret_cast<Predicate*>(m_storage)); }
    alignas(Predicate) unsigned char m_storage[sizeof(Predicate)];
    bool m_live = false;
};

// Identifies a started sequence, for StopCoroutine.
struct Coroutine {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

}  // namespace engine
