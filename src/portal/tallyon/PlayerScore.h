#pragma once
// A score of the leaderboards section, as sent (playerid, playername, points, table,
// allowduplicates, highest, ...) and as read back from a list reply (rank, rdate, date, ...).
// The map keys are the wire keys. Dates are held as seconds since 1970-01-01 00:00:00 UTC, the
// form in which the service sends "date" and "lastupdated", and read as time points.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "portal/tallyon/PDictionary.h"

namespace portal {

class PlayerScore : public PDictionary {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    PlayerScore() = default;
    // A score of a list reply: every entry copied.
    explicit PlayerScore(const Json& reply) : PDictionary(reply) {}
    std::string TypeName() const override { return "PlayerScore"; }

    std::string playername() const { return GetString("playername"); }
    void playername(std::string value) { SetProperty("playername", std::move(value)); }
    // Nothing when the stored value is not a text.
    std::optional<std::string> playerid() const;
    void playerid(std::string value) { SetProperty("playerid", std::move(value)); }
    std::int64_t points() const { return GetLong("points"); }
    void points(std::int64_t value) { SetProperty("points", value); }
    std::string source() const { return GetString("source"); }
    void source(std::string value) { SetProperty("source", std::move(value)); }
    std::int64_t rank() const { return GetLong("rank"); }
    void rank(std::int64_t value) { SetProperty("rank", value); }
    std::string table() const { return GetString("table"); }
    void table(std::string value) { SetProperty("table", std::move(value)); }
    // The score's date; the current time when the record has none or one out of range.
    TimePoint date() const;
    // The entry's last update ("lastupdated"); nothing when the record has none or one out of range.
    std::optional<TimePoint> updatedat() const;
    void updatedat(TimePoint value);
    std::string rdate() const { return GetString("rdate"); }
    PDictionary fields() const { return GetDictionary("fields"); }
    void fields(const PDictionary& value) { SetProperty("fields", value.AsJson()); }
    PDictionary filters() const { return GetDictionary("filters"); }
    void filters(const PDictionary& value) { SetProperty("filters", value.AsJson()); }
    bool highest() const { return StoredBool("highest"); }
    void highest(bool value) { SetProperty("highest", value); }
    bool submitted() const { return StoredBool("submitted"); }
    void submitted(bool value) { SetProperty("submitted", value); }
    bool lowest() const { return StoredBool("lowest"); }
    void lowest(bool value) { SetProperty("lowest", value); }
    bool allowduplicates() const { return StoredBool("allowduplicates"); }
    void allowduplicates(bool value) { SetProperty("allowduplicates", value); }
    std::int64_t perpage() const { return GetLong("perpage"); }
    void perpage(std::int64_t value) { SetProperty("perpage", value); }

    // 1970-01-01 00:00:00 UTC plus `seconds`; nothing for a value that is not finite or lies
    // outside what a time point can hold (about 292 years either side of 1970).
    static std::optional<TimePoint> FromUnixSeconds(double seconds);
    static double ToUnixSeconds(TimePoint time);

private:
    // The stored boolean; false when absent or not a boolean.
    bool StoredBool(std::string_view key) const;
};

}  // namespace portal
