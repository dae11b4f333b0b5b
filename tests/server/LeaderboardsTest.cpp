// Leaderboards over the score service: saving keeps each player's best of a day, and the list
// options (order, duplicates, paging, a player's own entry and rank, periods, friends).

#include "ServiceFixture.h"


namespace standin_test {
namespace {

// Fills the table lb once for the whole suite, then reads it back under many list options. The
// suite's tests share one service process, so those that save valid scores use tables of their own
// and leave lb as it was seeded. SaveKeepsTheBetterScoreOfTheDay expects lb to be the only table
// and therefore has to run before the tests that create others. The last test stands apart from
// the fixture, with its own database and two processes, because it has to change the schema
// between them.
class Leaderboards : public ServiceTest {
protected:
    static void SetUpTestSuite() {
        // Has to come first: Process() and Target() are used below.
        ServiceTest::SetUpTestSuite();
        httplib::Client client("127.0.0.1", Process().Port());
        Tallyon t(client, kCatalogApp);
        t.Init();
        // Without further arguments a save keeps one entry for the player, the highest; passing
        // true for duplicates adds an entry beside the earlier one.
        auto save = [&](const char* player, int points, bool duplicates = false, bool highest = true) {
            Json score = {{"playerid", player}, {"playername", std::string("N-") + player}, {"points", points},
                          {"table", "lb"}, {"allowduplicates", duplicates}, {"highest", highest}};
            return t.Call("leaderboards", "save", score);
        };
        save("alice", 100);
        save("alice", 150);                 // better: replaces her entry of the day
        s_worse = save("alice", 120);       // worse: kept out
        save("bob", 120);
        save("bob", 130, true);             // a second entry
        save("carol", 90);
        save("dave", 200);
        // One plain score each for dave and erin, which the update below moves back in both day
        // and created_at; 864000 and 3456000 seconds are 10 and 40 days. That leaves five players
        // for all time, four within 30 days and three within 7 days or today.
        save("erin", 50);
        // Age dave's score by 10 days and erin's by 40, as if saved then.
        ExecSql(Target(),
                "UPDATE scores SET day = day - 10, created_at = created_at - 864000 WHERE player_id = 'dave';"
                "UPDATE scores SET day = day - 40, created_at = created_at - 3456000 WHERE player_id = 'erin';");
    }
    // Reply to alice's worse save, kept from the suite setup for the test that checks it.
    static inline Json s_worse;
};

// One list request and what it must answer. The table is lb unless the options name another.
struct ListCase {
    const char* name;
    Json options;
    std::vector<std::pair<std::string, int>> expected;  // player, points, in order
    // Entries that match before paging, so it can exceed the size of expected: one entry per page
    // still reports 5.
    int numscores;
    std::vector<int> ranks = {};  // when given, the entries' ranks
};

TEST_F(Leaderboards, SaveKeepsTheBetterScoreOfTheDay) {
    EXPECT_EQ(s_worse["success"], true);
    EXPECT_EQ(s_worse["submitted"], false);
    Tallyon t(Client(), kCatalogApp);
    t.Init();
    // A fraction is refused and the message names the member; the save after it fails for want of
    // a playerid.
    Json bad = t.Call("leaderboards", "save", {{"playerid", "x"}, {"points", 1.5}});
    EXPECT_EQ(bad["errorcode"], 107);
    EXPECT_NE(bad["errormessage"].get<std::string>().find("points"), std::string::npos);
    EXPECT_EQ(t.Call("leaderboards", "save", {{"points", 5}})["errorcode"], 107);
    Json tables = t.Call("leaderboards", "tables");
    EXPECT_EQ(tables["tables"], Json::array({"lb"}));
}

TEST_F(Leaderboards, ListOptions) {
    // Bob holds 120 and 130, so he shows 130 with highest first and 120 with lowest first. Asking
    // for one player gives numscores 1, but the rank still counts the others: carol is third today
    // behind 150 and 130, and second from the bottom after erin's 50. Leaving dave out lowers
    // numscores to 4 while alice keeps rank 2. Page 2 with two per page skips two entries and so
    // begins at rank 3.
    const std::vector<ListCase> cases = {
        {"all time, highest first, one entry per player",
         {},
         {{"dave", 200}, {"alice", 150}, {"bob", 130}, {"carol", 90}, {"erin", 50}},
         5,
         {1, 2, 3, 4, 5}},
        {"lowest first: each player's lowest",
         {{"highest", false}},
         {{"erin", 50}, {"carol", 90}, {"bob", 120}, {"alice", 150}, {"dave", 200}},
         5},
        {"lowest flag", {{"lowest", true}, {"perpage", 1}}, {{"erin", 50}}, 5},
        {"with duplicates",
         {{"allowduplicates", true}},
         {{"dave", 200}, {"alice", 150}, {"bob", 130}, {"bob", 120}, {"carol", 90}, {"erin", 50}},
         6},
        {"page 2 of 2 per page", {{"page", 2}, {"perpage", 2}}, {{"bob", 130}, {"carol", 90}}, 5, {3, 4}},
        {"page 0 reads page 1", {{"page", 0}, {"perpage", 1}}, {{"dave", 200}}, 5},
        {"past the last page", {{"page", 9}, {"perpage", 2}}, {}, 5},
        {"today", {{"mode", "today"}}, {{"alice", 150}, {"bob", 130}, {"carol", 90}}, 3, {1, 2, 3}},
        {"last 7 days", {{"mode", "last7days"}}, {{"alice", 150}, {"bob", 130}, {"carol", 90}}, 3},
        {"last 30 days", {{"mode", "last30days"}}, {{"dave", 200}, {"alice", 150}, {"bob", 130}, {"carol", 90}}, 4},
        {"a player's best and rank", {{"playerid", "bob"}}, {{"bob", 130}}, 1, {3}},
        {"a player's best, lowest first", {{"playerid", "carol"}, {"highest", false}}, {{"carol", 90}}, 1, {2}},
        {"a player's rank in a period", {{"playerid", "carol"}, {"mode", "today"}}, {{"carol", 90}}, 1, {3}},
        {"a player without scores", {{"playerid", "zed"}}, {}, 0},
        {"excluding a player", {{"playerid", "dave"}, {"excludeplayerid", true}, {"perpage", 1}}, {{"alice", 150}}, 4, {2}},
        {"friends", {{"friendslist", {"carol", "alice"}}}, {{"alice", 150}, {"carol", 90}}, 2},
        {"another table", {{"table", "none"}}, {}, 0},
    };
    Tallyon t(Client(), kCatalogApp);
    ASSERT_TRUE(t.Init().value("success", false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty braces give a null value, on which value() would throw, so it becomes an empty
        // object first.
        Json options = c.options.is_null() ? Json::object() : c.options;
        options["table"] = options.value("table", "lb");
        Json reply = t.Call("leaderboards", "list", options);
        ASSERT_EQ(reply["success"], true) << reply;
        EXPECT_EQ(reply["numscores"], c.numscores);
        // The loop below indexes the reply by the expected entries, so a size that differs must
        // end the test.
        ASSERT_EQ(reply["scores"].size(), c.expected.size()) << reply;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const Json& s = reply["scores"][i];
            EXPECT_EQ(s["playerid"], c.expected[i].first) << i;
            EXPECT_EQ(s["points"], c.expected[i].second) << i;
            if (!c.ranks.empty()) {
                EXPECT_EQ(s["rank"], c.ranks[i]) << i;
            }
        }
    }
    Json entry = t.Call("leaderboards", "list", {{"table", "lb"}, {"playerid", "alice"}})["scores"][0];
    EXPECT_EQ(entry["playername"], "N-alice");
    EXPECT_EQ(entry["table"], "lb");
    EXPECT_EQ(entry["rdate"], "just now");
    EXPECT_TRUE(entry["date"].is_number_integer());
    EXPECT_TRUE(entry["lastupdated"].is_number_integer());

    // An unknown period is an error, not a fall back to all time.
    EXPECT_EQ(t.Call("leaderboards", "list", {{"table", "lb"}, {"mode", "yesterday"}})["errorcode"], 107);
}

TEST_F(Leaderboards, SaveAndListAnswersThePageWithTheSavedEntry) {
    Tallyon t(Client(), kCatalogApp);
    ASSERT_TRUE(t.Init().value("success", false));
    // Saves 100 down to 94, so p6 already holds 94 when late saves the same points. The tie goes
    // to the earlier save: late is the eighth of 8 entries, and with three per page that is the
    // second entry of page 3. The request names no page.
    for (int i = 0; i < 7; ++i) {
        t.Call("leaderboards", "save", {{"playerid", "p" + std::to_string(i)}, {"points", 100 - i}, {"table", "sal"}});
    }
    Json reply = t.Call("leaderboards", "saveandlist",
                        {{"playerid", "late"}, {"playername", "Late"}, {"points", 94}, {"table", "sal"}, {"perpage", 3}});
    ASSERT_EQ(reply["success"], true) << reply;
    EXPECT_EQ(reply["numscores"], 8);
    EXPECT_EQ(reply["page"], 3);  // ranks 7 and 8 are on page 3
    ASSERT_EQ(reply["scores"].size(), 2u);
    EXPECT_EQ(reply["scores"][1]["playerid"], "late");
    EXPECT_EQ(reply["scores"][1]["rank"], 8);
}

TEST_F(Leaderboards, ASaveShowsInTheNextReadAtOnce) {
    Tallyon t(Client(), kCatalogApp);
    ASSERT_TRUE(t.Init().value("success", false));
    // The leader of the table, read anew on each call.
    auto top = [&] { return t.Call("leaderboards", "list", {{"table", "fresh"}, {"perpage", 1}})["scores"]; };
    t.Call("leaderboards", "save", {{"playerid", "f1"}, {"points", 10}, {"table", "fresh"}});
    EXPECT_EQ(top()[0]["playerid"], "f1");
    // Each save beats the one before (20, 30, 40), so a stale page would still name the previous
    // player.
    for (int i = 2; i <= 4; ++i) {
        std::string id = "f" + std::to_string(i);
        t.Call("leaderboards", "save", {{"playerid", id}, {"points", 10 * i}, {"table", "fresh"}});
        EXPECT_EQ(top()[0]["playerid"], id);  // read right after the save, read again at once
        EXPECT_EQ(top()[0]["playerid"], id);
    }
}

// The all-time board of each player's best (kept on every save, and filled by the schema
// migration for boards saved before) ranks like the full ranking of a period, ties included.
TEST(LeaderboardsBest, TheAllTimeBoardMatchesTheFullRankingAlsoAfterTheMigrationFillsIt) {
    STANDIN_SKIP_WITHOUT_DATABASE();
    TempFolder dir;
    std::string db = FreshDatabase(dir, "best");
    // Asks for each page twice, for all time and for the last 30 days. All scores are saved during
    // the test, so both cover the same entries and must agree. Returns the four all-time replies,
    // highest first and then lowest first, for comparison across the restart.
    auto pages = [](Tallyon& t) {
        Json all = Json::array();
        for (bool highest : {true, false}) {
            for (int page : {1, 2}) {
                Json options = {{"table", "best"}, {"perpage", 4}, {"page", page}, {"highest", highest}};
                Json allTime = t.Call("leaderboards", "list", options);
                options["mode"] = "last30days";
                Json period = t.Call("leaderboards", "list", options);
                EXPECT_EQ(allTime["scores"], period["scores"]) << highest << " page " << page;
                EXPECT_EQ(allTime["numscores"], period["numscores"]);
                all.push_back(allTime);
            }
        }
        return all;
    };
    // Outlives the block because the first process has to be gone before the table is dropped.
    Json before;
    {
        StandinProcess process(db);
        httplib::Client client("127.0.0.1", process.Port());
        Tallyon t(client, kOtherApp);
        ASSERT_TRUE(t.Init().value("success", false));
        // Duplicates are allowed, so a and b each keep two scores and have a different best in
        // each direction. Highest first, b and e tie at 70; lowest first, a and c tie at 50. Both
        // ties fall on ranks 3 and 4.
        const std::vector<std::pair<const char*, int>> saves = {
            {"a", 50}, {"b", 70}, {"c", 50}, {"a", 80}, {"d", 10}, {"e", 70}, {"b", 20}, {"f", 90}};
        for (const auto& [player, points] : saves) {
            t.Call("leaderboards", "save", {{"playerid", player}, {"points", points}, {"table", "best"}, {"allowduplicates", true}});
        }
        before = pages(t);
        // Six players, not the eight saves.
        EXPECT_EQ(before[0]["numscores"], 6);
    }
    // As a database of an earlier build: no best entries yet.
    ExecSql(db, UsePostgres() ? "DROP TABLE board_best; DELETE FROM schema_version WHERE version = 3"
                              : "DROP TABLE board_best; PRAGMA user_version = 2");
    // Starting on the altered database is what fills the best entries again.
    StandinProcess process(db);
    httplib::Client client("127.0.0.1", process.Port());
    Tallyon t(client, kOtherApp);
    ASSERT_TRUE(t.Init().value("success", false));
    EXPECT_EQ(pages(t), before);
}

}  // namespace
}  // namespace standin_test
