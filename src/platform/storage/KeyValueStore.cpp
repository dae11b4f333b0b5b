#include "platform/storage/KeyValueStore.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <system_error>
#include <utility>

#include "platform/storage/Sqlite.h"

namespace storage {

namespace {

namespace fs = std::filesystem;

// Marks the file as ours ("RAVK"), so that a database of another program given by mistake is
// recognised as such instead of being written into.
constexpr std::int64_t kApplicationId = 0x5241564B;
// Bumped whenever the layout below changes; a file from a newer build is not read by an older one.
constexpr std::int64_t kSchemaVersion = 1;

// One row per key. Floats are kept as their IEEE-754 bit pattern (an unsigned 32-bit integer), since
// SQLite turns NaN into NULL and is free to store integral REALs as integers; the bits come back exact.
// The CHECK keeps every row decodable whatever program writes to the file.
constexpr std::string_view kCreateSchema = R"sql(
CREATE TABLE prefs (
  key   TEXT PRIMARY KEY NOT NULL,
  type  TEXT NOT NULL,
  value ANY NOT NULL,
  CHECK (
    (type = 'int'   AND typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647) OR
    (type = 'float' AND typeof(value) = 'integer' AND value BETWEEN 0 AND 4294967295) OR
    (type = 'text'  AND typeof(value) = 'text'))
) STRICT, WITHOUT ROWID;
)sql";

constexpr int kBusyTimeoutMs = 1000;

// What is wrong with a file that opens but is not a usable store of ours.
struct Damaged {
    std::string reason;
};

// How an existing file looked when inspected.
enum class FileState { Empty, Ours };

bool IsDamageCode(const sqlite::Error& error) {
    return error.PrimaryCode() == SQLITE_NOTADB || error.PrimaryCode() == SQLITE_CORRUPT;
}

// SQLite's message without our "what we were doing" prefix, for the short reason in the open problem.
std::string ShortReason(const sqlite::Error& error) {
    const std::string text = error.what();
    const auto colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

// BEGIN IMMEDIATE ... COMMIT, rolled back if the scope is left without Commit().
class Transaction {
public:
    explicit Transaction(sqlite::Connection& connection) : m_connection(connection) {
        m_connection.Execute("BEGIN IMMEDIATE");
    }
    ~Transaction() {
        if (!m_done) {
            // Rolling back after a failure; its own failure changes nothing (SQLite rolls back anyway
            // when the connection closes) and must not mask the error being thrown.
            sqlite3_exec(m_connection.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
        m_connection.Execute("COMMIT");
        m_done = true;
    }

private:
    sqlite::Connection& m_connection;
    bool m_done = false;
};

// Reads the file's identity, health and layout. Throws Damaged when it is not a store of ours, and
// sqlite::Error for anything else (busy, I/O, permissions), which the caller reports as fatal.
FileState Inspect(sqlite::Connection& connection) {
    try {
        const std::int64_t applicationId = connection.QueryInt("PRAGMA application_id");
        const std::int64_t objects = connection.QueryInt("SELECT count(*) FROM sqlite_schema");
        if (applicationId == 0 && objects == 0) {
            return FileState::Empty;
        }
        if (applicationId != kApplicationId) {
            char id[16];
            std::snprintf(id, sizeof id, "0x%08llX", static_cast<unsigned long long>(applicationId & 0xffffffff));
            throw Damaged{"it is an SQLite database of another program (application id " + std::string(id) + ", " +
                          std::to_string(objects) + " schema objects)"};
        }

        {
            // The first few findings are enough to say what is wrong; the report stays one log line.
            sqlite::Statement check(connection, "PRAGMA quick_check(3)");
            sqlite::Statement::ResetGuard guard(check);
            std::string problems;
            while (check.Step()) {
                std::string line = check.ColumnText(0);
                if (line == "ok") {
                    break;
                }
                for (char& c : line) {
                    if (c == '\n' || c == '\r') {
                        c = ' ';
                    }
                }
                problems += (problems.empty() ? "" : "; ") + line;
            }
            if (!problems.empty()) {
                throw Damaged{"quick check failed: " + problems};
            }
        }

        const std::int64_t version = connection.QueryInt("PRAGMA user_version");
        if (version > kSchemaVersion) {
            throw Damaged{"it was written by a newer version of the game (schema version " + std::to_string(version) +
                          ")"};
        }
        if (version < 1) {
            throw Damaged{"it has no schema version"};
        }

        // The exact columns we read and write: a file with anything else is not ours to guess about.
        struct Column {
            std::string_view name, type;
            std::int64_t primaryKey;
        };
        constexpr std::array<Column, 3> expected{{{"key", "TEXT", 1}, {"type", "TEXT", 0}, {"value", "ANY", 0}}};
        sqlite::Statement columns(connection, "SELECT name, type, pk FROM pragma_table_info('prefs') ORDER BY cid");
        sqlite::Statement::ResetGuard guard(columns);
        std::size_t count = 0;
        while (columns.Step()) {
            if (count >= expected.size() || columns.ColumnText(0) != expected[count].name ||
                columns.ColumnText(1) != expected[count].type || columns.ColumnInt(2) != expected[count].primaryKey) {
                throw Damaged{"its prefs table has an unexpected layout"};
            }
            ++count;
        }
        if (count == 0) {
            throw Damaged{"it has no prefs table"};
        }
        if (count != expected.size()) {
            throw Damaged{"its prefs table has an unexpected layout"};
        }
        return FileState::Ours;
    } catch (const sqlite::Error& error) {
        if (IsDamageCode(error)) {
            throw Damaged{ShortReason(error)};
        }
        throw;
    }
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
    fs::path result = file;
    result += std::string(suffix);
    return result;
}

// Looks at the raw file before SQLite does: given a file that is not a database, SQLite may delete a
// log lying beside it (it treats a file shorter than one page as new), and that log is player data
// until proven otherwise. Throws Damaged; a file that cannot be read is left for SQLite to report.
void CheckFileHeader(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        return;
    }
    const fs::path log = WithSuffix(file, "-wal");
    if (size == 0) {
        const std::uintmax_t logSize = fs::file_size(log, error);
        if (!error && logSize > 0) {
            throw Damaged{"the database file is empty but has a write-ahead log"};
        }
        return;  // a new, empty database
    }
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        return;
    }
    char magic[16] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, in);
    std::fclose(in);
    if (got != sizeof magic || std::memcmp(magic, "SQLite format 3", sizeof magic) != 0) {
        throw Damaged{"file is not a database"};
    }
    if (size < 512) {  // the smallest page size: no real database is shorter
        throw Damaged{"file is too short to be a database (" + std::to_string(size) + " bytes)"};
    }
}

void CreateSchema(sqlite::Connection& connection) {
    connection.Execute(kCreateSchema);
    connection.Execute("PRAGMA application_id = " + std::to_string(kApplicationId));
    connection.Execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

// The UTC time as 20250314T101500Z, for the name of a moved-aside file.
std::string TimestampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32] = "unknown-time";
    if (gmtime_r(&now, &utc) != nullptr) {
        std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    }
    return text;
}

