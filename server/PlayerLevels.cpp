// The player-levels section: save, load, list and rate levels that players made.
//
// A level's content ("data") is an opaque text of the game. Ratings are whole numbers from 1 to
// 10; each rater has one vote per level (a later rating replaces the earlier one). The rater is
// the "playerid" of the request when it has one, otherwise the app session (one game run).

#include "Common.h"
#include "Crypto.h"
#include "Tallyon.h"

#include <ctime>
#include <limits>
#include <string>

namespace standin {
namespace {

constexpr std::size_t kMaxLevelDataBytes = 60 * 1024;

// LevelJson reads these columns by position, so a new or moved column has to be changed in both
// places. score is the sum of the ratings, not their average.
constexpr const char* kLevelColumns =
    "level_id, name, player_id, player_name, source, votes, score, created_at, fields, data";

// The statement must be standing on a row selected with kLevelColumns. The data column is fetched
// either way, but enters the reply only with withData.
OrderedJson LevelJson(const Statement& q, bool withData, std::int64_t now) {
    OrderedJson level;
    level["levelid"] = q.Text(0);
    level["name"] = q.Text(1);
    level["playerid"] = q.Text(2);
    level["playername"] = q.Text(3);
    level["source"] = q.Text(4);
    level["votes"] = q.Int(5);
    level["score"] = q.Int(6);
    level["date"] = q.Int(7);
    level["rdate"] = RelativeDate(q.Int(7), now);
    level["fields"] = StoredFields(q.Text(8));
    if (withData) level["data"] = q.Text(9);
    return level;
}

// The app is part of the condition, so the id of another app's level is answered like an unknown
// id.
const std::string kLoadSql = std::string("SELECT ") + kLevelColumns + " FROM player_levels WHERE level_id = ?1 AND app_id = ?2";

// Parameters: ?1 app, ?2 earliest, ?3 latest, ?4 player ('' any), ?5 friends (JSON or NULL),
// ?6 source ('' any), ?7 filters (JSON or NULL), ?8 limit, ?9 offset.
std::string ListSql(Dialect dialect, bool popular, bool countOnly) {
    // Each optional filter can switch itself off: an empty string in ?4 or ?6, or NULL in ?5 or
    // ?7, makes its bracket true for every row. The casts give the parameter a type, which
    // PostgreSQL cannot infer from IS NULL alone.
    std::string where =
        " FROM player_levels WHERE app_id = ?1 AND created_at >= ?2 AND created_at <= ?3"
        " AND (?4 = '' OR player_id = ?4) AND (CAST(?5 AS TEXT) IS NULL OR " +
        SqlInJsonList(dialect, "player_id", "?5") + ") AND (?6 = '' OR source = ?6) AND (CAST(?7 AS TEXT) IS NULL OR " +
        SqlFieldsMatch(dialect, "player_levels.fields", "?7") + ")";
    if (countOnly) return "SELECT COUNT(*)" + where;
    // Popular sorts by average rating, with * 1.0 because integer division would drop the
    // fraction: a score of 15 from 2 votes is 7.5, not 7. Levels without votes rank as 0, which
    // also avoids dividing by zero. Equal averages go to the level with more votes, then to the
    // newer one; rowid settles the remaining ties so that pages keep a stable order.
    std::string order = popular ? " ORDER BY (CASE WHEN votes = 0 THEN 0.0 ELSE score * 1.0 / votes END) DESC,"
                                  " votes DESC, created_at DESC, rowid DESC"
                                : " ORDER BY created_at DESC, rowid DESC";
    return std::string("SELECT ") + kLevelColumns + where + order + " LIMIT ?8 OFFSET ?9";
}

// The list query's text, built once for each dialect and kind.
const char* ListText(Dialect dialect, bool popular, bool countOnly) {
    // A local static is initialized once, even when several threads arrive together, and lives
    // until the program ends, so the returned pointers stay valid. The rows must follow the
    // numbers of DialectIndex; the columns are newest, popular and count.
    static const std::string texts[2][3] = {
        {ListSql(Dialect::Sqlite, false, false), ListSql(Dialect::Sqlite, true, false), ListSql(Dialect::Sqlite, false, true)},
        {ListSql(Dialect::Postgres, false, false), ListSql(Dialect::Postgres, true, false),
         ListSql(Dialect::Postgres, false, true)},
    };
    return texts[DialectIndex(dialect)][countOnly ? 2 : popular ? 1 : 0].c_str();
}

// A bound of a date range: Unix seconds (number or digits) or a UTC date "YYYY-MM-DD" (its
// first second, or its last one for an upper bound).
std::optional<std::int64_t> ReadDate(const Json& body, const char* key, bool upper) {
    if (IsAbsent(body, key)) return std::nullopt;
    const Json& value = body.at(key);
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.empty()) return std::nullopt;
        std::tm tm{};
        int y = 0, m = 0, d = 0;
        char tail = 0;
        // The final %c must stay unmatched: a result of 3 means nothing follows the day. Ten
        // digits such as 1700000000 also have the right length, but fail at the first dash and
        // fall through to OptionalInteger.
        if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 && m >= 1 &&
            m <= 12 && d >= 1 && d <= 31) {
            tm.tm_year = y - 1900;
            tm.tm_mon = m - 1;
            tm.tm_mday = d;
            std::int64_t start = static_cast<std::int64_t>(timegm(&tm));
            // timegm reads the fields as UTC. The last second of a day is start + 86399: as an
            // upper bound, 1970-01-02 starts at 86400 and gives 172799, so the query's <= takes in
            // the whole day.
            return upper ? start + 86399 : start;
        }
    }
    try {
        return OptionalInteger(body, key);
    } catch (const MemberError&) {
        throw MemberError(key, "must be a date (YYYY-MM-DD) or Unix seconds");
    }
}

}  // namespace

