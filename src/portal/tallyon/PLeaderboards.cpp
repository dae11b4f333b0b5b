/*
 * Sends leaderboard requests and converts their replies for the callbacks. List and SaveAndList
 * share one path: Required checks the callback, RunSection delivers the response, and ReadScores
 * fills a list and a count that start empty and at 0. GetTableName reads its reply through
 * HighscoreTable instead and reports only the first name.
 */
#include "portal/tallyon/PLeaderboards.h"

#include "platform/engine/Log.h"
#include "portal/core/KovraExceptions.h"
#include "portal/leaderboards/HighscoreTable.h"
#include "portal/tallyon/Tallyon.h"

namespace portal {

namespace {

constexpr const char* kSection = "leaderboards";

// Reads a list reply: the count from "numscores", the scores from "scores".
void ReadScores(const PResponse& response, std::vector<PlayerScore>& scores, std::int32_t& count) {
    if (!response.success || !response.json) return;
    const PDictionary reply(*response.json);
    // Set before the list is checked and not lowered for skipped entries: "numscores" 120 with two
    // records and one bare number in "scores" gives a count of 120 and two scores.
    count = reply.GetInt("numscores");
    const Json* list = reply.Find("scores");
    if (!list || !list->is_array()) return;
    for (const Json& entry : *list) {
        if (entry.is_object())
            scores.emplace_back(entry);
        else
            engine::Log::Warning("Score service list reply holds an entry that is not a record; skipped");
    }
}

// Runs while the lambda's capture is built, before RunSection is entered, so an empty callback
// throws without a request.
PLeaderboards::ListCallback Required(PLeaderboards::ListCallback callback) {
    if (!callback) throw ArgumentNullException("callback");
    return callback;
}

}  // namespace

void PLeaderboards::Save(PlayerScore& score, std::function<void(const PResponse& response)> callback) {
    m_api.RunSection(kSection, "save", &score, std::move(callback));
}

void PLeaderboards::List(PLeaderboardOptions& options, ListCallback callback) {
    m_api.RunSection(kSection, "list", &options, [callback = Required(std::move(callback))](const PResponse& response) {
        std::vector<PlayerScore> scores;
        std::int32_t count = 0;
        ReadScores(response, scores, count);
        // The list is local to this lambda, so the callback must copy whatever it keeps after
        // returning.
        callback(scores, count, response);
    });
}

void PLeaderboards::SaveAndList(PlayerScore& score, ListCallback callback) {
    m_api.RunSection(kSection, "saveandlist", &score,
                     [callback = Required(std::move(callback))](const PResponse& response) {
                         std::vector<PlayerScore> scores;
                         std::int32_t count = 0;
                         ReadScores(response, scores, count);
                         callback(scores, count, response);
                     });
}

void PLeaderboardsTable::GetTableName(std::function<void(const std::string& tableName, const PResponse& response)> callback) {
    if (!callback) throw ArgumentNullException("callback");
    m_api.RunSection(kSection, "tables", nullptr, [callback = std::move(callback)](const PResponse& response) {
        std::string name;
        if (response.success && response.json && response.json->contains("tables")) {
            try {
                const HighscoreTable table = HighscoreTable::FromJson(*response.json);
                if (!table.tables.empty()) name = table.tables.front();
            } catch (const std::exception& e) {
                engine::Log::Warning(std::string("Score service table list unreadable: ") + e.what());
            }
        }
        // Outside the try block, so an exception thrown by the callback is not logged as an
        // unreadable list. After a read failure the name is empty while the response still says
        // success.
        callback(name, response);
    });
}

}  // namespace portal
