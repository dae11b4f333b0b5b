#pragma once
// A list of listeners that screen controls call: a button's onClick, a scroll view's
// onValueChanged. Scene builders bind game handlers here ("the binding is screen data").
//
// Listeners run in the order they were added. A listener may add or remove listeners (also
// itself) while the event runs: the change applies from the next Invoke, and a listener removed
// during the run is not called any more in that run.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ui {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for RemoveListener.
    int AddListener(Listener fn) {
        auto entry = std::make_shared<Entry>(Entry{m_nextId++, std::move(fn), true});
        m_entries.push_back(entry);
        return entry->id;
    }
    void RemoveListener(int id) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if ((*it)->id == id) {
                (*it)->live = false;
                m_entries.erase(it);
                return;
            }
    }
    void RemoveAllListeners() {
        for (auto& e : m_entries) e->live = false;
        m_entries.clear();
    }
    std::size_t listenerCount() const { return m_entries.size(); }

    void Invoke(Args... args) const {
        // A snapshot, so listeners may change the list; entries keep their own liveness flag.
        const std::vector<std::shared_ptr<Entry>> snapshot = m_entries;
        for (const auto& e : snapshot)
            if (e->live && e->fn) e->fn(args...);
    }

private:
    struct Entry {
        int id;
        Listener fn;
        bool live;
    };
    std::vector<std::shared_ptr<Entry>> m_entries;
    int m_nextId = 1;
};

}  // namespace ui