// True for anything at that name, a dangling link included (a rename onto it would replace it).
bool Exists(const fs::path& file) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(file, ignored));
}

// Renames a damaged database and its journals next to it, so that nothing the player had is thrown
// away and a fresh store can take the name. Returns the new name of the database file.
fs::path MoveAside(const fs::path& file, const std::string& reason) {
    const std::string stamp = TimestampNow();
    fs::path target = WithSuffix(file, ".corrupt-" + stamp);
    for (int n = 2; Exists(target) || Exists(WithSuffix(target, "-wal")); ++n) {
        if (n > 1000) {
            throw StoreError("prefs store " + file.string() + " is damaged (" + reason +
                             ") and no free name was found to move it aside");
        }
        target = WithSuffix(file, ".corrupt-" + stamp + "-" + std::to_string(n));
    }

    std::error_code error;
    fs::rename(file, target, error);
    if (error) {
        throw StoreError("prefs store " + file.string() + " is damaged (" + reason + ") and cannot be moved aside to " +
                         target.string() + ": " + error.message());
    }
    // The journals belong to the old file. Left behind, SQLite would replay the old log into the new
    // database, so they go with it (the log is part of the player's data); the shared-memory index is
    // rebuilt from the log and can simply go.
    for (std::string_view journal : {"-wal", "-journal"}) {
        const fs::path from = WithSuffix(file, journal);
        if (Exists(from)) {
            fs::rename(from, WithSuffix(target, journal), error);
            if (error) {
                throw StoreError("prefs store " + file.string() + " is damaged (" + reason + "); moved it to " +
                                 target.string() + " but cannot move " + from.string() + ": " + error.message());
            }
        }
    }
    const fs::path index = WithSuffix(file, "-shm");
    if (Exists(index)) {
        fs::remove(index, error);
        if (error) {
            throw StoreError("prefs store " + file.string() + " is damaged (" + reason + "); moved it to " +
                             target.string() + " but cannot remove " + index.string() + ": " + error.message());
        }
    }
    return target;
}

}  // namespace

