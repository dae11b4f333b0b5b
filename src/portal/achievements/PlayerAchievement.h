#pragma once
// An achievement of the score service's achievements section, as sent to unlock it (achievement,
// achievementkey, playerid, playername, allowduplicates, ...) and as read back from a list reply
// (description, difficulty, icon, the player's award, the friends' awards, updated_at). The map
// keys are the wire keys.
//
// Besides the map each record holds what the achievement list shows and never sends: the icon
// picture (downloaded once per record by AsyncCache), the date it was achieved in words and the
// difficulty as an enumeration.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/net/WebRequest.h"
#include "portal/tallyon/PDictionary.h"

namespace engine {
class Component;
}

namespace portal {

class PlayerAchievement;

// One player's award of an achievement: who, how many times, when.
class PlayerAward : public PDictionary {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    PlayerAward() = default;
    // A reply record: "date" (seconds since 1970) becomes a date-time, "awarded" an achievement;
    // every other entry is copied.
    explicit PlayerAward(const Json& reply);
    PlayerAward(const PlayerAward& other);
    PlayerAward& operator=(const PlayerAward& other);
    std::string TypeName() const override { return "PlayerAward"; }

    std::string playerid() const { return GetString("playerid"); }
    void playerid(std::string value) { SetProperty("playerid", std::move(value)); }
    std::string playername() const { return GetString("playername"); }
    void playername(std::string value) { SetProperty("playername", std::move(value)); }
    std::string source() const { return GetString("source"); }
    void source(std::string value) { SetProperty("source", std::move(value)); }
    std::int64_t awards() const { return GetLong("awards"); }
    std::string rdate() const { return GetString("rdate"); }
    // The award's date; the current time when the reply had none.
    TimePoint date() const { return m_date; }
    // The achievement this award is of, when the reply nested one.
    const PlayerAchievement* awarded() const { return m_awarded.get(); }
    // The stored map; a new empty one when absent.
    PDictionary fields() const { return GetDictionary("fields"); }

private:
    TimePoint m_date = std::chrono::system_clock::now();
    std::unique_ptr<PlayerAchievement> m_awarded;
};

class PlayerAchievement : public PDictionary {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    enum class Difficulty { Unknown = 0, Easy = 1, Medium = 2, Hard = 3 };

    PlayerAchievement() = default;
    // A reply record: "player" (unless null) becomes the player's award, "friends" a list of
    // awards; every other entry is copied.
    explicit PlayerAchievement(const Json& reply);
    std::string TypeName() const override { return "PlayerAchievement"; }

    std::string achievement() const { return GetString("achievement"); }
    void achievement(std::string value) { SetProperty("achievement", std::move(value)); }
    std::string description() const { return GetString("description"); }
    void description(std::string value) { SetProperty("description", std::move(value)); }
    std::string achievementkey() const { return GetString("achievementkey"); }
    void achievementkey(std::string value) { SetProperty("achievementkey", std::move(value)); }
    std::string source() const { return GetString("source"); }
    void source(std::string value) { SetProperty("source", std::move(value)); }
    std::string playerid() const { return GetString("playerid"); }
    void playerid(std::string value) { SetProperty("playerid", std::move(value)); }
    std::string playername() const { return GetString("playername"); }
    void playername(std::string value) { SetProperty("playername", std::move(value)); }
    std::string difficulty() const { return GetString("difficulty"); }
    void difficulty(std::string value) { SetProperty("difficulty", std::move(value)); }
    // The icon's file name.
    std::string icon() const { return GetString("icon"); }
    // The stored map; a new empty one when absent; nothing when the stored value is null.
    std::optional<PDictionary> fields() const { return GetNullableDictionary("fields"); }
    void fields(const PDictionary& value) { SetProperty("fields", value.AsJson()); }
    // The stored boolean; false when absent or not a boolean.
    bool allowduplicates() const;
    void allowduplicates(bool value) { SetProperty("allowduplicates", value); }
    bool overwrite() const;
    void overwrite(bool value) { SetProperty("overwrite", value); }
    // The stored text read as a date-time ("2026-12-25T10:00:00Z", also with a blank for the
    // "T", without the "Z" or without the time); the current time when absent, empty or unreadable.
    TimePoint updated_at() const;

    // The player's award; null when the reply had none (the achievement is locked).
    const PlayerAward* player() const { return m_player ? &*m_player : nullptr; }
    // The friends' awards; nothing when the reply had no list.
    const std::optional<std::vector<PlayerAward>>& friends() const { return m_friends; }

    bool HasUserUnlocked() const { return m_player.has_value(); }

    // ---- display values (never sent) ----------------------------------------------------------
    std::shared_ptr<const net::Image> IconTexture;
    std::string DateAchieved;
    Difficulty DifficultyValue = Difficulty::Unknown;

    // "easy", "medium", "hard" (exactly so) to their value; anything else is Unknown.
    static Difficulty ParseDifficulty(const std::string& text);

    // Fills DateAchieved and DifficultyValue and, unless the record already has its icon, starts
    // the icon's download as a task on `host` (the window), which sets IconTexture when it ends.
    // An achievement without an icon is logged and gets none. The record must outlive the task:
    // keep it in a shared pointer (as the current user's list does) and pass that.
    static void AsyncCache(const std::shared_ptr<PlayerAchievement>& achievement, engine::Component& host);

    // The icon's address: the deployment's achievement image base, the app id, "/", the file,
    // then "?client_id=" + app id when refererDomain is empty, otherwise "?host=" + the domain
    // (the referring address without its scheme and cut before its first "/"). The file and the
    // query values are percent-encoded.
    static std::string IconUrl(const std::string& iconFile, const std::string& refererDomain);

private:
    std::optional<PlayerAward> m_player;
    std::optional<std::vector<PlayerAward>> m_friends;
};

// Icons downloaded in this run, by address, so that listing the achievements again does not
// download them again. A failed download is not kept (a later list tries again).
class AchievementIconCache {
public:
    static std::shared_ptr<const net::Image> Find(const std::string& url);
    static void Store(const std::string& url, std::shared_ptr<const net::Image> image);
    static void Clear();
};

}  // namespace portal
