#pragma once
// A level that a player made, as stored by the score service's player-levels section: who made
// it, its name, its content ("data", a level file of the game), its votes and the sum of its
// ratings. The map keys are the wire keys.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "portal/tallyon/PDictionary.h"

namespace portal {

class PlayerLevel : public PDictionary {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    PlayerLevel() = default;
    // A reply record: "date" (seconds since 1970) becomes a date-time; every other entry is copied.
    explicit PlayerLevel(const Json& reply);
    std::string TypeName() const override { return "PlayerLevel"; }

    std::string levelid() const { return GetString("levelid"); }
    void levelid(std::string value) { SetProperty("levelid", std::move(value)); }
    std::string source() const { return GetString("source"); }
    void source(std::string value) { SetProperty("source", std::move(value)); }
    std::string playerid() const { return GetString("playerid"); }
    void playerid(std::string value) { SetProperty("playerid", std::move(value)); }
    std::string playername() const { return GetString("playername"); }
    void playername(std::string value) { SetProperty("playername", std::move(value)); }
    std::string name() const { return GetString("name"); }
    void name(std::string value) { SetProperty("name", std::move(value)); }
    std::string data() const { return GetString("data"); }
    void data(std::string value) { SetProperty("data", std::move(value)); }
    std::int64_t votes() const { return GetLong("votes"); }
    std::int64_t score() const { return GetLong("score"); }
    // score / votes in whole numbers (7 over 2 gives 3); 0 when either is 0.
    double rating() const;
    std::string rdate() const { return GetString("rdate"); }
    // The level's date; the current time when the record has none.
    TimePoint date() const { return m_date; }
    // The stored map; a new empty one when absent; nothing when the stored value is null.
    std::optional<PDictionary> fields() const { return GetNullableDictionary("fields"); }
    void fields(const PDictionary& value) { SetProperty("fields", value.AsJson()); }

private:
    TimePoint m_date = std::chrono::system_clock::now();
};

// The body of a list request; the client sends it empty.
class PPlayerLevelOptions : public PDictionary {
public:
    using PDictionary::PDictionary;
    std::string TypeName() const override { return "PPlayerLevelOptions"; }

    std::string mode() const { return GetString("mode"); }
    void mode(std::string value) { SetProperty("mode", std::move(value)); }
    std::string datemin() const { return GetString("datemin"); }
    void datemin(std::string value) { SetProperty("datemin", std::move(value)); }
    std::string datemax() const { return GetString("datemax"); }
    void datemax(std::string value) { SetProperty("datemax", std::move(value)); }
    std::string playerid() const { return GetString("playerid"); }
    void playerid(std::string value) { SetProperty("playerid", std::move(value)); }
    std::optional<std::vector<std::string>> friendslist() const { return GetList<std::string>("friendslist"); }
    void friendslist(const std::vector<std::string>& value) { SetProperty("friendslist", Json(value)); }
    // Whether the list carries each level's content.
    bool data() const { return GetBool("data"); }
    void data(bool value) { SetProperty("data", value); }
    std::string source() const { return GetString("source"); }
    void source(std::string value) { SetProperty("source", std::move(value)); }
    PDictionary filters() const { return GetDictionary("filters"); }
    void filters(const PDictionary& value) { SetProperty("filters", value.AsJson()); }
    std::int32_t page() const { return GetInt("page"); }
    void page(std::int32_t value) { SetProperty("page", value); }
    std::int32_t perpage() const { return GetInt("perpage"); }
    void perpage(std::int32_t value) { SetProperty("perpage", value); }
};

}  // namespace portal
