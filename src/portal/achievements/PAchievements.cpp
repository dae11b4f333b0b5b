/*
 * Turns typed achievement requests into RunSection calls and the JSON replies into records. List
 * and Stream share ReadList, which yields nothing for a failed or oddly shaped reply, so their
 * callbacks still run and get the raw response to tell a failure from an empty list. Save passes
 * its callback straight through.
 */
#include "portal/achievements/PAchievements.h"

#include "platform/engine/Log.h"
#include "portal/core/KovraExceptions.h"
#include "portal/tallyon/Tallyon.h"

namespace portal {

namespace {

// The elements of the reply's "achievements" list that are records, each made by `make`.
template <class Make>
void ReadList(const PResponse& response, Make make) {
    // All three ways out are silent: a failed reply, one without a body, and one whose list is
    // absent or not an array each look like an empty list.
    if (!response.success || !response.json) return;
    const auto it = response.json->find("achievements");
    if (it == response.json->end() || !it->is_array()) return;
    for (const Json& entry : *it) {
        if (entry.is_object())
            make(entry);
        else
            engine::Log::Warning("Score service achievement reply holds an entry that is not a record; skipped");
    }
}

template <class Callback>
Callback Required(Callback callback) {
    // Refuses an empty std::function at the call, where the caller can see it, rather than when
    // the reply comes.
    if (!callback) throw ArgumentNullException("callback");
    return callback;
}

}  // namespace

void PAchievements::List(PAchievementOptions& options, ListCallback callback) {
    // Required runs while the lambda is being built, so a missing callback throws before any
    // request is made.
    m_api.RunSection(SECTION, LIST, &options, [callback = Required(std::move(callback))](const PResponse& response) {
        AchievementList achievements;
        ReadList(response, [&](const Json& entry) { achievements.push_back(std::make_shared<PlayerAchievement>(entry)); });
        callback(achievements, response);
    });
}

void PAchievements::Stream(PAchievementStreamOptions& options, StreamCallback callback) {
    m_api.RunSection(SECTION, STREAM, &options, [callback = Required(std::move(callback))](const PResponse& response) {
        std::vector<PlayerAward> awards;
        std::int32_t count = 0;
        ReadList(response, [&](const Json& entry) { awards.emplace_back(entry); });
        // The count is the service's own figure, not awards.size(); the two can differ, for
        // instance when ReadList skips an entry.
        if (response.success && response.json) count = PDictionary(*response.json).GetInt("numachievements");
        callback(awards, count, response);
    });
}

void PAchievements::Save(PlayerAchievement& achievement, std::function<void(const PResponse& response)> callback) {
    m_api.RunSection(SECTION, SAVE, &achievement, Required(std::move(callback)));
}

}  // namespace portal
