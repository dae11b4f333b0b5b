// Leaderboards: scores posted and read back ranked through the real services, the order, page,
// period and table rules as the score service receives them (scripted), the best-score read,
// the date helpers, and one whole player's road: register, post a time, read it ranked, log out,
// log in again.

#include "PortalTest.h"
#include "ScriptedServer.h"

#include "portal/window/Screens.h"

namespace portaltest {
namespace {

using portal::Highscore;
using portal::Json;
using portal::Kovra;
using User = portal::Kovra::User;

// Meant for text known to be JSON: the parsed value is taken without a check.
Json Parse(const std::string& text) { return *services::ParseJson(text).value; }

// Turns the client's callback operations into plain calls that wait. Each helper starts one
// operation, runs the engine until it has finished and returns its error, where null means
// success. That is why the tests write ASSERT_FALSE(Post(...)). A wait that times out also returns
// null, but the failed EXPECT_TRUE has then marked the test already.
class Leaderboards : public PortalTest {
protected:
    // Posts and waits; the callback's error.
    std::exception_ptr Post(std::int32_t score, const std::string& table) {
        bool done = false;
        std::exception_ptr failure;
        Kovra::I().PostHighscore(score, table, [&](std::int64_t posted, std::exception_ptr error) {
            done = true;
            failure = error;
            // The callback names the score it belongs to, and does so for failed posts as well.
            EXPECT_EQ(posted, score);
        });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return failure;
    }
    // Reads a page and waits for its entries (the list is filled when the reply arrives).
    std::vector<Highscore> Page(const std::string& table, std::optional<std::int32_t> page = 1) {
        Kovra& client = Kovra::I();
        // No callback is passed, because a leaderboard's callback runs only when its screen
        // closes. The end of the read is seen from the controls becoming usable again.
        client.Leaderboard(table, nullptr, page);
        EXPECT_TRUE(RunUntil([&] { return client.Gui->Interactable; }));
        EXPECT_FALSE(client.LeaderboardException) << portal::ErrorFullText(client.LeaderboardException);
        return client.Highscores;
    }
    // Returns only the error. The score and rank that were read end up in User::BestScore() and in
    // the current user's Rank.
    std::exception_ptr BestScore(const std::string& table) {
        bool done = false;
        std::exception_ptr failure;
        Kovra::I().GetBestScore(table, [&](std::exception_ptr error) {
            done = true;
            failure = error;
        });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return failure;
    }
    std::exception_ptr LogIn(const Account& account) {
        bool done = false;
        std::exception_ptr failure;
        Kovra::I().Login(account.email, account.password, [&](Kovra::UserPtr, std::exception_ptr error) {
            done = true;
            failure = error;
        });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return failure;
    }
};

// One player's whole way through the real services, with a rival's better time already in the
// table, so that the order and the rank have something to show.
TEST_F(Leaderboards, RegisterPostATimeReadItRankedLogOutAndLogInAgain) {
    // A table of its own, so that exactly two entries are expected whatever earlier runs have
    // stored.
    const std::string table = UniqueName("level");
    Kovra& client = Kovra::I();
    // Has to be set before the first post, since it decides that lower times rank higher in this
    // table.
    client.TimerLeaderboard = true;

    // A rival sets the better time first.
    LoggedInClient();
    ASSERT_FALSE(Post(3100, table));
    client.Logout(nullptr);

    const Account me = NewAccount();
    ASSERT_FALSE(RegisterThroughClient(me));
    const std::string pid = Kovra::CurrentUser()->Pid;
    ASSERT_FALSE(Post(4520, table));
    // The recent score is set by the post itself, without any read.
    EXPECT_EQ(User::CurrentScore(), 4520);
    EXPECT_TRUE(client.ReverseLeaderboard);  // a timer table ranks the lower time first

    const std::vector<Highscore> page = Page(table);
    ASSERT_EQ(page.size(), 2u);
    // 3100 comes before 4520 although it was posted by someone else; the player is second, which
    // matches the rank of 2 read below.
    EXPECT_EQ(page[0].Score, 3100);
    EXPECT_EQ(page[1].Score, 4520);
    EXPECT_EQ(page[1].Nickname, me.nickname);
    EXPECT_EQ(page[1].Pid, pid);
    EXPECT_FALSE(page[1].UpdatedAtReadable.empty());
    ASSERT_FALSE(BestScore(table));
    EXPECT_EQ(User::BestScore(), 4520);
    EXPECT_EQ(Kovra::CurrentUser()->Rank, 2);

    client.Logout(nullptr);
    // Logging out clears the best score, so the 4520 after the next login must have come from the
    // service.
    EXPECT_EQ(User::BestScore(), 0);
    ASSERT_FALSE(LogIn(me));
    ASSERT_FALSE(BestScore(table));
    EXPECT_EQ(User::BestScore(), 4520);
    EXPECT_EQ(Kovra::CurrentUser()->Rank, 2);
}

TEST_F(Leaderboards, EmptyBestScoreAndTheDefaultTable) {
    LoggedInClient();
    // Values other than zero go in first, so that the zeros below prove that reading an empty
    // table writes them.
    User::SetBestScore(9);
    Kovra::CurrentUser()->Rank = 9;
    ASSERT_FALSE(BestScore(UniqueName("empty")));
    EXPECT_EQ(User::BestScore(), 0);
    EXPECT_EQ(Kovra::CurrentUser()->Rank, 0);
    EXPECT_TRUE(Kovra::I().BestScoreList.empty());

    // "Default" and the empty name are the default table, which a plain post also reaches.
    bool done = false;
    // The overload without a table name; the reads below show where the score went.
    Kovra::I().PostHighscore(77, [&](std::int64_t, std::exception_ptr error) {
        done = true;
        EXPECT_FALSE(error) << portal::ErrorFullText(error);
    });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    ASSERT_FALSE(BestScore("Default"));
    // At least 77 and not exactly 77, because the default table is shared and the player may
    // already have a better score there.
    EXPECT_GE(User::BestScore(), 77);
    Page("");
    EXPECT_EQ(Kovra::I().LeaderboardTable, "highscores");
}

// Collects what each operation does when its requirement is missing: report to the callback,
// throw, or keep the score and stay silent.
TEST_F(Leaderboards, OperationsThatNeedALoginOrAnAppId) {
    Kovra& client = Kovra::I();
    // Starts with one entry, so an empty list afterwards shows that the callback really ran and
    // was given no entries.
    std::vector<Highscore> shown{Highscore{}};
    std::exception_ptr noAppId;
    // The error arrives before Leaderboard returns; no frame is run between the call and the
    // check.
    client.Leaderboard("t", [&](const std::vector<Highscore>& list, std::exception_ptr error) {
        shown = list;
        noAppId = error;
    });
    EXPECT_EQ(portal::ErrorMessage(noAppId), "AppId is null or empty,please Initialise Kovra with your App-ID in Awake()");
    EXPECT_TRUE(shown.empty());

    InitializedClient();
    User::SetCurrentScore(0);
    bool called = false;
    // Unlike SubmitScore below, a post while logged out reports no error. The score is remembered,
    // and the callback is not called even ten frames later.
    client.PostHighscore(55, "t", [&](std::int64_t, std::exception_ptr) { called = true; });
    EXPECT_EQ(User::CurrentScore(), 55);  // kept for after a login

    std::exception_ptr submit, best;
    client.SubmitScore(56, "t", [&](std::int64_t, std::exception_ptr e) { submit = e; });
    client.GetBestScore([&](std::exception_ptr e) { best = e; });
    EXPECT_EQ(portal::ErrorMessage(submit), "Operation requires user to be Logged in.");
    EXPECT_EQ(portal::ErrorMessage(best), "Operation requires user to be Logged in.");
    try {
        // There is no callback here to take an error, so calling it without the leaderboard on
        // screen throws.
        client.RefreshLeaderboard();
        ADD_FAILURE() << "expected InvalidOperationException";
    } catch (const portal::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "RefreshLeaderboard must be called while leaderboard is active.");
    }
    Frames(10);
    EXPECT_FALSE(called);
}

// ---------------------------------------------------------------------------------------------
// What the score service receives, and the replies it may choose.

class ScriptedLeaderboards : public Leaderboards {
protected:
    // The replies are in place before the address is switched and the client initialised, because
    // the client's handshake is answered by this server too.
    void SetUp() override {
        Leaderboards::SetUp();
        // Every call to the score service arrives at this one path, so the body has to tell them
        // apart. The "init" section gets a session; anything else, a read or a post alike, gets
        // the current listReply.
        server.On("/v1", [this](const Received& r) {
            const Json body = Parse(r.body);
            if (body.value("section", "") == "init")
                return Reply{200, R"({"success":true,"errorcode":0,"appsession":"tok","appname":"Ravik"})"};
            // The lock pairs with the one in SetListReply, so a reply is never read while it is
            // being replaced.
            std::lock_guard<std::mutex> lock(mutex);
            return Reply{200, listReply};
        });
        server.On("/api/user_data/login", Reply{200, R"({"user":{"nickname":"Ann","pid":"p1"},"sessionKey":"s1"})"});
        url = std::make_unique<ScopedPortalUrl>(server.BaseUrl());
        InitializedClient();
    }
    void TearDown() override {
        // Done by hand because the members alone would go in the wrong order: the server is
        // declared last and would be destroyed before the address is restored.
        url.reset();
        Leaderboards::TearDown();
    }
    void SetListReply(std::string reply) {
        std::lock_guard<std::mutex> lock(mutex);
        listReply = std::move(reply);
    }
    // The bodies of the score-service calls of one action since the last call.
    std::vector<Json> Sent(const std::string& action) {
        // Looks at everything from index seen onwards and does not move that index. Asking twice
        // gives the same calls again, which lets tests use this inside RunUntil; only Forget sets
        // a new starting point.
        std::vector<Json> out;
        auto all = server.Requests("/v1");
        for (std::size_t i = seen; i < all.size(); ++i) {
            Json body = Parse(all[i].body);
            if (body.value("action", "") == action) out.push_back(body);
        }
        return out;
    }
    // Call it just before the action under test, so that the handshake, a login or an earlier case
    // is not counted.
    void Forget() { seen = server.Requests("/v1").size(); }

