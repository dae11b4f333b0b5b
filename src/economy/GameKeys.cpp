/*
 * Builds the numbered store keys and converts the lists and dates that the game keeps as text. One
 * splitter cuts both lists, but bikes are compared as numbers and levels as text. Code that adds a
 * bike calls EnsureBikesUnlocked first, so the list it extends already has a valid start.
 * FormatDateTime and ParseDateTime form a pair, and a change to the layout in one has to be
 * matched in the other.
 */
#include "economy/GameKeys.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "platform/storage/PlayerPrefs.h"

namespace economy::keys {

// These spellings are the stored keys themselves, blanks and capitals included; changing one
// leaves values saved under the old key unread.
std::string Best(int level) { return "best" + std::to_string(level); }
std::string CheckPoint(int level) { return "CheckPoint" + std::to_string(level); }
std::string CheckPointTime(int level) { return "CheckPointTime" + std::to_string(level); }
std::string CrashedLevelTimes(int level) { return "Crashed Level " + std::to_string(level) + " Times"; }
std::string CompletedLevelTimes(int level) { return "Completed Level " + std::to_string(level) + " Times"; }
std::string BikeUnlockedCount(int position) { return "Bike Unlocked " + std::to_string(position); }

}  // namespace economy::keys

namespace economy {

using storage::PlayerPrefs;

int IncrementCounter(std::string_view key) {
    if (!PlayerPrefs::SetInt(key, PlayerPrefs::GetInt(key, 0) + 1)) return 0;
    return PlayerPrefs::GetInt(key, 0);
}

namespace {

// A whole decimal number (an optional minus sign and digits only).
std::optional<int> ParseWholeNumber(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars stops at the first character that does not fit, so "12x" would pass as 12 without
    // the end test. A number too large for int is refused through ec.
    if (ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

template <class F>
void ForEachPiece(std::string_view list, char separator, F&& f) {
    std::size_t start = 0;
    // With <= an empty piece after a final separator is still delivered, and an empty list gives
    // one empty piece. ",4,9" yields "", "4" and "9", so callers must cope with empty pieces.
    while (start <= list.size()) {
        std::size_t end = list.find(separator, start);
        if (end == std::string_view::npos) end = list.size();
        f(list.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::vector<int> ParseBikeList(std::string_view list) {
    std::vector<int> out;
    ForEachPiece(list, ' ', [&](std::string_view piece) {
        if (auto n = ParseWholeNumber(piece)) out.push_back(*n);
    });
    return out;
}

bool BikeListContains(std::string_view list, int bike) {
    for (int n : ParseBikeList(list))
        if (n == bike) return true;
    return false;
}

void EnsureBikesUnlocked() {
    const std::string list = PlayerPrefs::GetString(keys::BikesUnlocked);
    // A text without a single readable number counts as absent and is replaced.
    if (ParseBikeList(list).empty()) {
        PlayerPrefs::SetString(keys::BikesUnlocked, "0");
        return;
    }
    // "3 5" becomes "0 3 5".
    if (!BikeListContains(list, 0)) PlayerPrefs::SetString(keys::BikesUnlocked, "0 " + list);
}

void AddBikeUnlocked(int bike) {
    EnsureBikesUnlocked();
    const std::string list = PlayerPrefs::GetString(keys::BikesUnlocked);
    // Keeps a repeated prize or purchase from growing the list.
    if (BikeListContains(list, bike)) return;
    PlayerPrefs::SetString(keys::BikesUnlocked, list + " " + std::to_string(bike));
}

bool IsBikeUnlocked(int bike) {
    // Bike 0 is always owned, even before the list exists.
    return bike == 0 || BikeListContains(PlayerPrefs::GetString(keys::BikesUnlocked), bike);
}

void BikesUnlockedFirstRun() {
    if (PlayerPrefs::GetInt(keys::OneTime, 0) != 0) return;
    // The list comes before the flag: if the run ends between the two, the step is repeated, which
    // does no harm.
    EnsureBikesUnlocked();
    PlayerPrefs::SetInt(keys::OneTime, 1);
}

bool RewardLevelContains(std::string_view list, int level) {
    const std::string wanted = std::to_string(level);
    bool found = false;
    // Whole pieces are compared, so level 4 is not found in ",14".
    ForEachPiece(list, ',', [&](std::string_view piece) { found = found || piece == wanted; });
    return found;
}

bool AddRewardLevel(int level) {
    // Duplicates are not checked; a level added twice is stored twice, which does not change the
    // lookup.
    return PlayerPrefs::SetString(keys::RewardLevel, PlayerPrefs::GetString(keys::RewardLevel) + "," + std::to_string(level));
}

std::string FormatDateTime(engine::WallClock::TimePoint t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &local);
    return buf;
}

std::optional<engine::WallClock::TimePoint> ParseDateTime(std::string_view text) {
    const std::string s(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    // %n stores the number of characters read but does not add to the result, so a full match
    // returns 6. What follows that position is the offset.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &consumed) != 6)
        return std::nullopt;
    // Only a rough range test: the length of the month is checked after conversion, where an
    // impossible day shows up as a changed date.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    std::string_view rest = text.substr(static_cast<std::size_t>(consumed));

    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;

    std::time_t secs = 0;
    if (rest.empty()) {
        // -1 lets mktime work out whether daylight saving applied at that local time.
        fields.tm_isdst = -1;
        secs = std::mktime(&fields);
        if (fields.tm_mday != day || fields.tm_mon != month - 1) return std::nullopt;
    } else {
        // " +hhmm" or " -hhmm"
        if (rest.size() != 6 || rest[0] != ' ' || (rest[1] != '+' && rest[1] != '-')) return std::nullopt;
        auto hh = ParseWholeNumber(rest.substr(2, 2));
        auto mm = ParseWholeNumber(rest.substr(4, 2));
        // The minus signs are tested separately because "-0" parses as 0 and would pass the range
        // checks.
        if (!hh || !mm || *hh < 0 || *hh > 23 || *mm < 0 || *mm > 59 || rest[2] == '-' || rest[4] == '-')
            return std::nullopt;
        // "+0130" gives 3600 + 1800 = 5400 s; a minus sign negates the whole sum, minutes
        // included.
        const long offset = (*hh * 3600L + *mm * 60L) * (rest[1] == '-' ? -1 : 1);
        std::tm copy = fields;
        // Reads the fields as if they were UTC, independent of the device's time zone; the offset
        // is taken off afterwards.
        secs = timegm(&copy);
        // A date such as February 30 normalises to another day: refuse it.
        if (copy.tm_mday != day || copy.tm_mon != month - 1) return std::nullopt;
        // Local time is ahead of UTC for a positive offset: 10:15 +0100 becomes 09:15 UTC.
        secs -= offset;
    }
    return std::chrono::system_clock::from_time_t(secs);
}

}  // namespace economy
