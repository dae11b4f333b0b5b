/*
 * Keeps a token for each app and day, and checks that a request's hash was made with one of them.
 * The database table is shared between processes; m_byApp is this process's copy of it, guarded by
 * m_mutex, and Reload brings it up to date. Issue and Verify try the copy first and go to the
 * database when it has no answer. A match goes on to Touch, which keeps a token in use from
 * expiring.
 */
#include "AppSessions.h"

#include "Common.h"
#include "Crypto.h"
#include "platform/services/Sha256.h"

#include <algorithm>

namespace standin {

AppSessions::AppSessions(Database& database) {
    auto c = database.Acquire();
    auto q = c->Prepare("DELETE FROM app_sessions WHERE last_used_at < ?1");
    q->Bind(1, NowSeconds() - kIdleDays * 86400).Run();
}

std::string AppSessions::Sign(std::string_view body, std::string_view token) {
    std::string text;
    text.reserve(body.size() + token.size());
    text.append(body).append(token);
    return services::Sha256Hex(text).substr(0, kHashLength);
}

std::vector<AppSessions::Entry> AppSessions::Reload(Connection& c, const std::string& appId) {
    std::vector<Entry> entries;
    {
        auto q = c.Prepare(
            "SELECT id, token, day, last_used_at FROM app_sessions WHERE app_id = ?1 AND last_used_at >= ?2"
            " ORDER BY last_used_at DESC, id DESC");
        q->Bind(1, appId).Bind(2, NowSeconds() - kIdleDays * 86400);
        while (q->Step()) entries.push_back(Entry{q->Int(0), q->Text(1), q->Int(2), q->Int(3)});
    }
    std::lock_guard lock(m_mutex);
    m_byApp[appId] = entries;
    return entries;
}

std::string AppSessions::Issue(Connection& c, const std::string& appId) {
    std::int64_t now = NowSeconds();
    std::int64_t today = DayOf(now);
    {
        std::lock_guard lock(m_mutex);
        for (const auto& e : m_byApp[appId]) {
            if (e.day == today) return e.token;
        }
    }
    {
        // The first of the day: another process may make it at the same moment; one row wins.
        auto q = c.Prepare(
            "INSERT INTO app_sessions (app_id, token, created_at, last_used_at, day) VALUES (?1, ?2, ?3, ?3, ?4)"
            " ON CONFLICT (app_id, day) DO NOTHING");
        q->Bind(1, appId).Bind(2, RandomHex(32)).Bind(3, now).Bind(4, today).Run();
    }
    {
        auto q = c.Prepare("DELETE FROM app_sessions WHERE app_id = ?1 AND last_used_at < ?2");
        q->Bind(1, appId).Bind(2, now - kIdleDays * 86400).Run();
    }
    // The token made above may have lost to another process's row, so the stored one is read back
    // and returned.
    for (const auto& e : Reload(c, appId)) {
        if (e.day == today) return e.token;
    }
    throw DbError("today's app session was not stored");
}

std::optional<std::int64_t> AppSessions::Verify(Connection& c, const std::string& appId, std::string_view body,
                                                std::string_view hash) {
    if (hash.size() != kHashLength) return std::nullopt;
    // Hash outside the lock, over a copy of the few tokens.
    std::vector<Entry> cached;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_byApp.find(appId); it != m_byApp.end()) cached = it->second;
    }
    auto match = [&](const std::vector<Entry>& entries, const std::vector<Entry>& skip) -> std::optional<std::int64_t> {
        for (const auto& e : entries) {
            // After a reload, the tokens hashed in the first round are passed over, so that an
            // unmatched hash costs one Sign for each token.
            bool tried = std::any_of(skip.begin(), skip.end(), [&](const Entry& s) { return s.id == e.id; });
            if (!tried && ConstantTimeEquals(Sign(body, e.token), hash)) return e.id;
        }
        return std::nullopt;
    };
    auto id = match(cached, {});
    if (!id) id = match(Reload(c, appId), cached);
    if (id) Touch(c, appId, *id);
    return id;
}

// Moves the matched token to the front, where Verify tries it first next time. A use less than
// 3600 s after the stored one is not written: stored at 10:00, a use at 10:59 leaves the database
// alone and one at 11:00 updates it. lastStored is set under the lock, so a second thread does not
// repeat the write.
void AppSessions::Touch(Connection& c, const std::string& appId, std::int64_t id) {
    std::int64_t now = NowSeconds();
    {
        std::lock_guard lock(m_mutex);
        auto& entries = m_byApp[appId];
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
        if (it == entries.end()) return;
        std::rotate(entries.begin(), it, it + 1);
        if (now - entries.front().lastStored < 3600) return;
        entries.front().lastStored = now;
    }
    auto q = c.Prepare("UPDATE app_sessions SET last_used_at = ?2 WHERE id = ?1 AND last_used_at < ?2");
    q->Bind(1, id).Bind(2, now).Run();
}

}  // namespace standin
