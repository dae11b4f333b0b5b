#pragma once
// Thin RAII owners of an SQLite connection and its prepared statements, private to the storage layer
// (nothing outside src/platform/storage includes this header, so game code never sees sqlite3.h).
//
// Every call's return code is checked: a failure throws sqlite::Error with SQLite's own message, its
// extended result code and what we were doing, and the callers decide whether that is fatal.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace storage::sqlite {

class Error : public std::runtime_error {
public:
    Error(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    // The extended result code (SQLITE_IOERR_WRITE, SQLITE_NOTADB, ...).
    int Code() const { return m_code; }
    // The primary result code (SQLITE_IOERR, SQLITE_NOTADB, ...).
    int PrimaryCode() const { return m_code & 0xff; }

private:
    int m_code;
};

class Statement;

// One open database connection. Closed in the destructor; every Statement made from it must be
// destroyed first (sqlite3_close refuses to close a connection with live statements).
class Connection {
public:
    // Opens `file` with the given sqlite3_open_v2 flags. Throws Error when SQLite refuses; note that
    // SQLite reads the file lazily, so a file that is not a database only fails at the first statement.
    Connection(const std::string& file, int flags);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return m_db; }

    // Runs one or more statements that take no parameters and whose rows, if any, are ignored.
    void Execute(std::string_view sql);
    // Runs a statement that yields one text cell (a PRAGMA reply) and returns that cell.
    std::string QueryText(std::string_view sql);
    // Runs a statement that yields one integer cell and returns it.
    std::int64_t QueryInt(std::string_view sql);

    // Throws Error for rc unless it is SQLITE_OK; `what` says what we were doing.
    void Check(int rc, std::string_view what) const;

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement. Bind parameters (1-based, like SQLite), Step through the rows, and let the
// Reset guard return it to a reusable state whatever happened in between.
class Statement {
public:
    Statement(Connection& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Text is bound without copying: the bytes must stay alive until the statement is reset.
    void BindText(int index, std::string_view text);
    void BindInt(int index, std::int64_t value);

    // True when a row is ready to read, false when the statement has finished. Throws on failure.
    bool Step();

    int ColumnType(int column) const;  // SQLITE_INTEGER, SQLITE_TEXT, ...
    std::int64_t ColumnInt(int column) const;
    std::string ColumnText(int column) const;  // embedded NUL bytes are kept

    // Resets the statement and clears its bindings; safe to call after a failed step.
    void Reset();

    // Resets the statement when the scope ends, so an exception never leaves it mid-step (a
    // half-stepped read statement would keep a read transaction open and stall checkpoints).
    class ResetGuard {
    public:
        explicit ResetGuard(Statement& statement) : m_statement(statement) {}
        ~ResetGuard() { m_statement.Reset(); }
        ResetGuard(const ResetGuard&) = delete;
        ResetGuard& operator=(const ResetGuard&) = delete;

    private:
        Statement& m_statement;
    };

private:
    Connection& m_connection;
    sqlite3_stmt* m_statement = nullptr;
    std::string m_sql;  // for error messages
};

}  // namespace storage::sqlite