std::string_view TypeName(ValueType type) {
    switch (type) {
        case ValueType::Int: return "int";
        case ValueType::Float: return "float";
        case ValueType::Text: return "text";
    }
    return "?";
}

std::optional<ValueType> ParseTypeName(std::string_view name) {
    if (name == "int") return ValueType::Int;
    if (name == "float") return ValueType::Float;
    if (name == "text") return ValueType::Text;
    return std::nullopt;
}

fs::path DefaultPrefsPath() {
    const fs::path tail = fs::path("ravik") / "prefs.sqlite";
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
        const fs::path base(data);
        if (base.is_absolute()) {
            return base / tail;
        }
    }
    fs::path home;
    if (const char* value = std::getenv("HOME"); value != nullptr && *value != '\0') {
        home = value;
    } else {
        std::array<char, 4096> buffer{};
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && *found->pw_dir != '\0') {
            home = found->pw_dir;
        }
    }
    if (home.empty()) {
        throw StoreError("cannot find the prefs store: neither XDG_DATA_HOME nor HOME is set");
    }
    return home / ".local" / "share" / tail;
}

// The prepared statements, made once per connection.
struct Statements {
    explicit Statements(sqlite::Connection& c)
        : getInt(c, "SELECT value FROM prefs WHERE key = ?1 AND type = 'int'"),
          getFloat(c, "SELECT value FROM prefs WHERE key = ?1 AND type = 'float'"),
          getText(c, "SELECT value FROM prefs WHERE key = ?1 AND type = 'text'"),
          getAny(c, "SELECT type, value FROM prefs WHERE key = ?1"),
          has(c, "SELECT 1 FROM prefs WHERE key = ?1"),
          upsert(c,
                 "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value"),
          remove(c, "DELETE FROM prefs WHERE key = ?1"),
          removeAll(c, "DELETE FROM prefs"),
          all(c, "SELECT key, type, value FROM prefs ORDER BY key") {}

    sqlite::Statement getInt, getFloat, getText, getAny, has, upsert, remove, removeAll, all;
};

struct KeyValueStore::Impl {
    fs::path path;  // empty: in memory
    std::string openProblem;
    fs::path movedAside;
    std::string lastError;
    std::function<void(std::string_view)> errorHandler;
    // Declared before the statements so that it is destroyed after them.
    std::unique_ptr<sqlite::Connection> connection;
    std::unique_ptr<Statements> statements;
    // A store in memory has no reader or writer but this object, so it also keeps what it has read
    // and written: the game reads some keys every frame (the fuel gauge), and a statement per read
    // is the most it costs. A file store asks the file every time: another process may write to it.
    bool remembers = false;
    std::map<std::string, std::optional<Value>, std::less<>> known;  // nullopt: known to be absent