// All members are checked before anything is written. The reply is read back from the table, so it
// also shows votes and score, which the insert leaves to the column defaults.
OrderedJson PlayerLevelsSave(const SectionCall& call) {
    const Json& body = call.body;
    std::string name = RequiredText(body, "name", kMaxNameBytes);
    std::string data = RequiredText(body, "data", kMaxLevelDataBytes);
    std::string playerId = RequiredText(body, "playerid", kMaxIdBytes);
    std::string playerName = OptionalText(body, "playername", kMaxNameBytes).value_or("");
    std::string source = OptionalText(body, "source", kMaxNameBytes).value_or("");
    std::string fields = ReadFields(body);
    std::string levelId = RandomHex(12);
    {
        auto q = call.connection.Prepare(
            "INSERT INTO player_levels (level_id, app_id, player_id, player_name, name, data, source, fields,"
            " created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        q->Bind(1, levelId).Bind(2, call.appId).Bind(3, playerId).Bind(4, playerName).Bind(5, name);
        q->Bind(6, data).Bind(7, source).Bind(8, fields).Bind(9, call.now).Run();
    }
    auto q = call.connection.Prepare(kLoadSql.c_str());
    q->Bind(1, levelId).Bind(2, call.appId);
    q->Step();
    OrderedJson reply;
    reply["level"] = LevelJson(*q, true, call.now);
    return reply;
}

OrderedJson PlayerLevelsLoad(const SectionCall& call) {
    std::string levelId = RequiredText(call.body, "levelid", kMaxIdBytes);
    auto q = call.connection.Prepare(kLoadSql.c_str());
    q->Bind(1, levelId).Bind(2, call.appId);
    if (!q->Step()) throw TallyonFailure(kUnknownLevel, "No level with id '" + levelId + "'.");
    OrderedJson reply;
    reply["level"] = LevelJson(*q, true, call.now);
    return reply;
}

OrderedJson PlayerLevelsList(const SectionCall& call) {
    const Json& body = call.body;
    std::string mode = OptionalText(body, "mode", 32).value_or("");
    if (!mode.empty() && mode != "newest" && mode != "popular") {
        throw MemberError("mode", "must be newest or popular");
    }
    // A missing bound becomes the extreme of the integer type, so the date condition can stay in
    // the query and holds for every level.
    std::int64_t earliest = ReadDate(body, "datemin", false).value_or(std::numeric_limits<std::int64_t>::min());
    std::int64_t latest = ReadDate(body, "datemax", true).value_or(std::numeric_limits<std::int64_t>::max());
    std::string playerId = OptionalText(body, "playerid", kMaxIdBytes).value_or("");
    auto friends = ReadFriends(body);
    bool withData = OptionalBool(body, "data").value_or(false);
    std::string source = OptionalText(body, "source", kMaxNameBytes).value_or("");
    auto filters = ReadFilters(body);
    Paging paging = ReadPaging(body);
    // Shared by the page query and the count query, which must filter alike; ?8 and ?9 exist only
    // in the page query and are bound there.
    auto bind = [&](Statement& s) {
        s.Bind(1, call.appId).Bind(2, earliest).Bind(3, latest).Bind(4, playerId).Bind(5, friends);
        s.Bind(6, source).Bind(7, filters);
    };
    OrderedJson levels = OrderedJson::array();
    {
        auto q = call.connection.Prepare(ListText(call.connection.Kind(), mode == "popular", false));
        bind(*q);
        q->Bind(8, paging.perPage).Bind(9, paging.Offset());
        while (q->Step()) levels.push_back(LevelJson(*q, withData, call.now));
    }
    std::int64_t total = 0;
    {
        // The count ignores paging: 45 matches at 20 per page give 20 levels and a numlevels of
        // 45.
        auto q = call.connection.Prepare(ListText(call.connection.Kind(), false, true));
        bind(*q);
        if (q->Step()) total = q->Int(0);
    }
    OrderedJson reply;
    reply["levels"] = std::move(levels);
    reply["numlevels"] = total;
    return reply;
}

OrderedJson PlayerLevelsRate(const SectionCall& call) {
    const Json& body = call.body;
    std::string levelId = RequiredText(body, "levelid", kMaxIdBytes);
    std::optional<std::int64_t> rating;
    // A rating of the wrong type stays unset here, so it gets the same kBadRating failure as a
    // missing or out-of-range one.
    try {
        rating = OptionalInteger(body, "rating");
    } catch (const MemberError&) {
    }
    if (!rating || *rating < 1 || *rating > 10) {
        throw TallyonFailure(kBadRating, "The rating must be a whole number from 1 to 10.");
    }
    auto player = OptionalText(body, "playerid", kMaxIdBytes);
    // The prefixes keep player "7" apart from session 7; without them the two would share one
    // vote. An empty playerid counts as none.
    std::string rater = player && !player->empty() ? "player:" + *player : "session:" + std::to_string(call.sessionId);

    Connection& c = call.connection;
    // The earlier vote is read, replaced and settled in the totals as one unit. A change slipping
    // in between would leave votes and score out of step with level_ratings.
    Transaction tx(c);
    {
        // This also covers the UPDATE below, which picks the level by id alone and does not check
        // the app.
        auto q = c.Prepare("SELECT 1 FROM player_levels WHERE level_id = ?1 AND app_id = ?2");
        q->Bind(1, levelId).Bind(2, call.appId);
        if (!q->Step()) throw TallyonFailure(kUnknownLevel, "No level with id '" + levelId + "'.");
    }
    std::optional<std::int64_t> previous;
    {
        auto q = c.Prepare("SELECT rating FROM level_ratings WHERE level_id = ?1 AND rater = ?2");
        q->Bind(1, levelId).Bind(2, rater);
        if (q->Step()) previous = q->Int(0);
    }
    {
        auto q = c.Prepare(
            "INSERT INTO level_ratings (level_id, rater, rating) VALUES (?1, ?2, ?3)"
            " ON CONFLICT (level_id, rater) DO UPDATE SET rating = ?3");
        q->Bind(1, levelId).Bind(2, rater).Bind(3, *rating).Run();
    }
    {
        // A first rating of 9 adds 1 vote and 9 to the score; changing a 4 to a 9 adds no vote and
        // 9 - 4 = 5. previous must be read before the upsert, since afterwards the difference
        // would be 0.
        auto q = c.Prepare("UPDATE player_levels SET votes = votes + ?2, score = score + ?3 WHERE level_id = ?1");
        q->Bind(1, levelId).Bind(2, previous ? 0 : 1).Bind(3, *rating - previous.value_or(0)).Run();
    }
    OrderedJson reply;
    {
        auto q = c.Prepare(kLoadSql.c_str());
        q->Bind(1, levelId).Bind(2, call.appId);
        q->Step();
        reply["level"] = LevelJson(*q, false, call.now);
    }
    tx.Commit();
    return reply;
}

}  // namespace standin
