/*
 * Gives typed access to the entries of a leaderboard list request. The class adds no data of its
 * own: a setter writes one key of the inherited map, and that map is the body to send. A key that
 * was not set stays out of the map, and its getter falls back to an empty, zero, false or missing
 * value.
 */
#pragma once
// The body of a leaderboard list request: which table, which order and period, which page.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "portal/tallyon/PDictionary.h"

namespace portal {

class PLeaderboardOptions : public PDictionary {
public:
    using PDictionary::PDictionary;
    std::string TypeName() const override { return "PLeaderboardOptions"; }

    std::string table() const { return GetString("table"); }
    void table(std::string value) { SetProperty("table", std::move(value)); }
    bool highest() const { return GetBool("highest"); }
    // Independent of "lowest": setting one does not change the other. Passing false stores an
    // entry rather than removing the key.
    void highest(bool value) { SetProperty("highest", value); }
    bool lowest() const { return GetBool("lowest"); }
    void lowest(bool value) { SetProperty("lowest", value); }
    bool allowduplicates() const { return GetBool("allowduplicates"); }
    void allowduplicates(bool value) { SetProperty("allowduplicates", value); }
    // Returns a copy, so changes to it reach the request only when passed back through the setter.
    PDictionary filters() const { return GetDictionary("filters"); }
    void filters(const PDictionary& value) { SetProperty("filters", value.AsJson()); }
    std::string source() const { return GetString("source"); }
    void source(std::string value) { SetProperty("source", std::move(value)); }
    // An empty stored list gives an empty vector, not a missing value.
    std::optional<std::vector<std::string>> friendslist() const { return GetList<std::string>("friendslist"); }
    void friendslist(const std::vector<std::string>& value) { SetProperty("friendslist", Json(value)); }
    std::string playerid() const { return GetString("playerid"); }
    void playerid(std::string value) { SetProperty("playerid", std::move(value)); }
    bool excludeplayerid() const { return GetBool("excludeplayerid"); }
    void excludeplayerid(bool value) { SetProperty("excludeplayerid", value); }
    // "today", "last7days", "last30days" or "alltime".
    std::string mode() const { return GetString("mode"); }
    void mode(std::string value) { SetProperty("mode", std::move(value)); }
    // An unset page reads 0, just like a stored 0; ContainsKey tells them apart.
    std::int32_t page() const { return GetInt("page"); }
    void page(std::int32_t value) { SetProperty("page", value); }
    std::int32_t perpage() const { return GetInt("perpage"); }
    void perpage(std::int32_t value) { SetProperty("perpage", value); }
};

}  // namespace portal