    std::string Name() const { return path.empty() ? std::string("in-memory prefs store") : "prefs store " + path.string(); }

    void Report(const std::string& what, const sqlite::Error& error) {
        lastError = Name() + ": " + what + ": " + ShortReason(error);
        if (errorHandler) {
            errorHandler(lastError);
        }
    }

    // Opens the file at `path`. Throws Damaged for a file that is not a usable store of ours and
    // StoreError for a file that cannot be opened at all.
    void OpenFile(bool create) {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE;
        if (create) {
            flags |= SQLITE_OPEN_CREATE;
        }
        CheckFileHeader(path);
        try {
            connection = std::make_unique<sqlite::Connection>(path.string(), flags);
            connection->Check(sqlite3_busy_timeout(connection->Handle(), kBusyTimeoutMs), "set busy timeout");
            // SQLite quietly opens a write-protected file read-only; every later write would then fail.
            if (sqlite3_db_readonly(connection->Handle(), "main") == 1) {
                throw StoreError("cannot open prefs store " + path.string() + ": the file is read-only");
            }
            // Inspect before changing anything, so a foreign or damaged file stays untouched.
            FileState state = Inspect(*connection);
            const std::string mode = connection->QueryText("PRAGMA journal_mode = WAL");
            if (mode != "wal") {
                throw StoreError("cannot open prefs store " + path.string() + ": cannot switch it to WAL mode (" +
                                 mode + ")");
            }
            // In WAL mode NORMAL keeps every commit safe from a crash of the process; only the sync to
            // the disk is left to checkpoints (and Save).
            connection->Execute("PRAGMA synchronous = NORMAL");
            if (state == FileState::Empty) {
                Transaction transaction(*connection);
                // Another process may have set the file up between our look and our lock.
                state = Inspect(*connection);
                if (state == FileState::Empty) {
                    CreateSchema(*connection);
                }
                transaction.Commit();
            }
            statements = std::make_unique<Statements>(*connection);
        } catch (const sqlite::Error& error) {
            statements.reset();
            connection.reset();
            if (IsDamageCode(error)) {
                throw Damaged{ShortReason(error)};
            }
            throw StoreError("cannot open prefs store " + path.string() + ": " + ShortReason(error));
        } catch (...) {
            statements.reset();
            connection.reset();
            throw;
        }
    }

    void OpenMemory() {
        try {
            connection = std::make_unique<sqlite::Connection>(
                ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_EXRESCODE);
            CreateSchema(*connection);
            statements = std::make_unique<Statements>(*connection);
            remembers = true;
        } catch (const sqlite::Error& error) {
            statements.reset();
            connection.reset();
            throw StoreError(std::string("cannot create an in-memory prefs store: ") + error.what());
        }
    }

    // Runs a write statement that was bound by `bind` as its own transaction (autocommit).
    template <typename Bind>
    bool Write(sqlite::Statement& statement, const std::string& what, Bind&& bind) {
        try {
            sqlite::Statement::ResetGuard guard(statement);
            bind(statement);
            statement.Step();
            return true;
        } catch (const sqlite::Error& error) {
            Report(what, error);
            return false;
        }
    }

    // The key's value (nullopt: absent) from what an in-memory store knows, read once from the
    // database when it is not known yet. Null for a file store, which reads with its own statements.
    // A failed read is reported and answers absent, as every read does.
    const std::optional<Value>* Recall(std::string_view key) {
        if (!remembers) return nullptr;
        if (auto it = known.find(key); it != known.end()) return &it->second;
        static const std::optional<Value> kUnread;
        auto& statement = statements->getAny;
        std::optional<Value> value;
        try {
            sqlite::Statement::ResetGuard guard(statement);
            statement.BindText(1, key);
            if (statement.Step()) value = Decode(statement.ColumnText(0), statement, 1);
        } catch (const sqlite::Error& error) {
            Report("cannot read \"" + std::string(key) + "\"", error);
            return &kUnread;
        }
        return &known.insert_or_assign(std::string(key), std::move(value)).first->second;
    }

