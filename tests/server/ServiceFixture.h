#pragma once
// One kovra-standin per test suite, with the test catalog; tests use their own players and tables
// so that they do not depend on each other. The database is SQLite or PostgreSQL (TestDatabase.h).

#include "StandinTest.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace standin_test {

inline constexpr const char* kCatalogApp = "a1a1a1a1a1a1a1a1a1a1a1a1";  // named by tests/server/catalog.json
inline constexpr const char* kOtherApp = "b2b2b2b2b2b2b2b2b2b2b2b2";   // registered on first use

class ServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<TempFolder>();
        if (UsePostgres() && !PostgresCluster::Get()) return;
        s_target = FreshDatabase(*s_dir, "standin");
        s_process = std::make_unique<StandinProcess>(s_target,
                                                     std::vector<std::string>{"--catalog", FixturePath("catalog.json")});
    }
    static void TearDownTestSuite() {
        s_process.reset();
        s_dir.reset();
    }
    void SetUp() override {
        if (!s_process) GTEST_SKIP() << PostgresCluster::SkipReason();
        m_client = std::make_unique<httplib::Client>("127.0.0.1", s_process->Port());
        m_client->set_read_timeout(20, 0);
    }
    httplib::Client& Client() { return *m_client; }
    static StandinProcess& Process() { return *s_process; }
    // The service's database as --db names it.
    static const std::string& Target() { return s_target; }

    static inline std::unique_ptr<TempFolder> s_dir;
    static inline std::string s_target;
    static inline std::unique_ptr<StandinProcess> s_process;
    std::unique_ptr<httplib::Client> m_client;
};

}  // namespace standin_test
