#pragma once
// Score-service app sessions: the tokens handed out by init/start and the request-hash check.
//
// A request carries no session id, only hash = first 20 hex digits of SHA-256(body + token), so
// the service must try tokens until one matches. To keep that cost fixed, however many game runs
// are live, an app has one token per UTC day, shared by every run that starts that day: a check
// tries the few live tokens of the app, most recently used first. A token stays valid as long as
// it is used, and expires after kIdleDays days without use, so a running game never loses it.
//
// The tokens live in the database; each process keeps a copy and reads the app's tokens again
// when a hash matches none of them (another process may have made today's), so any number of
// processes serve the same clients. Thread-safe.

#include "Database.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

class AppSessions {
public:
    static constexpr std::int64_t kIdleDays = 30;
    static constexpr std::size_t kHashLength = 20;

    // Removes tokens idle for kIdleDays.
    explicit AppSessions(Database& database);

    // Today's token of the app (which must be registered), made by the first call of the day.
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
        std::int64_t day = 0;         // 0 for tokens made before tokens were per day
        std::int64_t lastStored = 0;  // last_used_at as this process last read or wrote it
    };

    // The app's live tokens from the database, most recently used first; replaces the copy.
    std::vector<Entry> Reload(Connection& connection, const std::string& appId);
    // Keeps the stored time of last use roughly current, without a write per request.
    void Touch(Connection& connection, const std::string& appId, std::int64_t id);

    std::mutex m_mutex;
    std::map<std::string, std::vector<Entry>> m_byApp;  // most recently used first
};

}  // namespace standin
