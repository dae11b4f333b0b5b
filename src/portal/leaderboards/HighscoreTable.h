#pragma once
// The score service's reply that lists a game's leaderboard tables:
// {"success": true, "errorcode": 0, "tables": ["highscores", "level3", ...]}.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/Json.h"

namespace portal {

struct HighscoreTable {
    std::vector<std::string> tables;
    bool success = false;
    std::int32_t errorcode = 0;

    // Reads the reply object. Throws std::invalid_argument naming the member when "tables" is
    // not a list of texts, "success" not a boolean or "errorcode" not a whole number.
    static HighscoreTable FromJson(const services::Json& reply);
};

}  // namespace portal
