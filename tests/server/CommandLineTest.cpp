// The command line of kovra-standin: bad arguments and unusable files end with one line on
// standard error and status 2; SIGINT and SIGTERM stop it cleanly without losing data.

#include "StandinTest.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

namespace standin_test {
namespace {

// Runs the kovra-standin program with chosen arguments and checks its exit status and output.
// RunStandin serves the runs that end by themselves and hands back status, standard output and
// standard error; StandinProcess serves those that must stay up while a test talks to them. The
// refusals are a table of cases that share one set of checks, and the signal test carries a token
// from one process to the next over the same database.
TEST(StandinCommandLine, BadArgumentsAndFilesExitWithStatus2AndOneLine) {
    TempFolder dir;
    std::string db = dir.File("x.sqlite");
    std::ofstream(dir.File("not-a-db.sqlite")) << "this is not an SQLite database, just some text to fill a page";
    std::ofstream(dir.File("bad-catalog.json")) << R"({"apps": [{"appid": "xyz", "name": "A"}]})";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Text that the error line must contain: the option, file or catalog member at fault.
        const char* mentions;
    };
    // Port 0 lets the system pick a free port, so a case aimed at another argument does not fail
    // over a port in use. With no arguments at all, the message has to name --port. 70000 lies
    // above 65535, the highest TCP port.
    const std::vector<Case> cases = {
        {"nothing", {}, "--port"},
        {"no db", {"--port", "0"}, "--db"},
        {"no port", {"--db", db}, "--port"},
        {"port not a number", {"--port", "x", "--db", db}, "--port"},
        {"port out of range", {"--port", "70000", "--db", db}, "--port"},
        {"value missing", {"--db", db, "--port"}, "--port"},
        {"unknown option", {"--port", "0", "--db", db, "--bogus"}, "--bogus"},
        {"too few iterations", {"--port", "0", "--db", db, "--pbkdf2-iterations", "10"}, "--pbkdf2-iterations"},
        {"db in a missing folder", {"--port", "0", "--db", dir.File("missing/x.sqlite")}, "missing/x.sqlite"},
        {"db not a database", {"--port", "0", "--db", dir.File("not-a-db.sqlite")}, "not-a-db.sqlite"},
        {"catalog missing", {"--port", "0", "--db", db, "--catalog", dir.File("none.json")}, "none.json"},
        {"catalog bad member", {"--port", "0", "--db", db, "--catalog", dir.File("bad-catalog.json")},
         "apps[0].appid"},
        {"geoip missing", {"--port", "0", "--db", db, "--geoip", dir.File("none.csv")}, "none.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = RunStandin(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Needed before the next check: on an empty string, find gives npos and size() - 1 wraps
        // round to the same value, so the two would compare equal.
        ASSERT_FALSE(r.err.empty());
        // The first line break is also the last character, which means exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(r.err.rfind("kovra-standin: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    }
}

TEST(StandinCommandLine, RefusesAPortThatAnotherServiceHolds) {
    // A second service on the same port would otherwise take part of the requests to its own database.
    TempFolder dir;
    StandinProcess first(dir.File("first.sqlite"));
    RunResult second = RunStandin({"--port", std::to_string(first.Port()), "--db", dir.File("second.sqlite")});
    EXPECT_EQ(second.status, 2);
    EXPECT_NE(second.err.find("cannot bind 127.0.0.1:" + std::to_string(first.Port())), std::string::npos) << second.err;
    EXPECT_TRUE(first.Alive());
}

TEST(StandinCommandLine, HelpDocumentsTheIterationOption) {
    RunResult r = RunStandin({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--pbkdf2-iterations"), std::string::npos);
    EXPECT_NE(r.out.find("default 600000"), std::string::npos);
}

TEST(StandinCommandLine, StopsCleanlyOnSigintAndSigtermAndKeepsData) {
    STANDIN_SKIP_WITHOUT_DATABASE();
    TempFolder dir;
    std::string db = FreshDatabase(dir, "s");
    std::string token;
    // Both rounds use the same database, so the second also checks what the first left behind
    // after SIGINT.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        StandinProcess process(db);
        httplib::Client client("127.0.0.1", process.Port());
        Tallyon tallyon(client, "c3c3c3c3c3c3c3c3c3c3c3c3");
        if (token.empty()) {
            ASSERT_TRUE(tallyon.Init().value("success", false));
            token = tallyon.Token();
        } else {
            // A token issued before the restart still signs requests.
            Tallyon again(client, "c3c3c3c3c3c3c3c3c3c3c3c3");
            // This client never calls Init; the body is signed by hand with the token from the
            // first round.
            std::string body = again.Body("gamevars", "load", Json::object());
            EXPECT_TRUE(again.Send(body, Sign(body, token)).value("success", false));
        }
        // Status 0 means the process ended by itself after the signal.
        EXPECT_EQ(process.Stop(signal), 0);
    }
}

}  // namespace
}  // namespace standin_test
