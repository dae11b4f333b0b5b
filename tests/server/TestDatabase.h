#pragma once
// The database behind the service under test. By default a fresh SQLite file; with
// RAVIK_STANDIN_BACKEND=postgresql a fresh database in a throw-away PostgreSQL cluster that the
// test program starts once (initdb and pg_ctl under a temporary folder; as an unprivileged user
// when the tests run as root) and removes at exit. Without the server programs the tests that
// need it are skipped with a line saying why.

#include <memory>
#include <optional>
#include <string>

#include "support/TempFolder.h"

namespace standin_test {

using testsupport::TempFolder;

bool UsePostgres();

class PostgresCluster {
public:
    // The program's cluster, started on first use; nullptr when it cannot run (see SkipReason).
    static PostgresCluster* Get();
    static const std::string& SkipReason();
    ~PostgresCluster();

    // A postgresql:// address of a new, empty database.
    std::string CreateDatabase();
    // Stops the server at once (as a crash would) and starts it again.
    void Kill();
    void Start();
    // Every byte the server has written (data files and write-ahead log).
    std::string StoredBytes() const;

private:
    PostgresCluster() = default;
    bool Run(const std::string& command) const;

    std::string m_bin;
    std::string m_dir;
    std::string m_user;  // the unprivileged user that owns the cluster when we are root; "" otherwise
    int m_databases = 0;
};

// In a test: skips it when the PostgreSQL cluster it should use cannot run.
#define STANDIN_SKIP_WITHOUT_DATABASE()                                                             \
    if (::standin_test::UsePostgres() && !::standin_test::PostgresCluster::Get()) GTEST_SKIP() \
        << ::standin_test::PostgresCluster::SkipReason()

// A fresh database for one service: a file in `dir` or a new PostgreSQL database.
std::string FreshDatabase(const TempFolder& dir, const std::string& name);

// Runs SQL (?N-free) against a database given as --db takes it.
void ExecSql(const std::string& target, const std::string& sql);
// The first column of the first row of a query, as text ("" when there is no row).
std::string QuerySql(const std::string& target, const std::string& sql);

}  // namespace standin_test
