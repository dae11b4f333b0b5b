// User levels: the rating rule, the checks made before anything is sent, the list reply's rules
// against a scripted service, and a level stored, listed, loaded and rated on the real one.

#include "PortalTest.h"
#include "ScriptedServer.h"

#include "portal/tallyon/PResponse.h"
#include "portal/userlevels/PPlayerLevels.h"
#include "portal/window/ListScreens.h"

namespace portaltest {
namespace {

using portal::Json;
using portal::Kovra;
using portal::PlayerLevel;

Json Parse(const std::string& text) { return *services::ParseJson(text).value; }

TEST(PlayerLevelRecord, RatingIsTheWholeNumberAverage) {
    struct Case {
        const char* reply;
        double rating;
    };
    // The average is cut, not rounded: 7 / 2 = 3.5 gives 3, and 10 / 4 = 2.5 gives 2 even when
    // both numbers arrive as strings. Zero or missing votes give 0 whatever the score, so there is
    // no division by zero.
    const Case cases[] = {
        {R"({"votes":0,"score":0})", 0}, {R"({"votes":0,"score":9})", 0}, {R"({"votes":2,"score":7})", 3},
        {R"({"votes":3,"score":30})", 10}, {R"({"votes":"4","score":"10"})", 2}, {R"({})", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PlayerLevel(Parse(c.reply)).rating(), c.rating) << c.reply;

    const PlayerLevel level(Parse(R"({"levelid":"L1","date":86400,"fields":null,"data":"{}"})"));
    // The date is read as seconds since the Unix epoch; 86400 is exactly one day after it.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(level.date()), 86400);
    // The date is reached through its accessor and is not listed among the record's keys.
    EXPECT_FALSE(level.ContainsKey("date"));
    // An explicit null and a missing member differ: null leaves the fields without a value, while
    // an empty record still has them.
    EXPECT_FALSE(level.fields().has_value());
    EXPECT_TRUE(PlayerLevel(Parse(R"({})")).fields().has_value());
}

// A score service of the test's own: the handshake, then the player-levels replies it is given.
class ScriptedLevels : public PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        // The handshake and the level requests share one path, so the handler tells them apart by
        // the "section" member of the body.
        server.On("/v1", [this](const Received& r) {
            const Json body = Parse(r.body);
            if (body.value("section", "") == "init")
                return Reply{200, R"({"success":true,"errorcode":0,"appsession":"tok","appname":"Ravik"})"};
            // The test body changes this text while the server may be answering, so both sides
            // take the mutex.
            std::lock_guard<std::mutex> lock(mutex);
            return Reply{200, levelsReply};
        });
        url = std::make_unique<ScopedPortalUrl>(server.BaseUrl());
    }
    void TearDown() override {
        url.reset();
        PortalTest::TearDown();
    }
    std::size_t LevelRequests() const {
        std::size_t n = 0;
        // The comparison adds 1 or 0, so handshake requests on the same path are left out of the
        // count.
        for (const Received& r : server.Requests("/v1")) n += Parse(r.body).value("section", "") == "playerlevels";
        return n;
    }

