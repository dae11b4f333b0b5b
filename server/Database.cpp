#include "Database.h"

#include "Postgres.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>
#include <unordered_map>

namespace standin {
namespace {

// Version 1 of the schema. Times are Unix seconds (UTC); `day` is the UTC day number (seconds / 86400).
constexpr const char* kSchemaV1 = R"SQL(
CREATE TABLE IF NOT EXISTS apps (
    app_id      TEXT PRIMARY KEY,
    name        TEXT NOT NULL,
    from_catalog INTEGER NOT NULL DEFAULT 0,
    created_at  INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS users (
    id                  INTEGER PRIMARY KEY,
    email               TEXT NOT NULL UNIQUE COLLATE NOCASE,
    nickname            TEXT NOT NULL UNIQUE COLLATE NOCASE,
    pid                 TEXT NOT NULL UNIQUE,
    password_hash       BLOB NOT NULL,
    password_salt       BLOB NOT NULL,
    password_iterations INTEGER NOT NULL,
    created_at          INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS portal_sessions (
    token_digest  TEXT PRIMARY KEY,
    cookie_digest TEXT NOT NULL UNIQUE,
    user_id       INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    app_id        TEXT NOT NULL REFERENCES apps(app_id),
    created_at    INTEGER NOT NULL,
    expires_at    INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS user_data (
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    app_id     TEXT NOT NULL,
    key        TEXT NOT NULL,
    value      TEXT NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, app_id, key)
);
CREATE TABLE IF NOT EXISTS app_sessions (
    id           INTEGER PRIMARY KEY,
    app_id       TEXT NOT NULL REFERENCES apps(app_id),
    token        TEXT NOT NULL UNIQUE,
    created_at   INTEGER NOT NULL,
    last_used_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS scores (
    id          INTEGER PRIMARY KEY,
    app_id      TEXT NOT NULL,
    table_name  TEXT NOT NULL,
    player_id   TEXT NOT NULL,
    player_name TEXT NOT NULL,
    points      INTEGER NOT NULL,
    source      TEXT NOT NULL DEFAULT '',
    fields      TEXT NOT NULL DEFAULT '{}',
    day         INTEGER NOT NULL,
    created_at  INTEGER NOT NULL,
    updated_at  INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS scores_board ON scores (app_id, table_name, day);
CREATE INDEX IF NOT EXISTS scores_player ON scores (app_id, table_name, player_id, day);
CREATE TABLE IF NOT EXISTS achievements (
    id              INTEGER PRIMARY KEY,
    app_id          TEXT NOT NULL REFERENCES apps(app_id),
    name            TEXT NOT NULL,
    achievement_key TEXT NOT NULL,
    description     TEXT NOT NULL DEFAULT '',
    difficulty      TEXT NOT NULL DEFAULT '',
    icon            TEXT NOT NULL DEFAULT '',
    points          INTEGER NOT NULL DEFAULT 0,
    fields          TEXT NOT NULL DEFAULT '{}',
    position        INTEGER NOT NULL DEFAULT 0,
    retired         INTEGER NOT NULL DEFAULT 0,
    UNIQUE (app_id, name)
);
CREATE TABLE IF NOT EXISTS achievement_awards (
    id             INTEGER PRIMARY KEY,
    achievement_id INTEGER NOT NULL REFERENCES achievements(id) ON DELETE CASCADE,
    player_id      TEXT NOT NULL,
    player_name    TEXT NOT NULL,
    source         TEXT NOT NULL DEFAULT '',
    fields         TEXT NOT NULL DEFAULT '{}',
    day            INTEGER NOT NULL,
    created_at     INTEGER NOT NULL,
    updated_at     INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS awards_player ON achievement_awards (achievement_id, player_id);
CREATE INDEX IF NOT EXISTS awards_by_player ON achievement_awards (player_id);
CREATE TABLE IF NOT EXISTS player_levels (
    level_id    TEXT PRIMARY KEY,
    app_id      TEXT NOT NULL,
    player_id   TEXT NOT NULL,
    player_name TEXT NOT NULL,
    name        TEXT NOT NULL,
    data        TEXT NOT NULL,
    source      TEXT NOT NULL DEFAULT '',
    fields      TEXT NOT NULL DEFAULT '{}',
    votes       INTEGER NOT NULL DEFAULT 0,
    score       INTEGER NOT NULL DEFAULT 0,
    created_at  INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS player_levels_app ON player_levels (app_id, created_at);
CREATE TABLE IF NOT EXISTS level_ratings (
    level_id TEXT NOT NULL REFERENCES player_levels(level_id) ON DELETE CASCADE,
    rater    TEXT NOT NULL,
    rating   INTEGER NOT NULL,
    PRIMARY KEY (level_id, rater)
);
CREATE TABLE IF NOT EXISTS game_vars (
    app_id TEXT NOT NULL,
    name   TEXT NOT NULL,
    value  TEXT NOT NULL,
    PRIMARY KEY (app_id, name)
);
CREATE TABLE IF NOT EXISTS newsletter (
    app_id     TEXT NOT NULL,
    email      TEXT NOT NULL COLLATE NOCASE,
    firstname  TEXT NOT NULL DEFAULT '',
    lastname   TEXT NOT NULL DEFAULT '',
    fields     TEXT NOT NULL DEFAULT '{}',
    created_at INTEGER NOT NULL,
    PRIMARY KEY (app_id, email)
);
CREATE TABLE IF NOT EXISTS tracker_devices (
    uuid       TEXT PRIMARY KEY,
    app_id     TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tracker_events (
    id         INTEGER PRIMARY KEY,
    app_id     TEXT NOT NULL,
    event      TEXT NOT NULL,
    uuid       TEXT NOT NULL DEFAULT '',
    domain     TEXT NOT NULL DEFAULT '',
    user_agent TEXT NOT NULL DEFAULT '',
    sdk        TEXT NOT NULL DEFAULT '',
    name       TEXT NOT NULL DEFAULT '',
    value      TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS geoip_ranges (
    first_ip INTEGER NOT NULL,
    last_ip  INTEGER NOT NULL,
    code     TEXT NOT NULL,
    name     TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS geoip_first ON geoip_ranges (first_ip);
)SQL";


[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw DbError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

class SqliteStatement : public Statement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql) : m_db(db) {
        if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt,
                               nullptr) != SQLITE_OK) {
            Fail(db, "cannot prepare statement");
        }
    }
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    Statement& Bind(int index, std::int64_t value) override {
        if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) Fail(m_db, "bind");
        return *this;
    }
    Statement& Bind(int index, std::string_view value) override {
        if (sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
            SQLITE_OK) {
            Fail(m_db, "bind");
        }
        return *this;
    }
    using Statement::Bind;
    Statement& BindBlob(int index, const std::vector<std::uint8_t>& value) override {
        if (sqlite3_bind_blob64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
            Fail(m_db, "bind");
        }
        return *this;
    }
    Statement& BindNull(int index) override {
        if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) Fail(m_db, "bind");
        return *this;
    }

    bool Step() override {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(m_db, "statement failed");
    }

    std::int64_t Int(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    double Real(int column) const override { return sqlite3_column_double(m_stmt, column); }
    std::string Text(int column) const override {
        const auto* text = sqlite3_column_text(m_stmt, column);
        int size = sqlite3_column_bytes(m_stmt, column);
        return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                    : std::string();
    }
    std::vector<std::uint8_t> Blob(int column) const override {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
        int size = sqlite3_column_bytes(m_stmt, column);
        return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
    }
    bool IsNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

    void Reset() override {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class SqliteConnection : public Connection {
public:
    // `writers` is shared by the connections of one process: writers queue on it instead of on
    // SQLite's busy handler, which sleeps in steps of up to 100 ms and made saves under load wait
    // a third of a second.
    SqliteConnection(const std::string& path, std::shared_ptr<std::mutex> writers) : m_writers(std::move(writers)) {
        int rc = sqlite3_open_v2(path.c_str(), &m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError("cannot open database '" + path + "': " + message);
        }
        sqlite3_busy_timeout(m_db, 10000);
        sqlite3_extended_result_codes(m_db, 1);
        try {
            Exec("PRAGMA foreign_keys = ON");
            Exec("PRAGMA synchronous = NORMAL");
            Exec("PRAGMA temp_store = MEMORY");
        } catch (const DbError& e) {
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError("database '" + path + "': " + e.what());
        }
    }
    ~SqliteConnection() override {
        m_statements.clear();
        sqlite3_close(m_db);
    }

    Query Prepare(const char* sql) override {
        auto it = m_statements.find(sql);
        if (it == m_statements.end()) {
            it = m_statements.emplace(sql, std::make_unique<SqliteStatement>(m_db, sql)).first;
        } else {
            it->second->Reset();
        }
        return Query(*it->second);
    }

    void Exec(const char* sql) override {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : sqlite3_errmsg(m_db);
            sqlite3_free(error);
            throw DbError(message);
        }
    }

    Dialect Kind() const override { return Dialect::Sqlite; }
    void Begin() override {
        std::unique_lock lock(*m_writers);
        Exec("BEGIN IMMEDIATE");
        m_writing = std::move(lock);
    }
    void BeginFor(std::string_view) override { Begin(); }  // writers are one at a time anyway
    void Commit() override {
        auto release = std::move(m_writing);
        Exec("COMMIT");
    }
    void Rollback() override {
        auto release = std::move(m_writing);
        Exec("ROLLBACK");
    }

private:
    std::shared_ptr<std::mutex> m_writers;
    std::unique_lock<std::mutex> m_writing;  // held from Begin to Commit or Rollback
    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, std::unique_ptr<SqliteStatement>> m_statements;
};

constexpr const char* kBoardBest = R"SQL(
CREATE TABLE board_best (
    app_id      TEXT NOT NULL,
    table_name  TEXT NOT NULL,
    highest     INTEGER NOT NULL,
    player_id   TEXT NOT NULL,
    score_id    INTEGER NOT NULL,
    rank_points INTEGER NOT NULL,
    created_at  INTEGER NOT NULL,
    PRIMARY KEY (app_id, table_name, highest, player_id)
);
CREATE INDEX board_best_order ON board_best (app_id, table_name, highest, rank_points, created_at, score_id);
INSERT INTO board_best (app_id, table_name, highest, player_id, score_id, rank_points, created_at)
 SELECT app_id, table_name, highest, player_id, id, rank_points, created_at FROM (
  SELECT s.app_id, s.table_name, d.highest, s.player_id, s.id, s.created_at,
   CASE WHEN d.highest <> 0 THEN -s.points ELSE s.points END AS rank_points,
   ROW_NUMBER() OVER (PARTITION BY s.app_id, s.table_name, d.highest, s.player_id
    ORDER BY CASE WHEN d.highest <> 0 THEN -s.points ELSE s.points END, s.created_at, s.id) AS nth
  FROM scores AS s CROSS JOIN (SELECT 0 AS highest UNION ALL SELECT 1) AS d) AS ranked
 WHERE nth = 1;
)SQL";

// A schema text of SQLite's types in PostgreSQL's.
std::string PostgresTypes(std::string sql) {
    auto replaceAll = [&sql](const std::string& from, const std::string& to) {
        for (std::size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at + to.size())) {
            sql.replace(at, from.size(), to);
        }
    };
    replaceAll("INTEGER PRIMARY KEY", "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    replaceAll(" INTEGER", " BIGINT");
    replaceAll("BLOB", "BYTEA");
    replaceAll("COLLATE NOCASE", "COLLATE nocase");
    return sql;
}

// PostgreSQL's version 1 is the same schema in its own types. `rowid` keeps the insertion order
// that SQLite's implicit rowid gives player levels.
std::string PostgresSchemaV1() {
    std::string sql = PostgresTypes(kSchemaV1);
    return "CREATE COLLATION IF NOT EXISTS nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false);" +
           sql + "ALTER TABLE player_levels ADD COLUMN rowid BIGINT GENERATED ALWAYS AS IDENTITY;";
}

struct Migration {
    int version;
    std::string sqlite;
    std::string postgres;
};

// Each step brings the schema from version - 1 to version; a step, once released, never changes.
const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> steps = {
        {1, kSchemaV1, PostgresSchemaV1()},
        // Score-service tokens: one per app and UTC day, shared by the game runs of that day.
        {2,
         "ALTER TABLE app_sessions ADD COLUMN day INTEGER;"
         " CREATE UNIQUE INDEX app_sessions_day ON app_sessions (app_id, day);",
         "ALTER TABLE app_sessions ADD COLUMN day BIGINT;"
         " CREATE UNIQUE INDEX app_sessions_day ON app_sessions (app_id, day);"},
        // Each player's best entry of all time on each board, in both directions, kept by every
        // save: the all-time page is then an index range instead of a sort of the whole board.
        // rank_points is the points, negated for highest-first, so that both orders ascend.
        {3, kBoardBest, PostgresTypes(kBoardBest)},
    };
    return steps;
}

int CurrentVersion(Connection& c) {
    const bool sqlite = c.Kind() == Dialect::Sqlite;
    if (!sqlite) {
        // Instances starting together wait here for the one that migrates; the transaction reads
        // committed rows, so after the wait it sees what that one wrote.
        c.Exec("SELECT pg_advisory_xact_lock(7290143)");
        c.Exec("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL, applied_at BIGINT NOT NULL)");
    }
    auto q = c.Prepare(sqlite ? "PRAGMA user_version" : "SELECT COALESCE(MAX(version), 0) FROM schema_version");
    return q->Step() ? static_cast<int>(q->Int(0)) : 0;
}

void ApplyMigrations(Connection& c) {
    const bool sqlite = c.Kind() == Dialect::Sqlite;
    const int latest = Migrations().back().version;
    const int current = CurrentVersion(c);
    if (current > latest) {
        throw DbError("written by a newer kovra-standin (schema " + std::to_string(current) + ", this build knows " +
                      std::to_string(latest) + ")");
    }
    for (const auto& step : Migrations()) {
        if (step.version <= current) continue;
        c.Exec((sqlite ? step.sqlite : step.postgres).c_str());
        if (sqlite) {
            c.Exec(("PRAGMA user_version = " + std::to_string(step.version)).c_str());
        } else {
            auto q = c.Prepare("INSERT INTO schema_version (version, applied_at) VALUES (?1, ?2)");
            q->Bind(1, step.version).Bind(2, static_cast<std::int64_t>(std::time(nullptr))).Run();
        }
    }
}

// All steps in one transaction: a failed step leaves the schema as it was.
void RunMigrations(Connection& c) {
    if (c.Kind() == Dialect::Sqlite) {
        c.Begin();
    } else {
        c.Exec("BEGIN");
    }
    try {
        ApplyMigrations(c);
        c.Commit();
    } catch (...) {
        try {
            c.Rollback();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

void PauseBeforeRetry(int attempt) {
    thread_local std::minstd_rand random(std::random_device{}());
    int ceiling = std::min(50, 2 * attempt);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + static_cast<int>(random() % ceiling)));
}

Query::~Query() {
    if (m_statement) m_statement->Reset();
}

Transaction::Transaction(Connection& connection) : m_connection(connection) { m_connection.Begin(); }

Transaction::Transaction(Connection& connection, std::string_view key) : m_connection(connection) {
    m_connection.BeginFor(key);
}

Transaction::~Transaction() {
    if (!m_done && !m_connection.Broken()) {
        try {
            m_connection.Rollback();
        } catch (...) {
            // Nothing to do: the database has already rolled back when ROLLBACK itself fails.
        }
    }
}

void Transaction::Commit() {
    m_connection.Commit();
    m_done = true;
}

bool IsPostgresAddress(std::string_view target) {
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

std::string RedactedAddress(const std::string& address) {
    // postgresql://user:password@host/db → postgresql://user:***@host/db
    std::size_t scheme = address.find("://");
    if (scheme == std::string::npos) return address;
    std::size_t at = address.find('@', scheme + 3);
    std::size_t slash = address.find('/', scheme + 3);
    if (at == std::string::npos || (slash != std::string::npos && slash < at)) return address;
    std::size_t colon = address.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return address;
    return address.substr(0, colon + 1) + "***" + address.substr(at);
}

std::string SqlInJsonList(Dialect dialect, const char* column, const char* listParam) {
    if (dialect == Dialect::Sqlite) return std::string(column) + " IN (SELECT value FROM json_each(" + listParam + "))";
    return std::string(column) + " IN (SELECT json_array_elements_text(CAST(" + listParam + " AS json)))";
}

std::string SqlFieldsMatch(Dialect dialect, const char* fieldsColumn, const char* filtersParam) {
    if (dialect == Dialect::Sqlite) {
        return std::string("NOT EXISTS (SELECT 1 FROM json_each(") + filtersParam +
               ") AS f WHERE f.value IS NOT (SELECT e.value FROM json_each(" + fieldsColumn +
               ") AS e WHERE e.key = f.key))";
    }
    return std::string("CAST(") + fieldsColumn + " AS jsonb) @> CAST(" + filtersParam + " AS jsonb)";
}

Database::Database(std::string target)
    : m_target(std::move(target)),
      m_name(RedactedAddress(m_target)),
      m_dialect(IsPostgresAddress(m_target) ? Dialect::Postgres : Dialect::Sqlite) {
    // SQLite's memory statistics take one process-wide mutex on every allocation; queries of
    // several threads (window functions allocate a lot) would then queue behind each other.
    // This must come before SQLite initialises; later it is refused harmlessly.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
    auto first = Open();
    try {
        if (m_dialect == Dialect::Sqlite) first->Exec("PRAGMA journal_mode = WAL");
        RunMigrations(*first);
    } catch (const DbError& e) {
        throw DbError("database '" + m_name + "': " + e.what());
    }
    m_idle.push_back(std::move(first));
}

Database::~Database() = default;

int Database::SchemaVersion() { return Migrations().back().version; }

std::unique_ptr<Connection> Database::Open() {
    if (m_dialect == Dialect::Postgres) return OpenPostgres(m_target, m_name);
    return std::make_unique<SqliteConnection>(m_target, m_writers);
}

Database::Lease::~Lease() {
    if (!m_connection) return;
    std::lock_guard lock(m_owner->m_mutex);
    if (m_connection->Broken()) {
        // The server went away: the idle connections are most likely dead too, and a request
        // should not have to find that out after the server is back.
        m_owner->m_idle.clear();
        return;
    }
    m_owner->m_idle.push_back(std::move(m_connection));
}

Database::Lease Database::Acquire() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    return Lease(*this, Open());
}

}  // namespace standin
