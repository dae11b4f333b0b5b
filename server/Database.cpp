#include "Database.h"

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

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt,
                           nullptr) != SQLITE_OK) {
        Fail(db, "cannot prepare statement");
    }
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement& Statement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) Fail(m_db, "bind");
    return *this;
}

Statement& Statement::Bind(int index, std::string_view value) {
    if (sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        Fail(m_db, "bind");
    }
    return *this;
}

Statement& Statement::BindBlob(int index, const std::vector<std::uint8_t>& value) {
    if (sqlite3_bind_blob64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
        Fail(m_db, "bind");
    }
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) Fail(m_db, "bind");
    return *this;
}

Statement& Statement::Bind(int index, const std::optional<std::string>& value) {
    return value ? Bind(index, std::string_view(*value)) : BindNull(index);
}

bool Statement::Step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(m_db, "statement failed");
}

void Statement::Run() {
    while (Step()) {
    }
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
double Statement::Real(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string Statement::Text(int column) const {
    const auto* text = sqlite3_column_text(m_stmt, column);
    int size = sqlite3_column_bytes(m_stmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

std::vector<std::uint8_t> Statement::Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
    int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

void Statement::Reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Connection::Connection(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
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

Connection::~Connection() {
    m_statements.clear();
    sqlite3_close(m_db);
}

Query::~Query() {
    if (m_statement) m_statement->Reset();
}

Query Connection::Prepare(const char* sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        it = m_statements.emplace(sql, std::make_unique<Statement>(m_db, sql)).first;
    } else {
        it->second->Reset();
    }
    return Query(*it->second);
}

void Connection::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw DbError(message);
    }
}

std::int64_t Connection::LastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
int Connection::Changes() const { return sqlite3_changes(m_db); }

Transaction::Transaction(Connection& connection) : m_connection(connection) { m_connection.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (!m_done) {
        try {
            m_connection.Exec("ROLLBACK");
        } catch (...) {
            // Nothing to do: SQLite has already rolled back when ROLLBACK itself fails.
        }
    }
}

void Transaction::Commit() {
    m_connection.Exec("COMMIT");
    m_done = true;
}

Database::Database(std::string path) : m_path(std::move(path)) {
    // SQLite's memory statistics take one process-wide mutex on every allocation; queries of
    // several threads (window functions allocate a lot) would then queue behind each other.
    // This must come before SQLite initialises; later it is refused harmlessly.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
    auto first = std::make_unique<Connection>(m_path);
    try {
        first->Exec("PRAGMA journal_mode = WAL");
        Migrate(*first);
    } catch (const DbError& e) {
        throw DbError("database '" + m_path + "': " + e.what());
    }
    m_idle.push_back(std::move(first));
}

Database::~Database() = default;

void Database::Migrate(Connection& connection) {
    int current = 0;
    {
        auto version = connection.Prepare("PRAGMA user_version");
        if (version->Step()) current = static_cast<int>(version->Int(0));
    }
    if (current > kSchemaVersion) {
        throw DbError("written by a newer kovra-standin (schema " + std::to_string(current) + ", this build knows " +
                      std::to_string(kSchemaVersion) + ")");
    }
    if (current == kSchemaVersion) return;
    Transaction tx(connection);
    connection.Exec(kSchemaV1);
    connection.Exec("PRAGMA user_version = 1");
    tx.Commit();
}

Database::Lease::~Lease() {
    if (!m_connection) return;
    std::lock_guard lock(m_owner->m_mutex);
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
    return Lease(*this, std::make_unique<Connection>(m_path));
}

}  // namespace standin