    std::mutex mutex;
    std::string levelsReply;
    std::unique_ptr<ScopedPortalUrl> url;
    // Declared last and therefore destroyed first: the handler uses the mutex and the reply text
    // above, which must outlive it.
    ScriptedServer server;
};

TEST_F(ScriptedLevels, ListRepliesGiveTheLevelsAndTheTruncatedCount) {
    InitializedClient();
    struct Case {
        const char* reply;
        std::size_t levels;
        std::int32_t count;
    };
    // The count comes from "numlevels" and not from the list, so 5 can stand beside no levels at
    // all. 7.9 is cut to 7, and the bare 3 in the list is skipped, leaving two levels. A count
    // sent as a string gives 0.
    const Case cases[] = {
        {R"({"success":true,"errorcode":0,"numlevels":5})", 0, 5},
        {R"({"success":true,"errorcode":0,"numlevels":7.9,"levels":[{"levelid":"a"},3,{"levelid":"b"}]})", 2, 7},
        {R"({"success":true,"errorcode":0,"numlevels":"12","levels":[]})", 0, 0},
        {R"({"success":true,"errorcode":0})", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        {
            // The lock ends with this block, before the request is made. Held any longer, it would
            // block the handler while the test waits for its reply.
            std::lock_guard<std::mutex> lock(mutex);
            levelsReply = c.reply;
        }
        bool done = false;
        portal::PPlayerLevelOptions options;
        portal::Tallyon::PlayerLevels().List(
            options, [&](const std::optional<std::vector<PlayerLevel>>& levels, std::int32_t count, const portal::PResponse&) {
                // A failed ASSERT leaves just this lambda; done then stays false and the wait
                // below fails the test.
                ASSERT_TRUE(levels.has_value());
                EXPECT_EQ(levels->size(), c.levels);
                EXPECT_EQ(count, c.count);
                done = true;
            });
        ASSERT_TRUE(RunUntil([&] { return done; }));
    }
}

TEST_F(ScriptedLevels, AFailedListLeavesTheLevelsEmptyAndReachesTheClosingCallback) {
    Kovra& client = InitializedClient();
    {
        std::lock_guard<std::mutex> lock(mutex);
        levelsReply = R"({"success":false,"errorcode":503,"errormessage":"Down for maintenance"})";
    }
    // A placeholder entry, so that the list being empty right after the call shows that ListLevels
    // clears old results before a reply arrives.
    client.UserLevels.emplace_back();
    std::exception_ptr closedWith;
    bool closed = false;
    client.ListLevels([&](std::exception_ptr e) {
        closedWith = e;
        closed = true;
    });
    EXPECT_TRUE(client.UserLevels.empty());
    EXPECT_TRUE(client.Gui->Cfsm.IsActive<portal::ListUserLevelsState>());
    EXPECT_EQ(client.Gui->StatusText, "Loading worldwide user maps...");
    ASSERT_TRUE(RunUntil([&] { return client.UserLevelsException != nullptr; }));
    // The window shows a general text, while the exception keeps the service's own code and
    // message for the closing callback.
    EXPECT_EQ(client.Gui->StatusText, "Please check your connection. The server may be down for maintenance.");
    // The callback given to ListLevels runs during this call, with no frame in between, and
    // receives the error that the listing left behind.
    client.CloseGui();
    ASSERT_TRUE(closed);
    EXPECT_EQ(portal::ErrorMessage(closedWith), "503: Down for maintenance");
}

TEST_F(ScriptedLevels, RefusedBeforeSending) {
    Kovra& client = InitializedClient();
    // Lets the requests of the start-up settle, so that the count taken next is a steady base for
    // the comparison at the end.
    Frames(3);
    const std::size_t before = LevelRequests();
    PlayerLevel level;
    level.levelid("L1");

    // Ratings: 11 and -1 fail at the client, 0 at the section, all without a request.
    for (int rating : {11, -1, 0}) {
        SCOPED_TRACE(rating);
        std::exception_ptr error;
        int calls = 0;
        client.RateLevel(level, rating, [&](const PlayerLevel& l, std::int32_t r, std::exception_ptr e) {
            EXPECT_EQ(l.levelid(), "L1");
            EXPECT_EQ(r, rating);
            error = e;
            ++calls;
        });
        // No frame has run since the call, so the refusal must have reached the callback before
        // RateLevel returned.
        EXPECT_EQ(calls, 1);
        if (rating == 0) {
            EXPECT_TRUE(portal::ErrorIs<portal::TallyonException>(error));
            // The text is the code, a colon and the message, which is empty here.
            EXPECT_EQ(portal::ErrorMessage(error), "401: ");
        } else {
            EXPECT_TRUE(portal::ErrorIs<portal::ArgumentOutOfRangeException>(error));
            EXPECT_EQ(portal::ErrorMessage(error), "Rating must be out of ten!");
        }
    }
    // With no callback to take the error, the refusal is thrown instead. LoadLevel does the same
    // further down.
    EXPECT_THROW(client.RateLevel(level, 11, nullptr), portal::ArgumentOutOfRangeException);

    // Saving and loading need a login.
    std::exception_ptr error;
    client.SaveLevel("Mine", "{}", [&](const std::optional<PlayerLevel>& l, std::exception_ptr e) {
        EXPECT_FALSE(l);
        error = e;
    });
    EXPECT_EQ(portal::ErrorMessage(error), "Operation requires user to be Logged in.");
    EXPECT_THROW(client.LoadLevel(level, nullptr), portal::InvalidOperationException);

    // A level that the writer's escapes take over the limit: 20,000 "é" are 40,000 bytes of
    // UTF-8 but 120,000 as sent.
    LogInAs("p1", "Rider");
    std::string wide;
    for (int i = 0; i < 20000; ++i) wide += "\xC3\xA9";
    client.SaveLevel("Wide", wide, [&](const std::optional<PlayerLevel>&, std::exception_ptr e) { error = e; });
    EXPECT_TRUE(portal::ErrorIs<portal::ArgumentOutOfRangeException>(error));
    EXPECT_NE(portal::ErrorMessage(error).find("120000 bytes"), std::string::npos) << portal::ErrorMessage(error);

    // Gives a request that was wrongly queued the time to leave before the counts are compared.
    Frames(5);
    EXPECT_EQ(LevelRequests(), before);
}

TEST_F(PortalTest, ALevelIsStoredListedLoadedAndRated) {
    Kovra& client = InitializedClient();
    // A fresh player and title keep this run apart from levels that earlier runs may have stored.
    const std::string pid = UniqueName("author");
    LogInAs(pid, "Author \xC3\xA9");
    // The literal is in three pieces because hex escapes are not processed inside a raw string;
    // the compiler joins them into one text.
    const std::string data = R"({"name":"Level0","children":[{"name":"StartPosition"}],"note":"caf)"
                             "\xC3\xA9"
                             R"( \"quoted\""})";
    std::optional<PlayerLevel> saved;
    std::exception_ptr error;
    client.SaveLevel(UniqueName("Track"), data, [&](const std::optional<PlayerLevel>& l, std::exception_ptr e) {
        saved = l;
        error = e;
    });
    // Waiting for either outcome lets a failure end the wait at once and show its message, instead
    // of running into the time limit.
    ASSERT_TRUE(RunUntil([&] { return saved || error; }));
    ASSERT_FALSE(error) << portal::ErrorMessage(error);
    ASSERT_FALSE(saved->levelid().empty());
    EXPECT_EQ(saved->playerid(), pid);

    client.ListLevels(nullptr);
    ASSERT_TRUE(RunUntil([&] { return !client.UserLevels.empty(); }));
    bool listed = false;
    // The service may hold other levels too, so the saved one is searched for by its id and not
    // expected at a fixed place.
    for (const PlayerLevel& l : client.UserLevels) listed = listed || l.levelid() == saved->levelid();
    EXPECT_TRUE(listed);
    client.CloseGui();

    // Another player loads and rates it.
    LogInAs(UniqueName("rider"), "Rider");
    std::optional<PlayerLevel> loaded;
    client.LoadLevel(*saved, [&](const std::optional<PlayerLevel>& l, std::exception_ptr e) {
        loaded = l;
        error = e;
    });
    ASSERT_TRUE(RunUntil([&] { return loaded || error; }));
    ASSERT_FALSE(error) << portal::ErrorMessage(error);
    // Quotes and non-ASCII text must survive the whole trip unchanged, as the data is compared as
    // text and not as parsed JSON.
    EXPECT_EQ(loaded->data(), data);
    EXPECT_EQ(loaded->playername(), "Author \xC3\xA9");

    bool rated = false;
    client.RateLevel(*loaded, 10, [&](const PlayerLevel&, std::int32_t rating, std::exception_ptr e) {
        EXPECT_EQ(rating, 10);
        EXPECT_FALSE(e) << portal::ErrorMessage(e);
        rated = true;
    });
    ASSERT_TRUE(RunUntil([&] { return rated; }));
    // Cleared so that the next wait cannot be satisfied by the copy loaded before the rating.
    loaded.reset();
    client.LoadLevel(*saved, [&](const std::optional<PlayerLevel>& l, std::exception_ptr) { loaded = l; });
    ASSERT_TRUE(RunUntil([&] { return loaded.has_value(); }));
    // The level is new, so this is its first vote, and the average is 10 / 1 = 10.
    EXPECT_EQ(loaded->votes(), 1);
    EXPECT_EQ(loaded->rating(), 10);
}

}  // namespace
}  // namespace portaltest
