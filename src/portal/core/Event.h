#pragma once
// A multicast event: handlers are added and removed by the token Add returns, and Raise calls
// every handler in the order added. A handler may add or remove handlers while the event is
// being raised; those changes apply from the next Raise.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace portal {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Token Add(Handler handler) {
        m_handlers.emplace_back(++m_nextToken, std::move(handler));
        return m_nextToken;
    }
    // True when the handler was registered.
    bool Remove(Token token) {
        for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
            if (it->first == token) {
                m_handlers.erase(it);
                return true;
            }
        }
        return false;
    }
    void Raise(Args... args) const {
        const auto snapshot = m_handlers;
        for (const auto& [token, handler] : snapshot)
            if (handler) handler(args...);
    }
    std::size_t size() const { return m_handlers.size(); }

private:
    std::vector<std::pair<Token, Handler>> m_handlers;
    Token m_nextToken = 0;
};

}  // namespace portal
