/*
 * Runs the service's SQL on a PostgreSQL server through libpqxx. Prepare hands out a cached
 * statement, binding collects its parameters as text, the first Step executes it and holds the
 * whole result, and later Steps walk the rows that the column readers then read. The libpqxx
 * transaction object is a nontransaction, so real transactions begin and end only through the SQL
 * sent by Begin, BeginFor, Commit and Rollback. Calls to the server pass their exceptions to
 * Rethrow, which also marks the connection broken when the link is gone.
 */
#include "Postgres.h"

#include <pqxx/pqxx>

#include <charconv>
#include <unordered_map>

namespace standin {
namespace {

// "?12" → "$12": the service's statements use SQLite's numbered parameters.
std::string PostgresParameters(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    bool quoted = false;
    for (char c : sql) {
        // A doubled quote inside a literal flips the flag twice, so the scan stays inside the
        // literal. "a = ?1 AND b = '?'" becomes "a = $1 AND b = '?'".
        if (c == '\'') quoted = !quoted;
        out.push_back(c == '?' && !quoted ? '$' : c);
    }
    return out;
}

// libpq's own texts for a link that died under a statement; libpqxx reports these as plain SQL
// errors without a state.
bool LinkLost(const std::string& what) {
    for (const char* text : {"server closed the connection", "no connection to the server", "terminating connection",
                             "could not receive data", "could not send data", "connection not open"}) {
        if (what.find(text) != std::string::npos) return true;
    }
    return false;
}

// Turns libpqxx's errors into the service's: a lost link or a server going down is DbUnavailable
// (and breaks the connection), a serialization failure or deadlock is DbConflict. (libpqxx 6
// leaves sqlstate() empty on its typed errors, so the types decide.)
[[noreturn]] void Rethrow(const std::string& name, bool& broken, const pqxx::connection* link) {
    try {
        throw;
    } catch (const pqxx::broken_connection& e) {
        broken = true;
        throw DbUnavailable("database '" + name + "' unreachable: " + e.what());
    } catch (const pqxx::in_doubt_error& e) {
        broken = true;
        throw DbUnavailable("database '" + name + "': link lost during commit: " + e.what());
    } catch (const pqxx::statement_completion_unknown& e) {
        broken = true;
        throw DbUnavailable("database '" + name + "': link lost during a statement: " + e.what());
    } catch (const pqxx::transaction_rollback& e) {
        throw DbConflict(e.what());  // serialization failure or deadlock: nothing was kept
    } catch (const pqxx::sql_error& e) {
        // The server shutting down or restarting (57P..), or a link failure reported as an error (08...).
        std::string state = e.sqlstate();
        // The link is null when the constructor failed before a connection existed; that counts as
        // unavailable too.
        if (state.rfind("57P", 0) == 0 || state.rfind("08", 0) == 0 || LinkLost(e.what()) || !link || !link->is_open()) {
            broken = true;
            throw DbUnavailable("database '" + name + "' unavailable: " + e.what());
        }
        throw DbError(e.what());
    } catch (const pqxx::failure& e) {
        if (LinkLost(e.what())) {
            broken = true;
            throw DbUnavailable("database '" + name + "' unavailable: " + e.what());
        }
        throw DbError(e.what());
    }
}

class PgConnection;

// One prepared statement with its bound values and, once stepped, its result. Values travel as
// text and nullopt stands for SQL NULL. Step is defined below PgConnection because it needs that
// class complete.
class PgStatement : public Statement {
public:
    PgStatement(PgConnection& owner, std::string name) : m_owner(owner), m_name(std::move(name)) {}

    Statement& Bind(int index, std::int64_t value) override { return Set(index, std::to_string(value)); }
    Statement& Bind(int index, std::string_view value) override {
        // Run passes values as C strings, so a NUL would cut the text short; PostgreSQL text
        // cannot hold one either.
        if (value.find('\0') != std::string_view::npos) throw DbError("a text with a NUL character cannot be stored");
        return Set(index, std::string(value));
    }
    using Statement::Bind;
    Statement& BindBlob(int index, const std::vector<std::uint8_t>& value) override {
        static const char* kHex = "0123456789abcdef";
        // PostgreSQL's hex input form for bytea: the bytes 0x0A 0xFF become \x0aff.
        std::string text = "\\x";
        for (std::uint8_t b : value) {
            text.push_back(kHex[b >> 4]);
            text.push_back(kHex[b & 15]);
        }
        return Set(index, std::move(text));
    }
    Statement& BindNull(int index) override { return Set(index, std::nullopt); }

    bool Step() override;

    std::int64_t Int(int column) const override {
        const auto field = Field(column);
        if (field.is_null()) return 0;
        // The value arrives as text, and from_chars stops at the first character that does not
        // belong to an integer, so "12.0" gives 12.
        std::string_view text(field.c_str(), field.size());
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc()) return static_cast<std::int64_t>(Real(column));
        (void)end;
        return value;
    }
    double Real(int column) const override {
        const auto field = Field(column);
        return field.is_null() ? 0.0 : field.as<double>();
    }
    // NULL reads as an empty string, so a caller that must tell the two apart has to ask IsNull.
    std::string Text(int column) const override {
        const auto field = Field(column);
        return field.is_null() ? std::string() : std::string(field.c_str(), field.size());
    }
    std::vector<std::uint8_t> Blob(int column) const override {
        const auto field = Field(column);
        if (field.is_null()) return {};
        pqxx::binarystring bytes(field);
        return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
    }
    bool IsNull(int column) const override { return Field(column).is_null(); }

