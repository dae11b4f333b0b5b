/*
 * Turns each player-level operation into a section request and its reply into typed results. Every
 * request goes through Tallyon::RunSection with a dictionary as its body, and the lambda passed
 * along reads the JSON when the reply comes. Callbacks also receive the raw PResponse, so a caller
 * can tell a failed call from a reply that lacks the expected record.
 */
#include "portal/userlevels/PPlayerLevels.h"

#include <cmath>
#include <limits>

#include "platform/engine/Log.h"
#include "portal/core/KovraExceptions.h"
#include "portal/tallyon/Tallyon.h"

namespace portal {

namespace {

// Used while the arguments for RunSection are being built, so a missing callback throws before any
// request is prepared.
template <class Callback>
Callback Required(Callback callback) {
    if (!callback) throw ArgumentNullException("callback");
    return callback;
}

// Gives nothing in three cases: a failed response, a reply without JSON, or a "level" that is
// absent or not an object.
std::optional<PlayerLevel> ReadLevel(const PResponse& response) {
    if (!response.success || !response.json) return std::nullopt;
    const auto it = response.json->find("level");
    if (it == response.json->end() || !it->is_object()) return std::nullopt;
    return PlayerLevel(*it);
}

// A number truncated towards zero into 32 bits (clamped at the ends); 0 for anything else.
std::int32_t TruncatedCount(const Json& reply, const char* key) {
    const auto it = reply.find(key);
    if (it == reply.end() || !it->is_number()) return 0;
    const double value = std::trunc(it->get<double>());
    if (!std::isfinite(value)) return 0;
    // The ends are handled before the cast because converting an out-of-range double to an integer
    // is undefined. 41.9 gives 41, -2.7 gives -2 and 3000000000 gives 2147483647.
    if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

void PPlayerLevels::Save(PlayerLevel& level, LevelCallback callback) {
    m_api.RunSection(SECTION, SAVE, &level, [callback = Required(std::move(callback))](const PResponse& response) {
        callback(ReadLevel(response), response);
    });
}

void PPlayerLevels::Load(const std::string& levelid, LevelCallback callback) {
    // A local body is enough: RunSection reads it while preparing the request, and the waiting
    // task holds only the request.
    PDictionary body;
    body.SetProperty("levelid", levelid);
    m_api.RunSection(SECTION, LOAD, &body, [callback = Required(std::move(callback))](const PResponse& response) {
        callback(ReadLevel(response), response);
    });
}

void PPlayerLevels::List(PPlayerLevelOptions& options, ListCallback callback) {
    m_api.RunSection(SECTION, LIST, &options, [callback = Required(std::move(callback))](const PResponse& response) {
        if (!response.success || !response.json) {
            callback(std::nullopt, 0, response);
            return;
        }
        std::vector<PlayerLevel> levels;
        const auto it = response.json->find("levels");
        // A successful reply without a "levels" array yields an empty list, not the missing one
        // that marks a failure.
        if (it != response.json->end() && it->is_array()) {
            for (const Json& entry : *it) {
                if (entry.is_object())
                    levels.emplace_back(entry);
                else
                    engine::Log::Warning("Score service level list holds an entry that is not a record; skipped");
            }
        }
        // The count is the service's own figure and need not equal levels.size(); skipped entries
        // do not lower it.
        callback(levels, TruncatedCount(*response.json, "numlevels"), response);
    });
}

void PPlayerLevels::Rate(const std::string& levelid, std::int32_t rating,
                         std::function<void(const PResponse& response)> callback) {
    // Checked first because the range test below calls the callback directly, before Rate returns.
    callback = Required(std::move(callback));
    if (rating < 1 || rating > 10) {
        callback(PResponse::Error(401));
        return;
    }
    PDictionary body;
    body.SetProperty("levelid", levelid);
    body.SetProperty("rating", rating);
    m_api.RunSection(SECTION, RATE, &body, std::move(callback));
}

}  // namespace portal