    // After a write of `key`: what it holds now when the write went through, else nothing known.
    void Wrote(std::string_view key, bool ok, std::optional<Value> value) {
        if (!remembers) return;
        if (ok)
            known.insert_or_assign(std::string(key), std::move(value));
        else if (auto it = known.find(key); it != known.end())
            known.erase(it);
    }

    std::optional<Value> Decode(const std::string& type, const sqlite::Statement& row, int column) const {
        const int storage = row.ColumnType(column);
        if (type == "int" && storage == SQLITE_INTEGER) {
            const std::int64_t value = row.ColumnInt(column);
            if (value >= INT32_MIN && value <= INT32_MAX) {
                return Value(static_cast<std::int32_t>(value));
            }
        } else if (type == "float" && storage == SQLITE_INTEGER) {
            const std::int64_t bits = row.ColumnInt(column);
            if (bits >= 0 && bits <= UINT32_MAX) {
                return Value(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
            }
        } else if (type == "text" && storage == SQLITE_TEXT) {
            return Value(row.ColumnText(column));
        }
        return std::nullopt;
    }
};

KeyValueStore::KeyValueStore() : m_impl(std::make_unique<Impl>()) {}

KeyValueStore KeyValueStore::InMemory() {
    KeyValueStore store;
    store.m_impl->OpenMemory();
    return store;
}

KeyValueStore KeyValueStore::ReadOnlyCopy(const fs::path& file) {
    KeyValueStore source;
    Impl& impl = *source.m_impl;
    std::error_code error;
    impl.path = fs::absolute(file, error);
    if (error || !fs::is_regular_file(impl.path, error)) throw StoreError("no prefs store at " + file.string());
    // "immutable": no locks, no -shm or -wal files, which a read-only folder could not hold.
    std::string uri = "file:";
    for (char c : impl.path.string()) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    uri += "?mode=ro&immutable=1";
    try {
        CheckFileHeader(impl.path);
        impl.connection = std::make_unique<sqlite::Connection>(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE);
        if (Inspect(*impl.connection) != FileState::Ours) throw StoreError("prefs store " + impl.path.string() + " is empty");
        impl.statements = std::make_unique<Statements>(*impl.connection);
    } catch (const sqlite::Error& e) {
        throw StoreError("cannot read prefs store " + impl.path.string() + ": " + ShortReason(e));
    } catch (const Damaged& damaged) {
        throw StoreError("prefs store " + impl.path.string() + " is damaged (" + damaged.reason + ")");
    }
    KeyValueStore copy = InMemory();
    for (const Entry& entry : source.Entries()) copy.Set(entry.key, entry.value);
    return copy;
}

KeyValueStore::KeyValueStore(const fs::path& file, Options options) : KeyValueStore() {
    Impl& impl = *m_impl;
    std::error_code error;
    impl.path = fs::absolute(file, error);
    if (error || file.empty()) {
        throw StoreError("cannot open prefs store \"" + file.string() + "\": not a usable path" +
                         (error ? ": " + error.message() : std::string()));
    }

    const fs::file_status status = fs::status(impl.path, error);
    if (fs::is_directory(status)) {
        throw StoreError("cannot open prefs store " + impl.path.string() + ": it is a folder");
    }
    if (!fs::exists(status)) {
        if (!options.createIfMissing) {
            throw StoreError("no prefs store at " + impl.path.string());
        }
        const fs::path folder = impl.path.parent_path();
        fs::create_directories(folder, error);
        if (error) {
            throw StoreError("cannot create folder " + folder.string() + " for prefs store " + impl.path.string() + ": " +
                             error.message());
        }
    }

    try {
        impl.OpenFile(options.createIfMissing);
        return;
    } catch (const Damaged& damaged) {
        if (!options.moveAsideIfDamaged) {
            throw StoreError("prefs store " + impl.path.string() + " is damaged (" + damaged.reason + ")");
        }
        impl.movedAside = MoveAside(impl.path, damaged.reason);
        impl.openProblem = "prefs store " + impl.path.string() + " is damaged (" + damaged.reason + "); moved it to " +
                           impl.movedAside.string() + " and started empty";
    }
    try {
        impl.OpenFile(true);
    } catch (const Damaged& damaged) {
        // The name is free now, so this means SQLite cannot make a sound database here at all.
        throw StoreError("cannot create prefs store " + impl.path.string() + ": " + damaged.reason);
    }
}

KeyValueStore::~KeyValueStore() = default;
KeyValueStore::KeyValueStore(KeyValueStore&&) noexcept = default;
KeyValueStore& KeyValueStore::operator=(KeyValueStore&&) noexcept = default;

const fs::path& KeyValueStore::Path() const { return m_impl->path; }
bool KeyValueStore::IsInMemory() const { return m_impl->path.empty(); }
const std::string& KeyValueStore::OpenProblem() const { return m_impl->openProblem; }
const fs::path& KeyValueStore::MovedAsidePath() const { return m_impl->movedAside; }
const std::string& KeyValueStore::LastError() const { return m_impl->lastError; }

void KeyValueStore::SetErrorHandler(std::function<void(std::string_view)> handler) {
    m_impl->errorHandler = std::move(handler);
}

std::int32_t KeyValueStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
    if (const std::optional<Value>* known = m_impl->Recall(key)) {
        const auto* value = *known ? std::get_if<std::int32_t>(&**known) : nullptr;
        return value ? *value : defaultValue;
    }
    auto& statement = m_impl->statements->getInt;
    try {
        sqlite::Statement::ResetGuard guard(statement);
        statement.BindText(1, key);
        if (statement.Step()) {
            if (auto value = m_impl->Decode("int", statement, 0)) {
                return std::get<std::int32_t>(*value);
            }
        }
    } catch (const sqlite::Error& error) {
        m_impl->Report("cannot read \"" + std::string(key) + "\"", error);
    }
    return defaultValue;
}

