#include "platform/storage/Sqlite.h"

#include <cassert>

namespace storage::sqlite {

namespace {

std::string Describe(sqlite3* db, int rc, std::string_view what) {
    std::string message(what);
    message += ": ";
    // sqlite3_errmsg belongs to the last failed call on this connection; it is more specific than the
    // generic text for the code ("no such table: prefs" rather than "SQL logic error").
    const char* detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    message += detail != nullptr ? detail : "unknown error";
    message += " (SQLite code " + std::to_string(rc) + ")";
    return message;
}

}  // namespace

Connection::Connection(const std::string& file, int flags) {
    const int rc = sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // Even on failure SQLite usually hands back a handle that carries the message and must be closed.
        std::string message = Describe(m_db, rc, "cannot open " + file);
        const int extended = m_db != nullptr ? sqlite3_extended_errcode(m_db) : rc;
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(extended, message);
    }
    Check(sqlite3_extended_result_codes(m_db, 1), "enable extended result codes");
}

Connection::~Connection() {
    if (m_db != nullptr) {
        const int rc = sqlite3_close(m_db);
        // SQLITE_BUSY here means a Statement outlived its Connection: a bug in the owner's member order.
        assert(rc == SQLITE_OK && "destroy every Statement before its Connection");
        (void)rc;
    }
}

void Connection::Check(int rc, std::string_view what) const {
    if (rc != SQLITE_OK) {
        throw Error(m_db != nullptr ? sqlite3_extended_errcode(m_db) : rc, Describe(m_db, rc, what));
    }
}

void Connection::Execute(std::string_view sql) {
    // Statements one by one through the prepare interface, so that each one's failure is reported
    // with its own text and nothing is ever built from values (callers pass fixed SQL only).
    std::string rest(sql);
    const char* cursor = rest.c_str();
    while (*cursor != '\0') {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        Check(sqlite3_prepare_v2(m_db, cursor, -1, &raw, &tail), "prepare \"" + std::string(cursor) + "\"");
        if (raw == nullptr) {  // only whitespace or a comment was left
            break;
        }
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) {
            rc = sqlite3_step(raw);
        }
        const std::string text(cursor, static_cast<std::size_t>(tail - cursor));
        if (rc != SQLITE_DONE) {
            const Error error(sqlite3_extended_errcode(m_db), Describe(m_db, rc, "run \"" + text + "\""));
            sqlite3_finalize(raw);
            throw error;
        }
        Check(sqlite3_finalize(raw), "finalize \"" + text + "\"");
        cursor = tail;
    }
}

std::string Connection::QueryText(std::string_view sql) {
    Statement statement(*this, sql);
    Statement::ResetGuard guard(statement);
    if (!statement.Step()) {
        throw Error(SQLITE_ERROR, "\"" + std::string(sql) + "\" returned no row");
    }
    return statement.ColumnText(0);
}

std::int64_t Connection::QueryInt(std::string_view sql) {
    Statement statement(*this, sql);
    Statement::ResetGuard guard(statement);
    if (!statement.Step()) {
        throw Error(SQLITE_ERROR, "\"" + std::string(sql) + "\" returned no row");
    }
    return statement.ColumnInt(0);
}

Statement::Statement(Connection& connection, std::string_view sql) : m_connection(connection), m_sql(sql) {
    const char* tail = nullptr;
    m_connection.Check(sqlite3_prepare_v3(connection.Handle(), m_sql.data(), static_cast<int>(m_sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &m_statement, &tail),
                       "prepare \"" + m_sql + "\"");
    if (m_statement == nullptr) {
        throw Error(SQLITE_MISUSE, "prepare \"" + m_sql + "\": no statement in the text");
    }
}

Statement::~Statement() {
    // The return code of finalize repeats the last step's error, which was already reported.
    sqlite3_finalize(m_statement);
}

void Statement::BindText(int index, std::string_view text) {
    m_connection.Check(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8),
                       "bind parameter " + std::to_string(index) + " of \"" + m_sql + "\"");
}

void Statement::BindInt(int index, std::int64_t value) {
    m_connection.Check(sqlite3_bind_int64(m_statement, index, value),
                       "bind parameter " + std::to_string(index) + " of \"" + m_sql + "\"");
}

bool Statement::Step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    m_connection.Check(rc, "run \"" + m_sql + "\"");
    return false;  // not reached: Check throws for every code but SQLITE_OK, which step never returns
}

int Statement::ColumnType(int column) const { return sqlite3_column_type(m_statement, column); }

std::int64_t Statement::ColumnInt(int column) const { return sqlite3_column_int64(m_statement, column); }

std::string Statement::ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    if (text == nullptr) {
        return {};
    }
    return std::string(text, static_cast<std::size_t>(size));
}

void Statement::Reset() {
    // sqlite3_reset repeats the error of a failed step; that error has been reported by Step.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

}  // namespace storage::sqlite
