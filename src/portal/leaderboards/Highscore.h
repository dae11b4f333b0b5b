#pragma once
// One leaderboard entry as the Kovra client keeps it for its window and its callers.

#include <chrono>
#include <cstdint>
#include <string>

namespace portal {

struct Highscore {
    using TimePoint = std::chrono::system_clock::time_point;

    std::string Nickname;           // the player's display name
    std::string Pid;                // the player's id at the portal
    std::int64_t Rank = 0;          // set by best-score reads only
    std::string RDate;              // relative date text as the score service gives it
    std::int64_t Score = 0;         // points
    std::string UpdatedAtReadable;  // the entry's update date as a short date text

    // Sets UpdatedAtReadable: the date in the device's local time and short date format.
    void UpdatedAtDt(TimePoint when);

    // 1970-01-01 00:00:00 UTC plus `seconds` (shown in local time wherever it is formatted).
    // Seconds beyond what a time point holds are clamped to its range.
    static TimePoint UnixToDateTime(double seconds);
    // `when` in the device's local time and short date format.
    static std::string ShortDate(TimePoint when);
};

// An entry of the portal's own JSON leaderboard ("api/v1/json/leaderboard" under the API base,
// query "client_id" = the app id). The game reads its boards from the score service instead;
// these records name the shape for tools that read the portal's board.
struct LeaderboardJsonUser {
    std::string Id;
    std::string Nickname;
};

struct LeaderboardJsonRoot {
    std::int32_t Score = 0;
    std::int32_t UpdatedAt = 0;
    LeaderboardJsonUser User;
};

}  // namespace portal