    // Drops bindings and result, so the next Step executes the statement again with whatever is
    // bound by then.
    void Reset() override {
        m_values.clear();
        m_result.reset();
        m_next = 0;
    }

private:
    // Indexes count from 1. Binding index 3 first grows the list to three entries, and 1 and 2
    // stay NULL until they are set. A value bound after the first Step has no effect on the rows
    // already fetched.
    Statement& Set(int index, std::optional<std::string> value) {
        if (index < 1) throw DbError("bind index " + std::to_string(index));
        if (m_values.size() < static_cast<std::size_t>(index)) m_values.resize(static_cast<std::size_t>(index));
        m_values[static_cast<std::size_t>(index - 1)] = std::move(value);
        return *this;
    }
    // Valid only after a Step that returned true; without a result there is nothing to
    // dereference.
    pqxx::field Field(int column) const { return (*m_result)[m_row][column]; }

    PgConnection& m_owner;
    std::string m_name;
    std::vector<std::optional<std::string>> m_values;
    std::optional<pqxx::result> m_result;
    // m_next is the row the next Step will deliver, m_row the one the column readers look at.
    pqxx::result::size_type m_next = 0;
    pqxx::result::size_type m_row = 0;
};

class PgConnection : public Connection {
public:
    PgConnection(const std::string& address, std::string name) : m_name(std::move(name)) {
        try {
            m_connection = std::make_unique<pqxx::connection>(address);
            m_work = std::make_unique<pqxx::nontransaction>(*m_connection);
        } catch (...) {
            Rethrow(m_name, m_broken, m_connection.get());
        }
    }
    ~PgConnection() override {
        // The transaction object works on the connection, so it has to be gone before the
        // connection closes.
        m_statements.clear();
        m_work.reset();
    }

    // The cache is keyed by the pointer, not by the characters. The text must therefore keep its
    // address and content for the life of the connection, as a string literal does; a reused
    // buffer would fetch the statement of its earlier text. Preparing the same pointer again
    // resets the one shared statement, which ends any reading of its previous rows.
    Query Prepare(const char* sql) override {
        auto it = m_statements.find(sql);
        if (it == m_statements.end()) {
            // Entries are not removed before the destructor, so the count gives a fresh name each
            // time: s0, s1, s2.
            std::string name = "s" + std::to_string(m_statements.size());
            try {
                m_connection->prepare(name, PostgresParameters(sql));
            } catch (...) {
                Rethrow(m_name, m_broken, m_connection.get());
            }
            it = m_statements.emplace(sql, std::make_unique<PgStatement>(*this, name)).first;
        } else {
            it->second->Reset();
        }
        return Query(*it->second);
    }

    void Exec(const char* sql) override {
        try {
            m_work->exec(sql);
        } catch (...) {
            Rethrow(m_name, m_broken, m_connection.get());
        }
    }

    pqxx::result Run(const std::string& name, const std::vector<std::optional<std::string>>& values) {
        std::vector<const char*> pointers;
        pointers.reserve(values.size());
        // The pointers borrow from the values, which must stay untouched until the call returns; a
        // null pointer sends SQL NULL.
        for (const auto& v : values) pointers.push_back(v ? v->c_str() : nullptr);
        try {
            return m_work->exec_prepared(name, pqxx::prepare::make_dynamic_params(pointers));
        } catch (...) {
            Rethrow(m_name, m_broken, m_connection.get());
        }
    }

    Dialect Kind() const override { return Dialect::Postgres; }
    // Once set, m_broken stays set, so a connection that lost its link is not reported usable
    // again.
    bool Broken() const override { return m_broken || !m_connection || !m_connection->is_open(); }
    // Under SERIALIZABLE the server may abort a transaction that collides with another; this
    // surfaces as DbConflict, and the whole transaction has to be run again.
    void Begin() override { Exec("BEGIN ISOLATION LEVEL SERIALIZABLE"); }
    // Transactions with the same key run one after another: the advisory lock is held until commit
    // or rollback. READ COMMITTED matters here, since each later statement then sees what the
    // previous holder committed, while a snapshot taken before the wait would miss it. Two keys
    // with equal hashes merely wait for each other.
    void BeginFor(std::string_view key) override {
        Exec("BEGIN ISOLATION LEVEL READ COMMITTED");
        auto q = Prepare("SELECT pg_advisory_xact_lock(hashtextextended(?1, 0))");
        q->Bind(1, key).Run();
    }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() override { Exec("ROLLBACK"); }

private:
    std::string m_name;
    bool m_broken = false;
    std::unique_ptr<pqxx::connection> m_connection;
    std::unique_ptr<pqxx::nontransaction> m_work;
    std::unordered_map<const char*, std::unique_ptr<PgStatement>> m_statements;
};

bool PgStatement::Step() {
    // The statement runs here even if it yields no rows, so a write needs a Step as well. With two
    // rows the calls return true, true, false, and stay false until Reset.
    if (!m_result) {
        m_result = m_owner.Run(m_name, m_values);
        m_next = 0;
    }
    if (m_next >= m_result->size()) return false;
    m_row = m_next++;
    return true;
}

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const std::string& address, const std::string& name) {
    return std::make_unique<PgConnection>(address, name);
}

}  // namespace standin
