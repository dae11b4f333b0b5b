// The leaderboards section: save, list, saveandlist and tables.
//
// Every save is kept with its UTC day, so that boards of a period (today, the last 7 or 30 UTC
// days, all time) see each player's best score of that period. A save with allowduplicates false
// keeps one entry per player and day, the better one; with allowduplicates true every save is a
// new entry. A list with allowduplicates false shows each player's best entry of the period.
// Entries carry their rank on the board (1 = best; ties go to the earlier score). Each player's
// best entry of all time on each board is also kept in board_best by every save, so that the
// common list (all time, best per player, nothing filtered) reads an index range.

#include "Common.h"
#include "Tallyon.h"

#include <limits>
#include <string>

namespace standin {
namespace {

constexpr const char* kDefaultTable = "highscores";

// The board query in both directions. Parameters: ?1 app, ?2 table, ?3 first day, ?4 source ('' any),
// ?5 friends (JSON list or NULL), ?6 filters (JSON object or NULL), ?7 allow duplicates, ?8 player
// id ('' none), ?9 exclude that player instead of keeping only them, ?10 limit, ?11 offset.
std::string BoardSql(Dialect dialect, bool descending, bool countOnly) {
    std::string order = descending ? "points DESC, created_at ASC, id ASC" : "points ASC, created_at ASC, id ASC";
    // The ranking passes carry only the columns they sort by; the page's rows are joined back.
    std::string sql =
        "WITH period AS ("
        " SELECT id, player_id, points, created_at FROM scores"
        " WHERE app_id = ?1 AND table_name = ?2 AND day >= ?3 AND (?4 = '' OR source = ?4)"
        " AND (CAST(?5 AS TEXT) IS NULL OR " + SqlInJsonList(dialect, "player_id", "?5") + ")" +
        " AND (CAST(?6 AS TEXT) IS NULL OR " + SqlFieldsMatch(dialect, "scores.fields", "?6") + ")),"
        " best AS (SELECT *, ROW_NUMBER() OVER (PARTITION BY player_id ORDER BY " +
        order +
        ") AS nth FROM period),"
        " board AS (SELECT id, player_id, ROW_NUMBER() OVER (ORDER BY " +
        order +
        ") AS rank FROM best WHERE ?7 <> 0 OR nth = 1),"
        " shown AS (SELECT id, rank FROM board WHERE ?8 = '' OR (player_id = ?8) = (?9 = 0))";
    if (countOnly) return sql + " SELECT COUNT(*) FROM shown";
    return sql +
           " SELECT s.id, s.player_id, s.player_name, s.points, s.source, s.fields, s.created_at, s.updated_at,"
           " b.rank, (SELECT COUNT(*) FROM shown) FROM shown AS b JOIN scores AS s ON s.id = b.id"
           " ORDER BY b.rank LIMIT ?10 OFFSET ?11";
}

// The board query's text, built once for each dialect, direction and kind.
const char* BoardText(Dialect dialect, bool descending, bool countOnly) {
    static const std::string texts[2][2][2] = {
        {{BoardSql(Dialect::Sqlite, false, false), BoardSql(Dialect::Sqlite, false, true)},
         {BoardSql(Dialect::Sqlite, true, false), BoardSql(Dialect::Sqlite, true, true)}},
        {{BoardSql(Dialect::Postgres, false, false), BoardSql(Dialect::Postgres, false, true)},
         {BoardSql(Dialect::Postgres, true, false), BoardSql(Dialect::Postgres, true, true)}},
    };
    return texts[DialectIndex(dialect)][descending ? 1 : 0][countOnly ? 1 : 0].c_str();
}

// Highest first unless the request asks for lowest first ("lowest": true or "highest": false).
bool Descending(const Json& body) {
    if (OptionalBool(body, "lowest").value_or(false)) return false;
    return OptionalBool(body, "highest").value_or(true);
}

std::string TableName(const Json& body) {
    std::string table = OptionalText(body, "table", kMaxNameBytes).value_or("");
    return table.empty() ? kDefaultTable : table;
}

struct BoardQuery {
    std::string table;
    bool descending = true;
    std::int64_t firstDay = std::numeric_limits<std::int64_t>::min();
    std::string source;
    std::optional<std::string> friends;
    std::optional<std::string> filters;
    bool duplicates = false;
    std::string playerId;
    bool excludePlayer = false;
};

BoardQuery ReadBoardQuery(const Json& body, std::int64_t now) {
    BoardQuery q;
    q.table = TableName(body);
    q.descending = Descending(body);
    q.firstDay = PeriodFirstDay(body, now);
    q.source = OptionalText(body, "source", kMaxNameBytes).value_or("");
    q.friends = ReadFriends(body);
    q.filters = ReadFilters(body);
    q.duplicates = OptionalBool(body, "allowduplicates").value_or(false);
    return q;
}

void BindBoard(Statement& s, const std::string& appId, const BoardQuery& q) {
    s.Bind(1, appId).Bind(2, q.table).Bind(3, q.firstDay).Bind(4, q.source).Bind(5, q.friends).Bind(6, q.filters);
    s.Bind(7, q.duplicates).Bind(8, q.playerId).Bind(9, q.excludePlayer);
}

// A board entry from columns id, player_id, player_name, points, source, fields, created_at,
// updated_at.
OrderedJson Entry(const Statement& q, const std::string& table, std::int64_t rank, std::int64_t now) {
    OrderedJson entry;
    entry["playerid"] = q.Text(1);
    entry["playername"] = q.Text(2);
    entry["points"] = q.Int(3);
    entry["table"] = table;
    entry["source"] = q.Text(4);
    entry["rank"] = rank;
    entry["date"] = q.Int(6);
    entry["lastupdated"] = q.Int(7);
    entry["rdate"] = RelativeDate(q.Int(6), now);
    entry["fields"] = StoredFields(q.Text(5));
    return entry;
}

bool AllTimeBest(const BoardQuery& q) {
    return !q.duplicates && q.firstDay == std::numeric_limits<std::int64_t>::min() && q.source.empty() &&
           !q.friends && !q.filters && q.playerId.empty();
}

// The all-time page from board_best: the rank is the place in the index range.
OrderedJson AllTimePage(const SectionCall& call, const BoardQuery& board, const Paging& paging) {
    OrderedJson scores = OrderedJson::array();
    Connection& c = call.connection;
    {
        auto q = c.Prepare(
            "SELECT s.id, s.player_id, s.player_name, s.points, s.source, s.fields, s.created_at, s.updated_at"
            " FROM board_best AS b JOIN scores AS s ON s.id = b.score_id"
            " WHERE b.app_id = ?1 AND b.table_name = ?2 AND b.highest = ?3"
            " ORDER BY b.rank_points, b.created_at, b.score_id LIMIT ?4 OFFSET ?5");
        q->Bind(1, call.appId).Bind(2, board.table).Bind(3, board.descending).Bind(4, paging.perPage);
        q->Bind(5, paging.Offset());
        for (std::int64_t rank = paging.Offset() + 1; q->Step(); ++rank) {
            scores.push_back(Entry(*q, board.table, rank, call.now));
        }
    }
    auto q = c.Prepare("SELECT COUNT(*) FROM board_best WHERE app_id = ?1 AND table_name = ?2 AND highest = ?3");
    q->Bind(1, call.appId).Bind(2, board.table).Bind(3, board.descending);
    OrderedJson reply;
    reply["scores"] = std::move(scores);
    reply["numscores"] = q->Step() ? q->Int(0) : 0;
    return reply;
}

// Brings the player's best entries of all time (both directions) up to date after a save.
void RefreshBest(Connection& c, const std::string& appId, const std::string& table, const std::string& playerId) {
    for (bool highest : {true, false}) {
        std::int64_t id = 0, rankPoints = 0, created = 0;
        {
            auto q = c.Prepare(highest ? "SELECT id, -points, created_at FROM scores WHERE app_id = ?1 AND table_name = ?2"
                                         " AND player_id = ?3 ORDER BY points DESC, created_at, id LIMIT 1"
                                       : "SELECT id, points, created_at FROM scores WHERE app_id = ?1 AND table_name = ?2"
                                         " AND player_id = ?3 ORDER BY points, created_at, id LIMIT 1");
            q->Bind(1, appId).Bind(2, table).Bind(3, playerId);
            if (!q->Step()) continue;
            id = q->Int(0);
            rankPoints = q->Int(1);
            created = q->Int(2);
        }
        auto q = c.Prepare(
            "INSERT INTO board_best (app_id, table_name, highest, player_id, score_id, rank_points, created_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (app_id, table_name, highest, player_id)"
            " DO UPDATE SET score_id = ?5, rank_points = ?6, created_at = ?7");
        q->Bind(1, appId).Bind(2, table).Bind(3, highest).Bind(4, playerId).Bind(5, id).Bind(6, rankPoints);
        q->Bind(7, created).Run();
    }
}

// One page of the board, with the number of entries the pages go over.
OrderedJson ListPage(const SectionCall& call, const BoardQuery& board, const Paging& paging) {
    if (AllTimeBest(board)) return AllTimePage(call, board, paging);
    OrderedJson scores = OrderedJson::array();
    std::int64_t total = 0;
    {
        auto q = call.connection.Prepare(BoardText(call.connection.Kind(), board.descending, false));
        BindBoard(*q, call.appId, board);
        q->Bind(10, paging.perPage).Bind(11, paging.Offset());
        while (q->Step()) {
            scores.push_back(Entry(*q, board.table, q->Int(8), call.now));
            total = q->Int(9);
        }
    }
    if (scores.empty() && paging.page > 1) {
        auto q = call.connection.Prepare(BoardText(call.connection.Kind(), board.descending, true));
        BindBoard(*q, call.appId, board);
        if (q->Step()) total = q->Int(0);
    }
    OrderedJson reply;
    reply["scores"] = std::move(scores);
    reply["numscores"] = total;
    return reply;
}

struct Saved {
    std::int64_t rowId = 0;
    bool stored = false;  // false when the player's entry of the day was at least as good
};

Saved Save(const SectionCall& call) {
    const Json& body = call.body;
    std::string playerId = RequiredText(body, "playerid", kMaxIdBytes);
    std::string playerName = OptionalText(body, "playername", kMaxNameBytes).value_or("");
    auto points = OptionalInteger(body, "points");
    if (!points) throw MemberError("points", "can't be blank");
    std::string table = TableName(body);
    bool descending = Descending(body);
    bool duplicates = OptionalBool(body, "allowduplicates").value_or(false);
    std::string source = OptionalText(body, "source", kMaxNameBytes).value_or("");
    std::string fields = ReadFields(body);
    std::int64_t day = DayOf(call.now);

    Connection& c = call.connection;
    // Consistent with the other saves of this player on this board: it reads and writes only
    // their rows (and the board's best entries of this player).
    Transaction tx(c, "score\n" + call.appId + "\n" + table + "\n" + playerId);
    Saved saved;
    if (!duplicates) {
        std::optional<std::pair<std::int64_t, std::int64_t>> best;  // id, points
        {
            auto q = c.Prepare(descending
                                   ? "SELECT id, points FROM scores WHERE app_id = ?1 AND table_name = ?2 AND"
                                     " player_id = ?3 AND day = ?4 ORDER BY points DESC, id LIMIT 1"
                                   : "SELECT id, points FROM scores WHERE app_id = ?1 AND table_name = ?2 AND"
                                     " player_id = ?3 AND day = ?4 ORDER BY points ASC, id LIMIT 1");
            q->Bind(1, call.appId).Bind(2, table).Bind(3, playerId).Bind(4, day);
            if (q->Step()) best = std::make_pair(q->Int(0), q->Int(1));
        }
        if (best) {
            bool better = descending ? *points > best->second : *points < best->second;
            if (better) {
                auto q = c.Prepare(
                    "UPDATE scores SET points = ?2, player_name = ?3, source = ?4, fields = ?5, created_at = ?6,"
                    " updated_at = ?6 WHERE id = ?1");
                q->Bind(1, best->first).Bind(2, *points).Bind(3, playerName).Bind(4, source).Bind(5, fields);
                q->Bind(6, call.now).Run();
                RefreshBest(c, call.appId, table, playerId);
            }
            tx.Commit();
            return Saved{best->first, better};
        }
    }
    {
        auto q = c.Prepare(
            "INSERT INTO scores (app_id, table_name, player_id, player_name, points, source, fields, day,"
            " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9) RETURNING id");
        q->Bind(1, call.appId).Bind(2, table).Bind(3, playerId).Bind(4, playerName).Bind(5, *points);
        q->Bind(6, source).Bind(7, fields).Bind(8, day).Bind(9, call.now);
        if (!q->Step()) throw DbError("score insert returned no id");
        saved = Saved{q->Int(0), true};
    }
    RefreshBest(c, call.appId, table, playerId);
    tx.Commit();
    return saved;
}

}  // namespace

OrderedJson LeaderboardsSave(const SectionCall& call) {
    Saved saved = Save(call);
    OrderedJson reply;
    reply["submitted"] = saved.stored;
    return reply;
}

OrderedJson LeaderboardsList(const SectionCall& call) {
    BoardQuery board = ReadBoardQuery(call.body, call.now);
    board.playerId = OptionalText(call.body, "playerid", kMaxIdBytes).value_or("");
    board.excludePlayer = OptionalBool(call.body, "excludeplayerid").value_or(false);
    return ListPage(call, board, ReadPaging(call.body));
}

OrderedJson LeaderboardsSaveAndList(const SectionCall& call) {
    Saved saved = Save(call);
    // The page of the board that holds the saved entry, or with allowduplicates false the
    // player's best one (which may be an earlier entry).
    BoardQuery board = ReadBoardQuery(call.body, call.now);
    Paging paging = ReadPaging(call.body);
    std::string playerId = OptionalText(call.body, "playerid", kMaxIdBytes).value_or("");
    std::int64_t rank = 0;
    {
        BoardQuery mine = board;
        mine.playerId = playerId;
        auto q = call.connection.Prepare(BoardText(call.connection.Kind(), board.descending, false));
        BindBoard(*q, call.appId, mine);
        q->Bind(10, std::int64_t{1000}).Bind(11, std::int64_t{0});
        while (q->Step()) {
            if (!board.duplicates || q->Int(0) == saved.rowId) {
                rank = q->Int(8);
                break;
            }
        }
    }
    if (rank > 0) paging.page = (rank - 1) / paging.perPage + 1;
    OrderedJson reply = ListPage(call, board, paging);
    reply["page"] = paging.page;
    reply["submitted"] = saved.stored;
    return reply;
}

OrderedJson LeaderboardsTables(const SectionCall& call) {
    OrderedJson tables = OrderedJson::array();
    auto q = call.connection.Prepare(
        "SELECT table_name FROM scores WHERE app_id = ?1 GROUP BY table_name ORDER BY MIN(id)");
    q->Bind(1, call.appId);
    while (q->Step()) tables.push_back(q->Text(0));
    OrderedJson reply;
    reply["tables"] = std::move(tables);
    return reply;
}

}  // namespace standin
