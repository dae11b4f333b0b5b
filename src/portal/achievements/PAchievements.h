#pragma once
// The achievements section of the score service: the app's achievements with a player's (and
// friends') unlocks, the stream of recent unlocks, and unlocking one for a player.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "portal/achievements/PlayerAchievement.h"
#include "portal/tallyon/PDictionary.h"
#include "portal/tallyon/PResponse.h"

namespace portal {

class Tallyon;

// The body of a list request.
class PAchievementOptions : public PDictionary {
public:
    using PDictionary::PDictionary;
    std::string TypeName() const override { return "PAchievementOptions"; }

    std::string playerid() const { return GetString("playerid"); }
    void playerid(std::string value) { SetProperty("playerid", std::move(value)); }
    std::optional<std::vector<std::string>> friendslist() const { return GetList<std::string>("friendslist"); }
    void friendslist(const std::vector<std::string>& value) { SetProperty("friendslist", Json(value)); }
    PDictionary filters() const { return GetDictionary("filters"); }
    void filters(const PDictionary& value) { SetProperty("filters", value.AsJson()); }
};

// The body of a stream request: the list's members and the stream's own.
class PAchievementStreamOptions : public PAchievementOptions {
public:
    using PAchievementOptions::PAchievementOptions;
    std::string TypeName() const override { return "PAchievementStreamOptions"; }

    bool group() const { return GetBool("group"); }
    void group(bool value) { SetProperty("group", value); }
    std::int32_t page() const { return GetInt("page"); }
    void page(std::int32_t value) { SetProperty("page", value); }
    std::int32_t perpage() const { return GetInt("perpage"); }
    void perpage(std::int32_t value) { SetProperty("perpage", value); }
    std::string mode() const { return GetString("mode"); }
    void mode(std::string value) { SetProperty("mode", std::move(value)); }
    std::string source() const { return GetString("source"); }
    void source(std::string value) { SetProperty("source", std::move(value)); }
};

class PAchievements {
public:
    static inline const std::string SECTION = "achievements";
    static inline const std::string LIST = "list";
    static inline const std::string STREAM = "stream";
    static inline const std::string SAVE = "save";

    using AchievementList = std::vector<std::shared_ptr<PlayerAchievement>>;
    using ListCallback = std::function<void(const AchievementList& achievements, const PResponse& response)>;
    using StreamCallback =
        std::function<void(const std::vector<PlayerAward>& awards, std::int32_t count, const PResponse& response)>;

    explicit PAchievements(Tallyon& api) : m_api(api) {}

    // The app's achievements in the service's order; empty on failure or when the reply holds no
    // list. An element that is not a record is skipped with a warning.
    void List(PAchievementOptions& options, ListCallback callback);
    // Recent unlocks and the number of them ("numachievements"); an empty list and 0 on failure.
    void Stream(PAchievementStreamOptions& options, StreamCallback callback);
    // Unlocks the achievement the record names; the record is the body.
    void Save(PlayerAchievement& achievement, std::function<void(const PResponse& response)> callback);

private:
    Tallyon& m_api;
};

}  // namespace portal
