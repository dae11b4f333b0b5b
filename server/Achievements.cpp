// The achievements section: list (the app's achievements, with a player's and friends' unlocks),
// stream (recent unlocks, newest first) and save (unlock for a player).
//
// Achievements are defined by the catalog. An unlock must name the achievement and give its key;
// unlocking an achievement the player already has succeeds without a new award ("awarded":
// false) unless allowduplicates asks for another one, and overwrite refreshes the latest award.

#include "Common.h"
#include "Crypto.h"
#include "Tallyon.h"

#include <string>
#include <vector>

namespace standin {
namespace {

// ReadDefinition leaves id at 0; AchievementsList fills it in, because it needs it to look up the
// awards.
struct Definition {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    std::string difficulty;
    std::string icon;
    std::int64_t points = 0;
    std::string fields;
};

// A definition's columns as the queries select them, in this order from column `first`:
// name, description, difficulty, icon, points, fields.
Definition ReadDefinition(const Statement& q, int first) {
    Definition d;
    d.name = q.Text(first);
    d.description = q.Text(first + 1);
    d.difficulty = q.Text(first + 2);
    d.icon = q.Text(first + 3);
    d.points = q.Int(first + 4);
    d.fields = q.Text(first + 5);
    return d;
}

OrderedJson DefinitionJson(const Definition& d) {
    // Used by both the list and the stream, so a key added here appears in each reply, in the
    // order set here.
    OrderedJson a;
    a["achievement"] = d.name;
    a["description"] = d.description;
    a["difficulty"] = d.difficulty;
    a["icon"] = d.icon;
    a["points"] = d.points;
    a["fields"] = StoredFields(d.fields);
    return a;
}

// The player's awards of one achievement, summed up; null when there are none.
OrderedJson AwardSummary(Connection& c, std::int64_t achievementId, const std::string& playerId, std::int64_t now,
                         std::int64_t* latest) {
    // Without GROUP BY the aggregates give one row even when nothing matches, so having no awards
    // shows as a count of 0, which the check below looks for. The name comes from the award
    // updated last, while date is the first award's time and latest receives the newest
    // updated_at.
    auto q = c.Prepare(
        "SELECT COUNT(*), MIN(created_at), MAX(updated_at),"
        " (SELECT player_name FROM achievement_awards WHERE achievement_id = ?1 AND player_id = ?2"
        "  ORDER BY updated_at DESC, id DESC LIMIT 1)"
        " FROM achievement_awards WHERE achievement_id = ?1 AND player_id = ?2");
    q->Bind(1, achievementId).Bind(2, playerId);
    if (!q->Step() || q->Int(0) == 0) return nullptr;
    OrderedJson award;
    award["playerid"] = playerId;
    award["playername"] = q->Text(3);
    award["awards"] = q->Int(0);
    award["date"] = q->Int(1);
    award["rdate"] = RelativeDate(q->Int(1), now);
    if (latest) *latest = q->Int(2);
    return award;
}

// Each wanted key has to exist with an equal value, and further stored keys do no harm: {"a":1}
// matches {"a":1,"b":2} but not {"a":"1"}. Missing or empty filters match everything. The list
// uses this for the achievements' fields; the stream filters the awards' fields in SQL instead.
bool FieldsMatch(const std::string& storedFields, const std::optional<std::string>& filters) {
    if (!filters) return true;
    Json fields = StoredFields(storedFields);
    Json wanted = Json::parse(*filters);
    for (const auto& [key, value] : wanted.items()) {
        auto it = fields.find(key);
        if (it == fields.end() || *it != value) return false;
    }
    return true;
}

// Stream parameters: ?1 app, ?2 first day, ?3 player ('' any), ?4 friends (JSON or NULL), ?5 source
// ('' any), ?6 filters (JSON or NULL), ?7 group by player, ?8 limit, ?9 offset.
std::string StreamCte(Dialect dialect) {
    // The window functions work on the rows left by WHERE, so nth = 1 is a player's newest award
    // among those that match, and per_player counts just these. When created_at is equal, the
    // higher id is taken as newer. An empty string or NULL switches its condition off; the CAST
    // gives the parameter a type where the NULL test alone would leave it open.
    return
    "WITH awards AS ("
    " SELECT w.id, w.player_id, w.player_name, w.source, w.fields, w.created_at, a.name, a.description,"
    "  a.difficulty, a.icon, a.points, a.fields AS afields,"
    "  ROW_NUMBER() OVER (PARTITION BY w.player_id ORDER BY w.created_at DESC, w.id DESC) AS nth,"
    "  COUNT(*) OVER (PARTITION BY w.player_id) AS per_player"
    " FROM achievement_awards AS w JOIN achievements AS a ON a.id = w.achievement_id"
    " WHERE a.app_id = ?1 AND a.retired = 0 AND w.day >= ?2 AND (?3 = '' OR w.player_id = ?3)"
    " AND (CAST(?4 AS TEXT) IS NULL OR " + SqlInJsonList(dialect, "w.player_id", "?4") + ")" +
    " AND (?5 = '' OR w.source = ?5)"
    " AND (CAST(?6 AS TEXT) IS NULL OR " + SqlFieldsMatch(dialect, "w.fields", "?6") + "))";
}

std::string StreamSql(Dialect dialect) {
    // Grouped, a player with matching awards at times 10, 20 and 30 gives one row, the one of 30,
    // with per_player 3. LIMIT and OFFSET come after that, so a page then counts players.
    return StreamCte(dialect) +
           " SELECT player_id, player_name, source, fields, created_at, name, description,"
           " difficulty, icon, points, afields, per_player FROM awards WHERE ?7 = 0 OR nth = 1"
           " ORDER BY created_at DESC, id DESC LIMIT ?8 OFFSET ?9";
}

std::string StreamCountSql(Dialect dialect) {
    // Has the same CTE and condition as the page query, so that the total fits the pages. It uses
    // ?1 to ?7 alone.
    return StreamCte(dialect) + " SELECT COUNT(*) FROM awards WHERE ?7 = 0 OR nth = 1";
}

// The stream query's text, built once for each dialect and kind.
const char* StreamText(Dialect dialect, bool countOnly) {
    // The rows have to be in the order of DialectIndex. The strings are static, so the returned
    // pointers stay valid after the call.
    static const std::string texts[2][2] = {
        {StreamSql(Dialect::Sqlite), StreamCountSql(Dialect::Sqlite)},
        {StreamSql(Dialect::Postgres), StreamCountSql(Dialect::Postgres)},
    };
    return texts[DialectIndex(dialect)][countOnly ? 1 : 0].c_str();
}

}  // namespace

OrderedJson AchievementsList(const SectionCall& call) {
    std::string playerId = OptionalText(call.body, "playerid", kMaxIdBytes).value_or("");
    auto friendsText = ReadFriends(call.body);
    auto filters = ReadFilters(call.body);
    // Collected first, so that the award queries below run after this one is finished.
    std::vector<Definition> definitions;
    {
        auto q = call.connection.Prepare(
            "SELECT id, name, description, difficulty, icon, points, fields FROM achievements"
            " WHERE app_id = ?1 AND retired = 0 ORDER BY position, id");
        q->Bind(1, call.appId);
        while (q->Step()) {
            Definition d = ReadDefinition(*q, 1);
            d.id = q->Int(0);
            if (FieldsMatch(d.fields, filters)) definitions.push_back(std::move(d));
        }
    }
    // No friends in the request means no "friends" key in the reply; friends without awards give
    // an empty array.
    Json friends = friendsText ? Json::parse(*friendsText) : Json::array();
    OrderedJson list = OrderedJson::array();
    for (const auto& d : definitions) {
        OrderedJson a = DefinitionJson(d);
        if (!playerId.empty()) {
            std::int64_t latest = 0;
            OrderedJson award = AwardSummary(call.connection, d.id, playerId, call.now, &latest);
            if (!award.is_null()) {
                a["player"] = std::move(award);
                a["updated_at"] = IsoDate(latest);
            }
        }
        if (!friends.empty()) {
            OrderedJson awards = OrderedJson::array();
            for (const auto& f : friends) {
                // One query for each pair of achievement and friend: 10 achievements and 5 friends
                // make 50, besides the 10 for a player.
                OrderedJson award = AwardSummary(call.connection, d.id, f.get<std::string>(), call.now, nullptr);
                if (!award.is_null()) awards.push_back(std::move(award));
            }
            a["friends"] = std::move(awards);
        }
        list.push_back(std::move(a));
    }
    OrderedJson reply;
    // Has to be read before the next line moves list away.
    reply["numachievements"] = list.size();
    reply["achievements"] = std::move(list);
    return reply;
}

OrderedJson AchievementsStream(const SectionCall& call) {
    const Json& body = call.body;
    bool group = OptionalBool(body, "group").value_or(false);
    std::string playerId = OptionalText(body, "playerid", kMaxIdBytes).value_or("");
    auto friends = ReadFriends(body);
    std::string source = OptionalText(body, "source", kMaxNameBytes).value_or("");
    auto filters = ReadFilters(body);
    std::int64_t firstDay = PeriodFirstDay(body, call.now);
    Paging paging = ReadPaging(body);
    // Both queries start with the same seven parameters; ?8 and ?9 exist in the page query alone
    // and are bound there.
    auto bind = [&](Statement& s) {
        s.Bind(1, call.appId).Bind(2, firstDay).Bind(3, playerId).Bind(4, friends).Bind(5, source);
        s.Bind(6, filters).Bind(7, group);
    };
    OrderedJson list = OrderedJson::array();
    {
        auto q = call.connection.Prepare(StreamText(call.connection.Kind(), false));
        bind(*q);
        q->Bind(8, paging.perPage).Bind(9, paging.Offset());
        while (q->Step()) {
            const Definition d = ReadDefinition(*q, 5);
            OrderedJson award;
            award["playerid"] = q->Text(0);
            award["playername"] = q->Text(1);
            award["source"] = q->Text(2);
            award["awards"] = group ? q->Int(11) : 1;
            award["date"] = q->Int(4);
            award["rdate"] = RelativeDate(q->Int(4), call.now);
            award["fields"] = StoredFields(q->Text(3));
            award["awarded"] = DefinitionJson(d);
            list.push_back(std::move(award));
        }
    }
    // The number over all pages, not of the entries in this reply; when grouped, the number of
    // players. In the list reply the same key holds the number of achievements returned.
    std::int64_t total = 0;
    {
        auto q = call.connection.Prepare(StreamText(call.connection.Kind(), true));
        bind(*q);
        if (q->Step()) total = q->Int(0);
    }
    OrderedJson reply;
    reply["achievements"] = std::move(list);
    reply["numachievements"] = total;
    return reply;
}

OrderedJson AchievementsSave(const SectionCall& call) {
    const Json& body = call.body;
    std::string name = RequiredText(body, "achievement", kMaxNameBytes * 4);
    std::string key = RequiredText(body, "achievementkey", kMaxIdBytes);
    std::string playerId = RequiredText(body, "playerid", kMaxIdBytes);
    std::string playerName = OptionalText(body, "playername", kMaxNameBytes).value_or("");
    bool duplicates = OptionalBool(body, "allowduplicates").value_or(false);
    bool overwrite = OptionalBool(body, "overwrite").value_or(false);
    std::string source = OptionalText(body, "source", kMaxNameBytes).value_or("");
    std::string fields = ReadFields(body);

    Connection& c = call.connection;
    Transaction tx(c);
    std::int64_t achievementId = 0;
    {
        auto q = c.Prepare(
            "SELECT id, achievement_key FROM achievements WHERE app_id = ?1 AND name = ?2 AND retired = 0");
        q->Bind(1, call.appId).Bind(2, name);
        if (!q->Step()) throw TallyonFailure(kUnknownAchievement, "No achievement named '" + name + "'.");
        // An unknown name and a wrong key give different failures, and both leave before anything
        // is written.
        if (!ConstantTimeEquals(q->Text(1), key)) {
            throw TallyonFailure(kWrongAchievementKey, "The achievement key does not match '" + name + "'.");
        }
        achievementId = q->Int(0);
    }
    // The award that overwrite would refresh: the one updated last, or the higher id when the
    // times are equal.
    std::optional<std::int64_t> latest;
    {
        auto q = c.Prepare(
            "SELECT id FROM achievement_awards WHERE achievement_id = ?1 AND player_id = ?2"
            " ORDER BY updated_at DESC, id DESC LIMIT 1");
        q->Bind(1, achievementId).Bind(2, playerId);
        if (q->Step()) latest = q->Int(0);
    }
    // A first unlock inserts. If the player has the achievement, allowduplicates inserts another
    // award and overwrite is then not looked at; overwrite alone updates the latest one; with
    // neither, nothing is written.
    bool awarded = !latest || duplicates;
    if (awarded) {
        auto q = c.Prepare(
            "INSERT INTO achievement_awards (achievement_id, player_id, player_name, source, fields, day,"
            " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)");
        q->Bind(1, achievementId).Bind(2, playerId).Bind(3, playerName).Bind(4, source).Bind(5, fields);
        // The stream's period filter compares day. ?7 sets created_at and updated_at to the same
        // time.
        q->Bind(6, DayOf(call.now)).Bind(7, call.now).Run();
    } else if (overwrite) {
        // created_at and day stay as they were, so a refreshed award keeps its place and period in
        // the stream while updated_at moves on.
        auto q = c.Prepare(
            "UPDATE achievement_awards SET player_name = ?2, source = ?3, fields = ?4, updated_at = ?5 WHERE id = ?1");
        q->Bind(1, *latest).Bind(2, playerName).Bind(3, source).Bind(4, fields).Bind(5, call.now).Run();
    }
    tx.Commit();
    OrderedJson reply;
    // False also after an overwrite, since that makes no new award.
    reply["awarded"] = awarded;
    return reply;
}

}  // namespace standin
