#pragma once
// The leaderboards section of the score service: save a score, list a board page, both at once,
// and the name of the game's first table.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "portal/tallyon/PLeaderboardOptions.h"
#include "portal/tallyon/PResponse.h"
#include "portal/tallyon/PlayerScore.h"

namespace portal {

class Tallyon;

class PLeaderboards {
public:
    using ListCallback =
        std::function<void(const std::vector<PlayerScore>& scores, std::int32_t count, const PResponse& response)>;

    explicit PLeaderboards(Tallyon& api) : m_api(api) {}

    // The score record is the body (and gets the envelope entries).
    void Save(PlayerScore& score, std::function<void(const PResponse& response)> callback);
    // One page: the scores in board order and the number of scores the pages go over. On failure
    // an empty list and 0.
    void List(PLeaderboardOptions& options, ListCallback callback);
    // Saves and lists the page that holds the saved score.
    void SaveAndList(PlayerScore& score, ListCallback callback);

private:
    Tallyon& m_api;
};

class PLeaderboardsTable {
public:
    explicit PLeaderboardsTable(Tallyon& api) : m_api(api) {}

    // The first of the game's tables, or an empty text.
    void GetTableName(std::function<void(const std::string& tableName, const PResponse& response)> callback);

private:
    Tallyon& m_api;
};

}  // namespace portal
