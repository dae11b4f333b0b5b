#pragma once
// Score-service app sessions: the tokens handed out by init/start and the request-hash check.
//
// A request carries no session id, only hash = first 20 hex digits of SHA-256(body + token), so
// the service tries the live tokens of the body's app, most recently used first. Each app keeps
// at most kMaxPerApp tokens (the least recently used goes), and a token unused for kIdleDays days
// expires. Tokens are kept in the database, so a restart of the service does not break clients.
//
// Thread-safe.

#include "Database.h"

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

class AppSessions {
public:
    static constexpr std::size_t kMaxPerApp = 256;
    static constexpr std::int64_t kIdleDays = 30;
    static constexpr std::size_t kHashLength = 20;

    explicit AppSessions(Database& database);

    // A new random token for the app (which must be registered).
    std::string Issue(Connection& connection, const std::string& appId);

    // The id of the app session whose token signs `body` with `hash`; nullopt when none does.
    std::optional<std::int64_t> Verify(Connection& connection, const std::string& appId, std::string_view body,
                                       std::string_view hash);

    // The signature a client computes: the first 20 hex digits of SHA-256(body + token).
    static std::string Sign(std::string_view body, std::string_view token);

private:
    struct Entry {
        std::int64_t id = 0;
        std::string token;
        std::int64_t lastUsed = 0;
        std::int64_t lastStored = 0;  // last_used_at as written to the database
    };

    void Prune(Connection& connection, std::list<Entry>& entries, std::int64_t now);

    std::mutex m_mutex;
    std::map<std::string, std::list<Entry>> m_byApp;  // most recently used first
};

}  // namespace standin
