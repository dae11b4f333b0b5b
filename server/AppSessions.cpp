#include "AppSessions.h"

#include "Common.h"
#include "Crypto.h"
#include "platform/services/Sha256.h"

#include <vector>

namespace standin {

AppSessions::AppSessions(Database& database) {
    auto c = database.Acquire();
    std::int64_t cutoff = NowSeconds() - kIdleDays * 86400;
    {
        auto q = c->Prepare("DELETE FROM app_sessions WHERE last_used_at < ?1");
        q->Bind(1, cutoff).Run();
    }
    auto q = c->Prepare("SELECT id, app_id, token, last_used_at FROM app_sessions ORDER BY last_used_at DESC, id DESC");
    while (q->Step()) {
        auto& list = m_byApp[q->Text(1)];
        list.push_back(Entry{q->Int(0), q->Text(2), q->Int(3), q->Int(3)});
    }
}

std::string AppSessions::Sign(std::string_view body, std::string_view token) {
    std::string text;
    text.reserve(body.size() + token.size());
    text.append(body).append(token);
    return services::Sha256Hex(text).substr(0, kHashLength);
}

void AppSessions::Prune(Connection& c, std::list<Entry>& entries, std::int64_t now) {
    std::int64_t cutoff = now - kIdleDays * 86400;
    while (!entries.empty() && (entries.size() > kMaxPerApp || entries.back().lastUsed < cutoff)) {
        auto q = c.Prepare("DELETE FROM app_sessions WHERE id = ?1");
        q->Bind(1, entries.back().id).Run();
        entries.pop_back();
    }
}

std::string AppSessions::Issue(Connection& c, const std::string& appId) {
    std::string token = RandomHex(32);
    std::int64_t now = NowSeconds();
    std::lock_guard lock(m_mutex);
    {
        auto q = c.Prepare("INSERT INTO app_sessions (app_id, token, created_at, last_used_at) VALUES (?1, ?2, ?3, ?3)");
        q->Bind(1, appId).Bind(2, token).Bind(3, now).Run();
    }
    auto& entries = m_byApp[appId];
    entries.push_front(Entry{c.LastInsertId(), token, now, now});
    Prune(c, entries, now);
    return token;
}

std::optional<std::int64_t> AppSessions::Verify(Connection& c, const std::string& appId, std::string_view body,
                                                std::string_view hash) {
    if (hash.size() != kHashLength) return std::nullopt;
    // Hash outside the lock: the candidates are copied, then the match is looked up again by id.
    std::vector<std::pair<std::int64_t, std::string>> candidates;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_byApp.find(appId);
        if (it == m_byApp.end()) return std::nullopt;
        for (const auto& e : it->second) candidates.emplace_back(e.id, e.token);
    }
    std::optional<std::int64_t> match;
    for (const auto& [id, token] : candidates) {
        if (ConstantTimeEquals(Sign(body, token), hash)) {
            match = id;
            break;
        }
    }
    if (!match) return std::nullopt;

    std::int64_t now = NowSeconds();
    std::lock_guard lock(m_mutex);
    auto& entries = m_byApp[appId];
    for (auto e = entries.begin(); e != entries.end(); ++e) {
        if (e->id != *match) continue;
        e->lastUsed = now;
        // Keep the stored time of last use roughly current without a write per request.
        if (now - e->lastStored >= 3600) {
            auto q = c.Prepare("UPDATE app_sessions SET last_used_at = ?2 WHERE id = ?1");
            q->Bind(1, e->id).Bind(2, now).Run();
            e->lastStored = now;
        }
        entries.splice(entries.begin(), entries, e);
        return match;
    }
    return std::nullopt;  // evicted while its hash was being checked
}

}  // namespace standin
