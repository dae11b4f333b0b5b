#pragma once
// Storage of the service behind one interface: SQLite (embedded, one process, WAL mode) or
// PostgreSQL (any number of service processes); RAII connections and prepared statements, a pool
// so that the worker threads read in parallel, and the versioned schema migrations.
//
// Every statement is prepared from a fixed SQL text and gets its values through bindings; no
// request value ever becomes part of SQL text.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure that is no fault of the request: the API classes let it through to the front, which
// runs the request again or answers 503.
class DbTransient : public DbError {
public:
    using DbError::DbError;
};

// A write that lost a race with another (PostgreSQL's serialization failures): nothing of it was
// kept, and the request may run again (see RetryConflicts).
class DbConflict : public DbTransient {
public:
    using DbTransient::DbTransient;
};

// The database cannot be reached (down, restarting, connection lost).
class DbUnavailable : public DbTransient {
public:
    using DbTransient::DbTransient;
};

enum class Dialect { Sqlite, Postgres };

// A prepared statement owned by its connection. Bind indices start at 1, columns at 0. SQL texts
// use ?N parameters in both dialects. A NULL column reads as 0 or "".
class Statement;

// One use of a cached statement; resets it when the use ends, so that no statement keeps a read
// snapshot open past the code that stepped it.
class Query {
public:
    explicit Query(Statement& statement) : m_statement(&statement) {}
    Query(Query&& other) noexcept : m_statement(other.m_statement) { other.m_statement = nullptr; }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& operator=(Query&&) = delete;
    ~Query();
    Statement* operator->() const { return m_statement; }
    Statement& operator*() const { return *m_statement; }

private:
    Statement* m_statement;
};

class Statement {
public:
    virtual ~Statement() = default;

    virtual Statement& Bind(int index, std::int64_t value) = 0;
    virtual Statement& Bind(int index, std::string_view value) = 0;
    virtual Statement& BindBlob(int index, const std::vector<std::uint8_t>& value) = 0;
    virtual Statement& BindNull(int index) = 0;
    Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    Statement& Bind(int index, bool value) { return Bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    Statement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    Statement& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
    Statement& Bind(int index, const std::optional<std::string>& value) {
        return value ? Bind(index, std::string_view(*value)) : BindNull(index);
    }

    // Runs to the next row: true while a row is there, false when done. Throws DbError.
    virtual bool Step() = 0;
    // Runs a statement that returns no rows.
    void Run() {
        while (Step()) {
        }
    }

    virtual std::int64_t Int(int column) const = 0;
    virtual double Real(int column) const = 0;
    virtual std::string Text(int column) const = 0;
    virtual std::vector<std::uint8_t> Blob(int column) const = 0;
    virtual bool IsNull(int column) const = 0;

    // Ready for new bindings (done by Connection::Prepare).
    virtual void Reset() = 0;
};

class Connection {
public:
    virtual ~Connection() = default;

    // The cached statement for this SQL text (keyed by the text's address, so pass a constant),
    // with cleared bindings. Do not hold two uses of one text at a time.
    virtual Query Prepare(const char* sql) = 0;
    virtual void Exec(const char* sql) = 0;
    virtual Dialect Kind() const = 0;
    // True after the link to the server broke; the pool then drops the connection.
    virtual bool Broken() const { return false; }

    // Used by Transaction.
    virtual void Begin() = 0;
    virtual void BeginFor(std::string_view key) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
};

void PauseBeforeRetry(int attempt);

// Runs `work` again (a few times, after a short random pause) when a write lost a race.
template <typename Work>
auto RetryConflicts(Work&& work) {
    for (int attempt = 1;; ++attempt) {
        try {
            return work();
        } catch (const DbConflict&) {
            if (attempt >= 20) throw;
            PauseBeforeRetry(attempt);
        }
    }
}

// A write transaction that sees one consistent state (SQLite: BEGIN IMMEDIATE, writers wait for
// each other; PostgreSQL: SERIALIZABLE, a lost race throws DbConflict). Rolls back when left
// without Commit (an error reply or exception).
//
// With a key, the transaction only needs to be consistent with the other writers of that key
// (say, one player's scores on one board): on PostgreSQL it then reads committed rows and waits
// for a lock on the key instead, so that busy writers of different keys never fail each other.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    Transaction(Connection& connection, std::string_view key);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Connection& m_connection;
    bool m_done = false;
};

// The database (an SQLite file or a PostgreSQL address) and its pool of connections.
class Database {
public:
    // Opens the database (creating an SQLite file when missing) and runs the schema migrations it
    // lacks. `target` is a file name or a postgresql:// (postgres://) connection address. Throws
    // DbError naming the database when it cannot be opened, is not a database, or was written by a
    // newer build.
    explicit Database(std::string target);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    class Lease {
    public:
        Lease(Database& owner, std::unique_ptr<Connection> connection)
            : m_owner(&owner), m_connection(std::move(connection)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Connection& operator*() const { return *m_connection; }
        Connection* operator->() const { return m_connection.get(); }

    private:
        Database* m_owner;
        std::unique_ptr<Connection> m_connection;
    };

    // A connection for the calling thread's current request; it goes back to the pool when the
    // lease ends. Throws DbUnavailable when a new connection cannot be made.
    Lease Acquire();
    Dialect Kind() const { return m_dialect; }
    // The database as it can be shown: the file name, or the address without its password.
    const std::string& Name() const { return m_name; }

    // The schema version this build writes.
    static int SchemaVersion();

private:
    std::unique_ptr<Connection> Open();

    std::string m_target;
    std::string m_name;
    Dialect m_dialect;
    std::shared_ptr<std::mutex> m_writers = std::make_shared<std::mutex>();  // SQLite's one writer at a time
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

bool IsPostgresAddress(std::string_view target);
// The address with any password removed, for messages and logs.
std::string RedactedAddress(const std::string& address);

// SQL pieces that differ between the dialects (parameters given as "?N" texts):
// `column` is one of the texts of the JSON list in `listParam`.
std::string SqlInJsonList(Dialect dialect, const char* column, const char* listParam);
// Every member of the JSON object in `filtersParam` has the same value in the JSON object `fieldsColumn`.
std::string SqlFieldsMatch(Dialect dialect, const char* fieldsColumn, const char* filtersParam);
inline int DialectIndex(Dialect d) { return d == Dialect::Sqlite ? 0 : 1; }

}  // namespace standin
