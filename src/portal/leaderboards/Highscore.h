#pragma once
// One leaderboard entry as the Kovra client keeps it for its window and its callers.

#include <cstdint>
#include <string>

namespace portal {

struct Highscore {
    std::string Nickname;           // the player's display name
    std::string Pid;                // the player's id at the portal
    std::int64_t Rank = 0;          // set by best-score reads only
    std::string RDate;              // relative date text as the score service gives it
    std::int64_t Score = 0;         // points
    std::string UpdatedAtReadable;  // the entry's update date as a short date text
};

}  // namespace portal
