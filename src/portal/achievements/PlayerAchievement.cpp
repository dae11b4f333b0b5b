/*
 * Builds achievement and award records from reply JSON and prepares what the list displays. The
 * constructors move nested awards, achievements and dates out of the map into typed members, and
 * the other entries stay in the map. AsyncCache then fills in the date and difficulty at once and
 * starts a coroutine for the icon, which looks in the icon cache shared by all records before it
 * downloads. Records need shared ownership for that step, because the coroutine writes to them
 * after AsyncCache has returned.
 */
#include "portal/achievements/PlayerAchievement.h"

#include <ctime>
#include <map>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/net/WebClient.h"
#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/PlayerScore.h"

namespace portal {

namespace {

// Strict on type: a stored 1 or the text "true" counts as false, just like an absent key.
bool StoredBool(const PDictionary& d, std::string_view key) {
    const Json* value = d.Find(key);
    return value && value->is_boolean() && value->get<bool>();
}

// "YYYY-MM-DD", optionally followed by "T" or a blank and "HH:MM:SS", optionally by "Z"; read as
// UTC. Nothing for anything else.
std::optional<std::chrono::system_clock::time_point> ParseUtcDate(const std::string& text) {
    std::tm tm{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int used = 0;
    // %n stores the characters read and is not part of the returned 3. Requiring 10 enforces the
    // zero padding: "2026-1-5" also gives three numbers but stops at 8.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 || used != 10) return std::nullopt;
    std::string rest = text.substr(10);
    if (!rest.empty()) {
        // For "T10:00:00Z" the scan starts after the "T" and must use exactly 8 characters.
        // substr(9) then skips the "T" and the time and leaves "Z".
        if ((rest[0] != 'T' && rest[0] != ' ') ||
            std::sscanf(rest.c_str() + 1, "%2d:%2d:%2d%n", &h, &mi, &s, &used) != 3 || used != 8)
            return std::nullopt;
        rest = rest.substr(9);
        if (!rest.empty() && rest != "Z") return std::nullopt;
    }
    // The day is not checked against its month: "2026-02-31" passes, and timegm carries it over to
    // 3 March. A second of 60 is let through for leap seconds.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1970) return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC; mktime would take them as local time and shift the result by
    // the zone's offset.
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// The long date of the invariant culture: "Friday, 25 December 2026", in local time.
std::string LongDate(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    // Local time can change the day: 23:30 UTC on 25 December 2026 reads "Saturday, 26 December
    // 2026" two hours east of UTC.
    localtime_r(&t, &tm);
    static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d", days[tm.tm_wday % 7], tm.tm_mday, months[tm.tm_mon % 12],
                  tm.tm_year + 1900);
    return buffer;
}

// The one map behind Find, Store and Clear, created on first use.
std::map<std::string, std::shared_ptr<const net::Image>>& Icons() {
    static std::map<std::string, std::shared_ptr<const net::Image>> icons;
    return icons;
}

// Both parameters are taken by value so that the coroutine keeps its own copies across the wait;
// references could dangle once AsyncCache returns.
engine::Task CR_DownloadIcon(std::shared_ptr<PlayerAchievement> achievement, std::string url) {
    std::shared_ptr<const net::Image> image = AchievementIconCache::Find(url);
    if (!image) {
        std::shared_ptr<net::WebRequest> request = net::WebClient::Shared().DownloadImage(url);
        engine::WaitUntil untilDone{[request] { return request->isDone(); }};
        co_await untilDone;
        const net::Image* picture = request->image();
        // A finished request may still hold no usable picture, so an absent or zero-sized one
        // counts as a failure too. Nothing is cached then, which lets a later attempt download
        // again.
        if (request->failed() || !picture || picture->width <= 0 || picture->height <= 0) {
            engine::Log::Error("Image failed to load for achievement " + achievement->achievement());
        } else {
            // The picture is copied because the pointer belongs to the request, while the cache
            // and the records keep the image longer.
            image = std::make_shared<const net::Image>(*picture);
            AchievementIconCache::Store(url, image);
        }
    }
    // After a failure this assigns null, so the next AsyncCache for the record does not stop at
    // its IconTexture check.
    achievement->IconTexture = image;
}

}  // namespace

// ---- PlayerAward ----------------------------------------------------------------------------------

PlayerAward::PlayerAward(const Json& reply) : PDictionary(WithoutKeys(reply, {"date", "awarded"})) {
    // Without a numeric date, or with one that does not convert, m_date keeps its initial value,
    // the time of construction.
    if (const auto it = reply.find("date"); it != reply.end() && it->is_number())
        if (auto date = PlayerScore::FromUnixSeconds(it->get<double>())) m_date = *date;
    // The nested achievement is held by pointer because the two types contain each other: an
    // achievement stores its player's award by value.
    if (const auto it = reply.find("awarded"); it != reply.end() && it->is_object())
        m_awarded = std::make_unique<PlayerAchievement>(*it);
}

// The unique_ptr rules out a default copy, so the nested achievement is cloned and the two awards
// share nothing through it.
PlayerAward::PlayerAward(const PlayerAward& other)
    : PDictionary(other),
      m_date(other.m_date),
      m_awarded(other.m_awarded ? std::make_unique<PlayerAchievement>(*other.m_awarded) : nullptr) {}

PlayerAward& PlayerAward::operator=(const PlayerAward& other) {
    if (this != &other) {
        PDictionary::operator=(other);
        m_date = other.m_date;
        m_awarded = other.m_awarded ? std::make_unique<PlayerAchievement>(*other.m_awarded) : nullptr;
    }
    return *this;
}

// ---- PlayerAchievement ----------------------------------------------------------------------------

PlayerAchievement::PlayerAchievement(const Json& reply) : PDictionary(WithoutKeys(reply, {"player", "friends"})) {
    if (!reply.is_object()) return;
    // The presence of this award is what HasUserUnlocked reports, so anything but an object leaves
    // the achievement locked.
    if (const auto it = reply.find("player"); it != reply.end() && it->is_object()) m_player.emplace(*it);
    if (const auto it = reply.find("friends"); it != reply.end() && it->is_array()) {
        // Created before the loop so that an empty array gives an empty list, which stays distinct
        // from a reply with no list.
        m_friends.emplace();
        for (const Json& award : *it)
            if (award.is_object()) m_friends->emplace_back(award);
    }
}

bool PlayerAchievement::allowduplicates() const { return StoredBool(*this, "allowduplicates"); }
bool PlayerAchievement::overwrite() const { return StoredBool(*this, "overwrite"); }

// The text is parsed on each call. When it does not read, the result is the current time, so two
// calls can return different values.
PlayerAchievement::TimePoint PlayerAchievement::updated_at() const {
    const std::string text = GetString("updated_at");
    if (auto parsed = ParseUtcDate(text)) return *parsed;
    return std::chrono::system_clock::now();
}

// The comparison is case-sensitive: "Easy" gives Unknown.
PlayerAchievement::Difficulty PlayerAchievement::ParseDifficulty(const std::string& text) {
    if (text == "easy") return Difficulty::Easy;
    if (text == "medium") return Difficulty::Medium;
    if (text == "hard") return Difficulty::Hard;
    return Difficulty::Unknown;
}

std::string PlayerAchievement::IconUrl(const std::string& iconFile, const std::string& refererDomain) {
    std::string url = services::Settings::Current().achievementImageBase + services::PercentEncode(Kovra::AppId) + "/" +
                      services::PercentEncode(iconFile);
    if (refererDomain.empty()) return url + "?client_id=" + services::PercentEncode(Kovra::AppId);
    std::string domain = refererDomain;
    for (const char* scheme : {"http://", "https://", "file://"}) {
        const std::string s = scheme;
        for (std::size_t at; (at = domain.find(s)) != std::string::npos;) domain.erase(at, s.size());
    }
    // Drops the path but keeps a port, as the cut is made only at the slash.
    if (const std::size_t slash = domain.find('/'); slash != std::string::npos) domain.resize(slash);
    return url + "?host=" + services::PercentEncode(domain);
}

void PlayerAchievement::AsyncCache(const std::shared_ptr<PlayerAchievement>& achievement, engine::Component& host) {
    if (!achievement) return;
    // The date and difficulty are set before the icon check, so a record that already has its
    // picture still gets them refreshed.
    achievement->DateAchieved = LongDate(achievement->updated_at());
    achievement->DifficultyValue = ParseDifficulty(achievement->difficulty());
    if (achievement->IconTexture) return;
    const std::string icon = achievement->icon();
    if (icon.empty()) {
        engine::Log::Error("Achievement " + achievement->achievement() + " had no icon!");
        return;
    }
    std::string referer;
    // The referer comes from a Kovra component on the same host. If there is none it stays empty,
    // and IconUrl uses the client_id form.
    if (Kovra* client = host.GetComponent<Kovra>()) referer = client->RefererDomain;
    host.StartCoroutine(CR_DownloadIcon(achievement, IconUrl(icon, referer)));
}

// ---- AchievementIconCache --------------------------------------------------------------------------

std::shared_ptr<const net::Image> AchievementIconCache::Find(const std::string& url) {
    const auto it = Icons().find(url);
    return it == Icons().end() ? nullptr : it->second;
}

void AchievementIconCache::Store(const std::string& url, std::shared_ptr<const net::Image> image) {
    // Bounded: a long run that lists many apps' achievements keeps at most a few hundred icons.
    if (Icons().size() >= 256) Icons().clear();
    // The limit empties the whole map instead of evicting one entry: storing with 256 present
    // leaves just the new icon. Records that already show a dropped picture keep it through their
    // shared pointers.
    Icons()[url] = std::move(image);
}

void AchievementIconCache::Clear() { Icons().clear(); }

}  // namespace portal