    std::mutex mutex;
    // The default is a successful read of an empty table, enough for tests that only look at what
    // was sent.
    std::string listReply = R"({"success":true,"errorcode":0,"scores":[],"numscores":0})";
    std::size_t seen = 0;
    std::unique_ptr<ScopedPortalUrl> url;
    // Declared last and so destroyed first: its handler uses the mutex and the reply text above,
    // which must still exist as long as it can run.
    ScriptedServer server;
};

// Compares what the caller asks for with what goes over the wire, and then checks which settings a
// refresh takes over.
TEST_F(ScriptedLeaderboards, PagePeriodOrderAndTableRules) {
    Kovra& client = Kovra::I();
    // The first fields are the arguments and the timer flag, those starting with "sent" the values
    // expected in the request. Pages below 1 become 1, so both 0 and -4 are sent as page 1.
    struct Case {
        const char* what;
        std::string table;
        std::optional<std::int32_t> page;
        std::optional<Kovra::LeaderboardMode> mode;
        bool timer;
        std::string sentTable;
        int sentPage;
        const char* sentMode;
        bool sentHighest;
    };
    const Case cases[] = {
        {"page 0 shows page 1", "Level3", 0, std::nullopt, false, "Level3", 1, "alltime", true},
        {"a negative page too", "Level3", -4, Kovra::LeaderboardMode::Today, false, "Level3", 1, "today", true},
        {"page and period are kept", "Level3", 3, Kovra::LeaderboardMode::Last7Days, false, "Level3", 3, "last7days", true},
        {"Default reads highscores", "Default", 2, Kovra::LeaderboardMode::Last30Days, false, "highscores", 2, "last30days", true},
        {"timer tables rank low first", "default", 1, Kovra::LeaderboardMode::AllTime, true, "highscores", 1, "alltime", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A timer table sets this flag and nothing clears it again, so each case starts from
        // false.
        client.ReverseLeaderboard = false;
        client.TimerLeaderboard = c.timer;
        Forget();
        client.Leaderboard(c.table, nullptr, c.page, c.mode);
        EXPECT_TRUE(client.Gui->Cfsm.IsActive<portal::LeaderboardState>());
        ASSERT_TRUE(RunUntil([&] { return client.Gui->Interactable; }));
        auto lists = Sent("list");
        ASSERT_EQ(lists.size(), 1u);
        const Json& sent = lists[0];
        EXPECT_EQ(sent["table"], c.sentTable);
        EXPECT_EQ(sent["page"], c.sentPage);
        EXPECT_EQ(sent["perpage"], 10);
        EXPECT_EQ(sent["mode"], c.sentMode);
        // "highest" is the reverse of the timer flag: true ranks high scores first, false puts low
        // times on top.
        EXPECT_EQ(sent["highest"], c.sentHighest);
        EXPECT_EQ(sent["allowduplicates"], false);
        EXPECT_EQ(client.ReverseLeaderboard, c.timer);
    }
    // Duplicates of one player are listed only when asked for.
    Forget();
    client.Leaderboard("Level3", nullptr, 1, std::nullopt, true);
    ASSERT_TRUE(RunUntil([&] { return !Sent("list").empty(); }));
    EXPECT_EQ(Sent("list")[0]["allowduplicates"], true);
    EXPECT_TRUE(client.AllowDuplicateLeaderboardResults);
    // The timer flag leaves the reverse order set.
    client.TimerLeaderboard = false;
    EXPECT_TRUE(client.ReverseLeaderboard);
    Forget();
    client.RefreshLeaderboard();
    ASSERT_TRUE(RunUntil([&] { return !Sent("list").empty(); }));
    // The refresh takes no arguments and uses the client's settings. The reverse order left by the
    // timer case still holds, although the timer flag is off again, so "highest" stays false.
    EXPECT_EQ(Sent("list")[0]["highest"], false);
    EXPECT_EQ(Sent("list")[0]["mode"], "alltime");
}

TEST_F(ScriptedLeaderboards, AReadWithoutPageAlsoReadsTheBestScoreWhenLoggedIn) {
    Kovra& client = Kovra::I();
    // A page other than 1, so that the check below shows a read without a page going back to the
    // first.
    client.LeaderboardPage = 5;
    Forget();
    client.Leaderboard("Level3", nullptr);
    ASSERT_TRUE(RunUntil([&] { return client.Gui->Interactable; }));
    // A few more frames give a second request the time to appear, so that the count of one means
    // something.
    Frames(3);
    EXPECT_EQ(client.LeaderboardPage, 1);
    EXPECT_EQ(Sent("list").size(), 1u);  // logged out: the page only

    bool done = false;
    client.Login("ann@example.com", "secret1", [&](Kovra::UserPtr, std::exception_ptr) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    SetListReply(R"({"success":true,"errorcode":0,"numscores":1,"scores":[{"playername":"Ann","playerid":"p1","points":4520,"rank":3,"lastupdated":86400,"rdate":"1 day ago"}]})");
    Forget();
    client.Leaderboard("Level3", nullptr);
    // Two reads are expected, one for the page and one for the player's best score, and both get
    // the same scripted reply. The score is waited for as well, since the controls may be usable
    // before it has been stored.
    ASSERT_TRUE(RunUntil([&] { return Sent("list").size() == 2 && client.Gui->Interactable && User::BestScore() == 4520; }));
    auto lists = Sent("list");
    // The two requests may arrive in either order. Only the best-score read names a player, so
    // that field tells which is which.
    const Json& best = lists[0].contains("playerid") ? lists[0] : lists[1];
    EXPECT_EQ(best["playerid"], "p1");
    EXPECT_EQ(best["table"], "Level3");
    EXPECT_EQ(Kovra::CurrentUser()->Rank, 3);
    ASSERT_EQ(client.Highscores.size(), 1u);
    const Highscore& entry = client.Highscores[0];
    EXPECT_EQ(entry.Nickname, "Ann");
    EXPECT_EQ(entry.Pid, "p1");
    EXPECT_EQ(entry.Score, 4520);
    EXPECT_EQ(entry.Rank, 0);  // ranks come with best-score reads only
    EXPECT_EQ(entry.RDate, "1 day ago");
    // 86400 seconds are one day after the start of Unix time, 2 January 1970 in UTC. The entry
    // shows it in the client's own short form and keeps the service's "1 day ago" separately.
    EXPECT_EQ(entry.UpdatedAtReadable, Highscore::ShortDate(Highscore::UnixToDateTime(86400)));
}

// Follows one post to the wire, then one failure to the three places that report it, and last the
// names that are turned down before anything is sent.
TEST_F(ScriptedLeaderboards, PostsAndFailuresOfTheScoreService) {
    Kovra& client = Kovra::I();
    bool done = false;
    client.Login("ann@example.com", "secret1", [&](Kovra::UserPtr, std::exception_ptr) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));

    SetListReply(R"({"success":true,"errorcode":0})");
    Forget();
    ASSERT_FALSE(Post(120, "Level3"));
    auto saves = Sent("save");
    ASSERT_EQ(saves.size(), 1u);
    // The player's id and name come from the scripted login, not from the call that posts the
    // score.
    EXPECT_EQ(saves[0]["playerid"], "p1");
    EXPECT_EQ(saves[0]["playername"], "Ann");
    EXPECT_EQ(saves[0]["points"], 120);
    EXPECT_EQ(saves[0]["table"], "Level3");
    EXPECT_EQ(saves[0]["allowduplicates"], false);
    EXPECT_EQ(saves[0]["highest"], true);
    // A post also makes its table the client's current one.
    EXPECT_EQ(client.LeaderboardTable, "Level3");

    // A failure reply reaches the post's callback, the best-score read's and the window.
    SetListReply(R"({"success":false,"errorcode":403,"errormessage":"Table locked"})");
    // The text joins the service's error code and message: 403 and "Table locked" become "403:
    // Table locked".
    EXPECT_EQ(portal::ErrorMessage(Post(121, "Level3")), "403: Table locked");
    EXPECT_EQ(portal::ErrorMessage(BestScore("Level3")), "403: Table locked");
    client.Leaderboard("Level3", nullptr, 1);
    ASSERT_TRUE(RunUntil([&] { return client.Gui->Interactable; }));
    EXPECT_TRUE(portal::ErrorIs<portal::TallyonException>(client.LeaderboardException));
    EXPECT_EQ(client.Gui->StatusText, "403: Table locked");

    // Table names no service could take are refused before sending.
    Forget();
    // One name is 65 characters long, one has a letter outside ASCII written as two bytes, and one
    // contains a line break. Posting and reading must refuse each of them.
    for (const std::string& bad : {std::string(65, 't'), std::string("l\xC3\xA9vel"), std::string("a\nb")}) {
        SCOPED_TRACE(bad);
        std::exception_ptr error;
        client.PostHighscore(1, bad, [&](std::int64_t, std::exception_ptr e) { error = e; });
        // Checked right after the call with no frame in between, so the refusal has to come at
        // once.
        EXPECT_TRUE(portal::ErrorIs<portal::ArgumentException>(error));
        client.Leaderboard(bad, [&](const std::vector<Highscore>&, std::exception_ptr e) { error = e; }, 1);
        EXPECT_TRUE(portal::ErrorIs<portal::ArgumentException>(error));
    }
    Frames(5);
    EXPECT_TRUE(Sent("save").empty());
    EXPECT_TRUE(Sent("list").empty());
}

TEST_F(ScriptedLeaderboards, SubmitHighScoreLogsInFirstThenPostsAndShowsTheTable) {
    Kovra& client = Kovra::I();
    SetListReply(R"({"success":true,"errorcode":0,"numscores":1,"scores":[{"playername":"Ann","playerid":"p1","points":88}]})");
    engine::Log::Capture log;
    // With nobody logged in, the score and its table are kept and the login screen opens in place
    // of a post.
    client.SubmitHighScore(88, "Level5");
    // Logged out: the login screen opens and nothing is posted yet.
    EXPECT_TRUE(client.Gui->Cfsm.IsActive<portal::LoginState>());
    Frames(5);
    EXPECT_TRUE(Sent("save").empty());

    // No callback is given, and yet the kept score is sent: the pending post does not depend on
    // one.
    client.Login("ann@example.com", "secret1", nullptr);  // what the login screen sends
    // Waits for the list as well as for the post, because the table is read and shown after the
    // score has been sent.
    ASSERT_TRUE(RunUntil([&] { return !Sent("save").empty() && client.Highscores.size() == 1; }));
    EXPECT_TRUE(log.Contains("User logged in: Nickname Ann"));
    EXPECT_EQ(Sent("save")[0]["table"], "Level5");
    EXPECT_EQ(Sent("save")[0]["points"], 88);
    Frames(30);  // past the login screen's goodbye: the leaderboard stays
    EXPECT_TRUE(client.Gui->Cfsm.IsActive<portal::LeaderboardState>());
    EXPECT_EQ(client.LeaderboardTable, "Level5");

    // Logged in: posted at once; the default table by any of its names. A leaderboard read's
    // callback is called when the screen closes, with the page it showed.
    Forget();
    std::vector<Highscore> closedWith;
    int closed = 0;
    client.SubmitHighScore(89, "default");
    // At least two reads, the page and the player's best score, as for any read without a page
    // while logged in.
    ASSERT_TRUE(RunUntil([&] { return Sent("list").size() >= 2 && client.Gui->Interactable; }));
    EXPECT_EQ(Sent("save")[0]["table"], "highscores");
    client.Leaderboard([&](const std::vector<Highscore>& list, std::exception_ptr error) {
        ++closed;
        closedWith = list;
        EXPECT_FALSE(error);
    }, 1);
    ASSERT_TRUE(RunUntil([&] { return client.Gui->Interactable && !client.Highscores.empty(); }));
    client.CloseGui();
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(closedWith.size(), 1u);
    // The entry is the scripted one with 88 points. The 89 just posted is not in it, since the
    // server's reply is fixed.
    EXPECT_EQ(closedWith[0].Score, 88);
}

TEST_F(ScriptedLeaderboards, OneEntryTooDeepToReadCostsOnlyThatEntry) {
    // A thousand arrays inside one another. The text is well-formed JSON, so its depth is the only
    // thing wrong with the second entry.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    SetListReply(R"({"success":true,"errorcode":0,"numscores":3,"scores":[{"playername":"A","points":3},)"
                 R"({"playername":"B","points":2,"fields":)" + deep + R"(},{"playername":"C","points":1}]})");
    engine::Log::Capture log;
    Kovra& client = Kovra::I();
    client.Leaderboard("Level3", nullptr, 1);
    ASSERT_TRUE(RunUntil([&] { return client.Gui->Interactable; }));
    EXPECT_FALSE(client.LeaderboardException) << portal::ErrorFullText(client.LeaderboardException);
    // The reply announces three scores, but the list holds just the two that could be read, in
    // their original order. The loss shows up in the log and not as an error of the read.
    ASSERT_EQ(client.Highscores.size(), 2u);
    EXPECT_EQ(client.Highscores[0].Nickname, "A");
    EXPECT_EQ(client.Highscores[1].Nickname, "C");
    EXPECT_TRUE(log.ContainsSubstring("1 list entries nested too deep to read were skipped"));
}

TEST(HighscoreDates, UnixSecondsAndShortDates) {
    EXPECT_EQ(Highscore::UnixToDateTime(0), std::chrono::system_clock::time_point{});
    // Fractions of a second are kept: 1.5 becomes 1500 ms. The next line does the same for times
    // before 1970, where a negative day counts backwards.
    EXPECT_EQ(Highscore::UnixToDateTime(1.5) - Highscore::UnixToDateTime(0), std::chrono::milliseconds(1500));
    EXPECT_EQ(Highscore::UnixToDateTime(-86400) - Highscore::UnixToDateTime(0), std::chrono::hours(-24));
    // Out-of-range and undefined inputs stay within what a date can show.
    EXPECT_FALSE(Highscore::ShortDate(Highscore::UnixToDateTime(1e300)).empty());
    // A value that is not a number is treated as the start of Unix time.
    EXPECT_EQ(Highscore::UnixToDateTime(std::nan("")), Highscore::UnixToDateTime(0));
    Highscore entry;
    // Setting the time also fills the readable text, so the two cannot drift apart when an entry
    // is changed this way.
    entry.UpdatedAtDt(Highscore::UnixToDateTime(1766664000));  // 2025-12-25 12:00 UTC
    EXPECT_EQ(entry.UpdatedAtReadable, Highscore::ShortDate(Highscore::UnixToDateTime(1766664000)));
    EXPECT_NE(entry.UpdatedAtReadable.find("25"), std::string::npos);
}

}  // namespace
}  // namespace portaltest
