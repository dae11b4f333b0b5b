#pragma once
// SQLite storage of the service: RAII connections and prepared statements, a small pool so that
// the HTTP worker threads read in parallel (WAL mode), and the schema.
//
// Every statement is prepared from a fixed SQL text and gets its values through bindings; no
// request value ever becomes part of SQL text. Writers take the lock up front (BEGIN IMMEDIATE)
// so that two writers wait for each other instead of failing half way.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace standin {

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A prepared statement owned by its connection. Bind indices start at 1, columns at 0.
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
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    Statement& Bind(int index, bool value) { return Bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    Statement& Bind(int index, std::string_view value);
    Statement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    Statement& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
    Statement& BindBlob(int index, const std::vector<std::uint8_t>& value);
    Statement& BindNull(int index);
    Statement& Bind(int index, const std::optional<std::string>& value);

    // Runs to the next row: true while a row is there, false when done. Throws DbError.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;
    bool IsNull(int column) const;

    // Ready for new bindings (done by Connection::Prepare).
    void Reset();

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class Connection {
public:
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The cached statement for this SQL text (keyed by the text's address, so pass a constant),
    // with cleared bindings. Do not hold two uses of one text at a time.
    Query Prepare(const char* sql);
    void Exec(const char* sql);
    std::int64_t LastInsertId() const;
    int Changes() const;

private:
    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, std::unique_ptr<Statement>> m_statements;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back when left without Commit (an error reply or exception).
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Connection& m_connection;
    bool m_done = false;
};

// The database file and its pool of connections.
class Database {
public:
    static constexpr int kSchemaVersion = 1;

    // Opens (creating when missing) and brings the schema up to date. Throws DbError naming the file
    // when it cannot be opened, is not a database, or was written by a newer build.
    explicit Database(std::string path);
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
    // lease ends.
    Lease Acquire();
    const std::string& Path() const { return m_path; }

private:
    void Migrate(Connection& connection);

    std::string m_path;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

}  // namespace standin