float KeyValueStore::GetFloat(std::string_view key, float defaultValue) const {
    if (const std::optional<Value>* known = m_impl->Recall(key)) {
        const auto* value = *known ? std::get_if<float>(&**known) : nullptr;
        return value ? *value : defaultValue;
    }
    auto& statement = m_impl->statements->getFloat;
    try {
        sqlite::Statement::ResetGuard guard(statement);
        statement.BindText(1, key);
        if (statement.Step()) {
            if (auto value = m_impl->Decode("float", statement, 0)) {
                return std::get<float>(*value);
            }
        }
    } catch (const sqlite::Error& error) {
        m_impl->Report("cannot read \"" + std::string(key) + "\"", error);
    }
    return defaultValue;
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) const {
    if (const std::optional<Value>* known = m_impl->Recall(key)) {
        const auto* value = *known ? std::get_if<std::string>(&**known) : nullptr;
        return value ? *value : std::string(defaultValue);
    }
    auto& statement = m_impl->statements->getText;
    try {
        sqlite::Statement::ResetGuard guard(statement);
        statement.BindText(1, key);
        if (statement.Step()) {
            if (auto value = m_impl->Decode("text", statement, 0)) {
                return std::get<std::string>(std::move(*value));
            }
        }
    } catch (const sqlite::Error& error) {
        m_impl->Report("cannot read \"" + std::string(key) + "\"", error);
    }
    return std::string(defaultValue);
}

