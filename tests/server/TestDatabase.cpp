/*
 * Provides the database behind a test: an SQLite file by default, or a database in one PostgreSQL
 * cluster that the process starts on first use. PostgresCluster::Get finds the server programs,
 * makes a private folder, runs initdb and starts the server. Its shell commands go through Run,
 * which changes user when the process is root. FreshDatabase picks the backend and returns a
 * target, which ExecSql and QuerySql can open beside the service. SkipReason has a text only after
 * Get has given up.
 */
#include "TestDatabase.h"

#include "Database.h"
#include "StandinTest.h"

#include <pqxx/pqxx>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace standin_test {
namespace fs = std::filesystem;

namespace {

std::string s_skipReason;

// initdb and pg_ctl: Debian keeps them under /usr/lib/postgresql/VERSION/bin, off the PATH.
std::string FindServerPrograms() {
    std::vector<fs::path> candidates;
    // With the error code a missing folder gives an empty range instead of an exception, so the
    // search goes on to PATH.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) candidates.push_back(entry.path() / "bin");
    std::sort(candidates.rbegin(), candidates.rend());  // newest version first
    // Appended after the sort, so PATH keeps its own order and is searched only after the
    // versioned folders.
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');) candidates.emplace_back(dir);
    }
    for (const auto& dir : candidates) {
        // Both programs must be in the same folder, since m_bin holds one path for the two.
        if (access((dir / "initdb").c_str(), X_OK) == 0 && access((dir / "pg_ctl").c_str(), X_OK) == 0) {
            return dir.string();
        }
    }
    return "";
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// Only the exact text "postgresql" selects the cluster; an unset variable or another value means
// SQLite.
bool UsePostgres() {
    const char* backend = std::getenv("RAVIK_STANDIN_BACKEND");
    return backend && std::string(backend) == "postgresql";
}

const std::string& PostgresCluster::SkipReason() { return s_skipReason; }

PostgresCluster* PostgresCluster::Get() {
    // The initializer runs once, and a null result is kept too, so later calls return nullptr
    // without searching again. An exception leaves the static uninitialized, and the next call
    // tries afresh.
    static std::unique_ptr<PostgresCluster> cluster = [] {
        std::unique_ptr<PostgresCluster> c(new PostgresCluster());
        c->m_bin = FindServerPrograms();
        if (c->m_bin.empty()) {
            s_skipReason = "PostgreSQL server programs (initdb, pg_ctl) not found: PostgreSQL tests skipped";
            std::cerr << s_skipReason << '\n';
            return std::unique_ptr<PostgresCluster>();
        }
        // mkdtemp fills in the X's in this buffer, so afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "standin-pg-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        c->m_dir = pattern;
        if (geteuid() == 0) {
            // The server refuses to run as root: the cluster belongs to an unprivileged user.
            c->m_user = "nobody";
            // mkdtemp gives access to the owner alone; without the chown the other user could not
            // create the data folder or the socket here.
            passwd* pw = getpwnam(c->m_user.c_str());
            if (!pw || chown(c->m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                s_skipReason = "cannot hand " + c->m_dir + " to user nobody: PostgreSQL tests skipped";
                std::cerr << s_skipReason << '\n';
                return std::unique_ptr<PostgresCluster>();
            }
        }
        // The superuser "standin" is the one CreateDatabase's address names, and trust lets it
        // connect without a password.
        if (!c->Run(Quote(c->m_bin + "/initdb") + " -D " + Quote(c->m_dir + "/data") +
                    " -A trust -U standin -E UTF8 --no-sync --no-instructions >" + Quote(c->m_dir + "/initdb.log") +
                    " 2>&1")) {
            throw std::runtime_error("initdb failed; see " + c->m_dir + "/initdb.log");
        }
        c->Start();
        return c;
    }();
    return cluster.get();
}

PostgresCluster::~PostgresCluster() {
    Run(Quote(m_bin + "/pg_ctl") + " -D " + Quote(m_dir + "/data") + " -m immediate stop >/dev/null 2>&1");
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
}

bool PostgresCluster::Run(const std::string& command) const {
    // Redirections in the command belong to the outer shell, so they are opened by the calling
    // user, not by m_user.
    std::string line = m_user.empty() ? command : "runuser -u " + m_user + " -- " + command;
    return std::system(line.c_str()) == 0;
}

void PostgresCluster::Start() {
    // Unix socket in the private folder only: no TCP port to collide with other test runs.
    std::string options = "-k " + m_dir + " -c listen_addresses= -c fsync=off -c max_connections=200";
    // -w makes pg_ctl wait, for 60 seconds at most, until the server is up, so callers can connect
    // as soon as this returns.
    if (!Run(Quote(m_bin + "/pg_ctl") + " -D " + Quote(m_dir + "/data") + " -l " + Quote(m_dir + "/server.log") +
             " -w -t 60 -o " + Quote(options) + " start >/dev/null 2>&1")) {
        throw std::runtime_error("pg_ctl start failed; see " + m_dir + "/server.log");
    }
}

// Immediate mode skips the shutdown checkpoint, so the next Start has to recover from the
// write-ahead log.
void PostgresCluster::Kill() {
    Run(Quote(m_bin + "/pg_ctl") + " -D " + Quote(m_dir + "/data") + " -m immediate stop >/dev/null 2>&1");
}

std::string PostgresCluster::CreateDatabase() {
    std::string name = "standin_" + std::to_string(++m_databases);
    std::string base = "postgresql://standin@/";
    pqxx::connection c(base + "postgres?host=" + m_dir);
    // CREATE DATABASE cannot run inside a transaction block, hence the nontransaction. The first
    // call makes standin_1, and host names the socket folder.
    pqxx::nontransaction w(c);
    w.exec("CREATE DATABASE " + name);
    return base + name + "?host=" + m_dir;
}

std::string PostgresCluster::StoredBytes() const {
    std::string bytes;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir + "/data")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

// PostgreSQL ignores both arguments and makes a new database on each call. Throws when the cluster
// cannot run, so tests use STANDIN_SKIP_WITHOUT_DATABASE first.
std::string FreshDatabase(const TempFolder& dir, const std::string& name) {
    if (!UsePostgres()) return dir.File(name + ".sqlite");
    PostgresCluster* cluster = PostgresCluster::Get();
    if (!cluster) throw std::runtime_error(PostgresCluster::SkipReason());
    return cluster->CreateDatabase();
}

void ExecSql(const std::string& target, const std::string& sql) {
    standin::Database db(target);
    db.Acquire()->Exec(sql.c_str());
}

// A missing row and an empty text give the same result. The statement is declared after its
// connection and so is destroyed before it.
std::string QuerySql(const std::string& target, const std::string& sql) {
    standin::Database db(target);
    auto c = db.Acquire();
    auto q = c->Prepare(sql.c_str());
    return q->Step() ? q->Text(0) : std::string();
}

}  // namespace standin_test