std::optional<KeyValueStore::Value> KeyValueStore::Get(std::string_view key) const {
    if (const std::optional<Value>* known = m_impl->Recall(key)) return *known;
    auto& statement = m_impl->statements->getAny;
    try {
        sqlite::Statement::ResetGuard guard(statement);
        statement.BindText(1, key);
        if (statement.Step()) {
            return m_impl->Decode(statement.ColumnText(0), statement, 1);
        }
    } catch (const sqlite::Error& error) {
        m_impl->Report("cannot read \"" + std::string(key) + "\"", error);
    }
    return std::nullopt;
}

bool KeyValueStore::HasKey(std::string_view key) const {
    if (const std::optional<Value>* known = m_impl->Recall(key)) return known->has_value();
    auto& statement = m_impl->statements->has;
    try {
        sqlite::Statement::ResetGuard guard(statement);
        statement.BindText(1, key);
        return statement.Step();
    } catch (const sqlite::Error& error) {
        m_impl->Report("cannot read \"" + std::string(key) + "\"", error);
    }
    return false;
}

bool KeyValueStore::SetInt(std::string_view key, std::int32_t value) { return Set(key, Value(value)); }
bool KeyValueStore::SetFloat(std::string_view key, float value) { return Set(key, Value(value)); }
bool KeyValueStore::SetString(std::string_view key, std::string_view value) {
    return Set(key, Value(std::string(value)));
}

bool KeyValueStore::Set(std::string_view key, const Value& value) {
    const bool ok = m_impl->Write(m_impl->statements->upsert, "cannot set \"" + std::string(key) + "\"",
                         [&](sqlite::Statement& statement) {
                             statement.BindText(1, key);
                             statement.BindText(2, TypeName(static_cast<ValueType>(value.index())));
                             if (const auto* integer = std::get_if<std::int32_t>(&value)) {
                                 statement.BindInt(3, *integer);
                             } else if (const auto* real = std::get_if<float>(&value)) {
                                 statement.BindInt(3, std::bit_cast<std::uint32_t>(*real));
                             } else {
                                 statement.BindText(3, std::get<std::string>(value));
                             }
                         });
    m_impl->Wrote(key, ok, value);
    return ok;
}

bool KeyValueStore::DeleteKey(std::string_view key) {
    const bool ok = m_impl->Write(m_impl->statements->remove, "cannot delete \"" + std::string(key) + "\"",
                                  [&](sqlite::Statement& statement) { statement.BindText(1, key); });
    m_impl->Wrote(key, ok, std::nullopt);
    return ok;
}

bool KeyValueStore::DeleteAll() {
    m_impl->known.clear();
    return m_impl->Write(m_impl->statements->removeAll, "cannot delete all keys", [](sqlite::Statement&) {});
}

bool KeyValueStore::Save() {
    if (IsInMemory()) {
        return true;
    }
    try {
        int logFrames = 0;
        int checkpointed = 0;
        // TRUNCATE waits (up to the busy timeout) for other connections, copies the whole log into the
        // database, syncs it, and empties the log so it never grows without bound.
        m_impl->connection->Check(sqlite3_wal_checkpoint_v2(m_impl->connection->Handle(), "main",
                                                            SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed),
                                  "flush");
        return true;
    } catch (const sqlite::Error& error) {
        m_impl->Report("cannot flush", error);
        return false;
    }
}

std::vector<KeyValueStore::Entry> KeyValueStore::Entries() const {
    auto& statement = m_impl->statements->all;
    std::vector<Entry> entries;
    try {
        sqlite::Statement::ResetGuard guard(statement);
        while (statement.Step()) {
            std::string key = statement.ColumnText(0);
            const std::string type = statement.ColumnText(1);
            auto value = m_impl->Decode(type, statement, 2);
            if (!value) {
                throw StoreError(m_impl->Name() + ": key \"" + key + "\" holds an unreadable value of type \"" + type +
                                 "\"");
            }
            entries.push_back(Entry{std::move(key), std::move(*value)});
        }
    } catch (const sqlite::Error& error) {
        m_impl->Report("cannot list the keys", error);
        throw StoreError(m_impl->lastError);
    }
    return entries;
}

}  // namespace storage
