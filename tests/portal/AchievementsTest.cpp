// Achievements: the records' reply rules, the icon address, the guest queue kept across a
// restart, unlocking and listing against a service that holds the game's catalog, and the icon
// download's faults.

#include "PortalTest.h"
#include "ScriptedServer.h"

#include <httplib.h>

#include <algorithm>

#include "../services/TempDir.h"
#include "economy/GameKeys.h"
#include "flow/GameAchievements.h"
#include "platform/net/WebClient.h"
#include "platform/storage/KeyValueStore.h"
#include "portal/achievements/PAchievements.h"
#include "portal/achievements/PlayerAchievement.h"
#include "portal/tallyon/Tallyon.h"
#include "portal/window/ListScreens.h"

namespace portaltest {
namespace {

using portal::Json;
using portal::Kovra;
using portal::PlayerAchievement;
using Difficulty = portal::PlayerAchievement::Difficulty;

// Takes the parse result's value without a check, so pass it only text that is valid JSON.
Json Parse(const std::string& text) { return *services::ParseJson(text).value; }

// The game's catalog names these (server/catalog.json and the settings).
const char* const kFirstFinish = "First Finish";
// The key has to match the one the service holds for this name, since a logged-in unlock with it
// is expected to succeed. The guest tests compare it as plain text.
const char* const kFirstFinishKey = "7c1d2e9a4b";
const char* const kCleanRide = "Clean Ride";
const char* const kCleanRideKey = "3f8a0b6c2d";

// Builds a record from each reply and reads it back through the accessors. A missing key and an
// explicit null can mean different things: without "fields" the record still has a field set,
// while "fields":null leaves it without one.
TEST(PlayerAchievementRecord, ReplyEntriesFollowTheRecordsRules) {
    struct Case {
        const char* reply;
        bool unlocked;
        // The match is on exact lower-case words: "easy" gives Easy, while "Easy", "legendary" and
        // null give Unknown.
        Difficulty difficulty;
        bool fieldsPresent;
        std::size_t friends;  // awards in the friends list; npos: no list
    };
    // A player object marks the achievement as unlocked, and a null or missing one leaves it
    // locked. In the friends list [{"playerid":"f"},7] the 7 is not an object and is skipped, so
    // one award remains.
    const Case cases[] = {
        {R"({"achievement":"A","difficulty":"easy"})", false, Difficulty::Easy, true, std::string::npos},
        {R"({"achievement":"A","player":null,"difficulty":"medium","fields":null})", false, Difficulty::Medium, false,
         std::string::npos},
        {R"({"achievement":"A","player":{"playerid":"p","awards":2,"date":86400},"difficulty":"hard"})", true,
         Difficulty::Hard, true, std::string::npos},
        {R"({"achievement":"A","difficulty":"Easy","friends":[{"playerid":"f"},7]})", false, Difficulty::Unknown, true, 1},
        {R"({"achievement":"A","difficulty":null,"fields":{"x":1}})", false, Difficulty::Unknown, true, std::string::npos},
        {R"({"achievement":"A","difficulty":"legendary"})", false, Difficulty::Unknown, true, std::string::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const PlayerAchievement a(Parse(c.reply));
        EXPECT_EQ(a.HasUserUnlocked(), c.unlocked);
        EXPECT_EQ(PlayerAchievement::ParseDifficulty(a.difficulty()), c.difficulty);
        EXPECT_EQ(a.fields().has_value(), c.fieldsPresent);
        EXPECT_FALSE(a.allowduplicates());
        // The record takes "player" out of the raw fields once it has read it, so the key is gone
        // even for the reply that carries a player object.
        EXPECT_FALSE(a.ContainsKey("player"));
        if (c.friends == std::string::npos)
            EXPECT_FALSE(a.friends().has_value());
        else
            EXPECT_EQ(a.friends()->size(), c.friends);
    }
    // The award's date is in seconds since the Unix epoch, so 86400 is one day after it. Like
    // "player" above, "date" is consumed and does not stay among the raw fields.
    const PlayerAchievement award(Parse(R"({"player":{"playerid":"p","awards":2,"date":86400}})"));
    EXPECT_EQ(award.player()->awards(), 2);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(award.player()->date()), 86400);
    EXPECT_FALSE(award.player()->ContainsKey("date"));

    const PlayerAchievement dated(Parse(R"({"updated_at":"2026-12-25T10:30:00Z"})"));
    EXPECT_EQ(std::chrono::system_clock::to_time_t(dated.updated_at()), 1798194600);
    // A missing, empty or unreadable time falls back to the moment the record is built. That
    // moment comes slightly after this reading, hence the comparison within a minute instead of an
    // exact one.
    const auto now = std::chrono::system_clock::now();
    for (const char* text : {R"({})", R"({"updated_at":""})", R"({"updated_at":"soon"})"})
        EXPECT_LT(std::chrono::abs(PlayerAchievement(Parse(text)).updated_at() - now), std::chrono::minutes(1)) << text;
}

// The address is the image base, the app id, the encoded icon name and one query parameter.
// Without a referring page the parameter is the app id, otherwise it is the host of that page.
TEST(PlayerAchievementRecord, IconAddressNamesTheAppAndTheReferringDomain) {
    Kovra::AppId = "5e1f0c3a9b7d42e68a1c0f3b";
    const std::string base = services::Settings::Current().achievementImageBase + Kovra::AppId + "/badge.png";
    struct Case {
        const char* referer;
        std::string query;
    };
    // The scheme, path and file name of the referring page are dropped. A file address has no
    // host, so it still selects the host form but with an empty value.
    const Case cases[] = {
        {"", "?client_id=5e1f0c3a9b7d42e68a1c0f3b"},
        {"https://games.example.com/play/ravik/index.html", "?host=games.example.com"},
        {"http://games.example.com", "?host=games.example.com"},
        {"file:///home/me/game.html", "?host="},
    };
    for (const Case& c : cases) EXPECT_EQ(PlayerAchievement::IconUrl("badge.png", c.referer), base + c.query) << c.referer;
    // The icon name is encoded as a single path segment: the space becomes %20 and each slash %2F,
    // so "a b/../c.png" cannot climb out of the app's folder.
    EXPECT_EQ(PlayerAchievement::IconUrl("a b/../c.png", ""),
              services::Settings::Current().achievementImageBase + Kovra::AppId +
                  "/a%20b%2F..%2Fc.png?client_id=5e1f0c3a9b7d42e68a1c0f3b");
    // The app id is static and this test has no fixture to reset it, so it is cleared by hand for
    // the tests that follow.
    Kovra::AppId.clear();
}

// A client on a save file, restarted as a new run of the game would be.
class GuestQueue : public PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        Open();
    }
    // PlayerPrefs was given a bare pointer to the store, so the store is kept until the base
    // tear-down is over, in case anything there still reads or writes preferences.
    void TearDown() override {
        PortalTest::TearDown();
        store.reset();
    }
    void Open() {
        store = std::make_unique<storage::KeyValueStore>(folder.Path() / "prefs.sqlite");
        storage::PlayerPrefs::Use(store.get());
    }
    // Ends one run and starts the next on the same file. The old engine goes first, while its
    // preferences are still attached, then the static state, then the store. Client references
    // taken before this call belong to the old engine, so fetch the client again afterwards.
    void Restart() {
        engine.reset();
        Kovra::ResetProcessState();
        storage::PlayerPrefs::Use(nullptr);
        // Closed before Open, because the assignment there would build the new store before
        // releasing the old one and both would have the file open at once.
        store.reset();
        Open();
        engine = std::make_unique<engine::Engine>();
        // A new engine knows no templates, and without this one Kovra::I() throws when it has to
        // create the client.
        portal::RegisterKovraTemplate(*engine);
        engine->Service<services::WebPoll>();
    }

    // Declared before the store so that it is destroyed after it, when the save file is already
    // closed.
    servicestest::TempDir folder;
    std::unique_ptr<storage::KeyValueStore> store;
};

TEST_F(GuestQueue, AGuestsUnlockIsQueuedOnceWithoutCallbackAndSurvivesARestart) {
    Kovra& client = InitializedClient();
    int called = 0;
    client.UnlockAchievement({kFirstFinish, kFirstFinishKey}, [&](std::exception_ptr) { ++called; });
    // The queue is keyed by name, so a second unlock of the same achievement neither adds an entry
    // nor replaces the first key.
    client.UnlockAchievement({kFirstFinish, "another-key"}, [&](std::exception_ptr) { ++called; });
    client.UnlockAchievement(kCleanRide, kCleanRideKey);
    // Gives a callback that was merely postponed the chance to arrive, so that the zero below
    // means it was dropped.
    Frames(5);
    EXPECT_EQ(called, 0);
    ASSERT_EQ(client.GuestAchievements.size(), 2u);
    EXPECT_EQ(client.GuestAchievements.find(kFirstFinish)->second, kFirstFinishKey);

    Restart();
    Kovra& again = InitializedClient();
    ASSERT_EQ(again.GuestAchievements.size(), 2u);
    EXPECT_EQ(again.GuestAchievements.find(kFirstFinish)->second, kFirstFinishKey);
    EXPECT_EQ(again.GuestAchievements.find(kCleanRide)->second, kCleanRideKey);

    // Emptied, it stays empty in the next run too.
    again.GuestAchievements.clear();
    Restart();
    EXPECT_TRUE(InitializedClient().GuestAchievements.empty());
}

TEST_F(GuestQueue, AStoredQueueThatDoesNotReadIsDropped) {
    // The preference key depends on the app id, so the id is set just long enough to build it. It
    // is cleared again because Initialize treats an id already in place as a repeated call and
    // skips its work.
    Kovra::AppId = AppId();
    const std::string key = Kovra::PrefsKey(portal::GuestAchievementQueue::PrefsKey);
    Kovra::AppId.clear();
    // Three ways to be unreadable: no JSON at all, an array where an object is expected, and an
    // object whose key is a number instead of a string.
    for (const char* stored : {"not json", R"(["First Finish"])", R"({"First Finish": 7})"}) {
        SCOPED_TRACE(stored);
        storage::PlayerPrefs::SetString(key, stored);
        // Capturing starts before the restart so that a message logged while the queue loads is
        // not missed.
        engine::Log::Capture log;
        Restart();
        EXPECT_TRUE(InitializedClient().GuestAchievements.empty());
        EXPECT_TRUE(log.ContainsSubstring("do not read"));
        // The bad text is also removed from the store, so the next run does not stumble over it
        // again.
        EXPECT_FALSE(storage::PlayerPrefs::HasKey(key));
    }
}

// A service that holds the game's catalog (as the operator of the real one would), one for the
// test program.
std::string CatalogServiceAddress() { return CatalogStandin().BaseUrl(); }

class CatalogService : public PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        url = std::make_unique<ScopedPortalUrl>(CatalogServiceAddress());
    }
    // The address stays redirected until the base tear-down is done, so a request sent while the
    // client closes still goes to the catalog service.
    void TearDown() override {
        PortalTest::TearDown();
        url.reset();
    }
    std::unique_ptr<ScopedPortalUrl> url;
};

TEST_F(CatalogService, UnlockingTwiceCallsBackOnceEachAndTheListShowsItWithItsIcon) {
    Kovra& client = InitializedClient();
    // The service is shared by the whole test program, so a fresh player id is needed for the
    // count of one unlocked achievement below to hold.
    LogInAs(UniqueName("pid"), "Rider");
    std::vector<std::exception_ptr> answers;
    for (int i = 0; i < 2; ++i)
        client.UnlockAchievement({kFirstFinish, kFirstFinishKey}, [&](std::exception_ptr e) { answers.push_back(e); });
    ASSERT_TRUE(RunUntil([&] { return answers.size() == 2; }));
    // Two answers have arrived by now; the extra frames would reveal a third.
    Frames(10);
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& e : answers) EXPECT_FALSE(e) << portal::ErrorMessage(e);

    // A wrong key is the service's failure, handed over as the score service's error.
    std::exception_ptr wrong;
    // A null exception pointer also means success, so a separate flag tells an answer from no
    // answer yet.
    bool done = false;
    client.UnlockAchievement({kCleanRide, "not-its-key"}, [&](std::exception_ptr e) {
        wrong = e;
        done = true;
    });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_TRUE(portal::ErrorIs<portal::TallyonException>(wrong));

    bool closed = false;
    // This callback belongs to the closing of the window and is checked after CloseGui. The
    // arrival of the list is seen through the current user's Achievements instead.
    client.ListAchievements([&](std::exception_ptr e) {
        EXPECT_FALSE(e);
        closed = true;
    });
    auto& achievements = Kovra::User::Current->Achievements;
    ASSERT_TRUE(RunUntil([&] { return !achievements.empty(); }));
    auto* screen = client.Gui->Cfsm.GetState<portal::ListAchievementsState>();
    EXPECT_TRUE(client.Gui->Cfsm.IsActive<portal::ListAchievementsState>());
    EXPECT_EQ(screen->achievements().size(), achievements.size());
    // The two unlocks of one achievement count once, and the attempt with the wrong key does not
    // count, which leaves 1.
    EXPECT_EQ(client.Gui->StatusText, "Congratulations! You have unlocked 1 achievement.");
    std::shared_ptr<PlayerAchievement> first;
    for (const auto& a : achievements) {
        EXPECT_EQ(a->HasUserUnlocked(), a->achievement() == kFirstFinish) << a->achievement();
        if (a->achievement() == kFirstFinish) first = a;
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(first->DifficultyValue, Difficulty::Easy);
    EXPECT_FALSE(first->DateAchieved.empty());
    // Icons are fetched separately from the list, so the texture can still be null when the
    // entries are already there.
    ASSERT_TRUE(RunUntil([&] { return first->IconTexture != nullptr; }));
    EXPECT_GT(first->IconTexture->width, 0);
    // The cache is keyed by the full icon address. The empty referrer gives the client_id form,
    // which must be the one the download used.
    EXPECT_EQ(portal::AchievementIconCache::Find(PlayerAchievement::IconUrl(first->icon(), "")), first->IconTexture);

    client.CloseGui();
    EXPECT_TRUE(closed);
}

TEST_F(CatalogService, AGuestSeesTheAchievementsAllLocked) {
    Kovra& client = InitializedClient();
    client.ListAchievements(nullptr);
    auto& achievements = Kovra::User::Current->Achievements;
    ASSERT_TRUE(RunUntil([&] { return !achievements.empty(); }));
    for (const auto& a : achievements) EXPECT_FALSE(a->HasUserUnlocked()) << a->achievement();
    EXPECT_EQ(client.Gui->StatusText, "");
}

// The error is reported before the call returns, with no frame run in between. With a callback it
// is handed over, and without one it is thrown.
TEST_F(PortalTest, ListAchievementsWithoutAnAppIdFailsToTheCallbackOrThrows) {
    Kovra& client = Kovra::I();
    std::exception_ptr error;
    client.ListAchievements([&](std::exception_ptr e) { error = e; });
    EXPECT_TRUE(portal::ErrorIs<portal::InvalidOperationException>(error));
    EXPECT_THROW(client.ListAchievements(nullptr), portal::InvalidOperationException);
}

// Icons from a server of the test's own: one without an icon, one whose icon is no picture.
TEST_F(PortalTest, AMissingIconOrOneThatIsNoPictureIsLoggedAndLeavesNone) {
    ScriptedServer server;
    // Status and content type both claim a picture, so the fault can show only when the body is
    // decoded.
    server.On("/achievements/" + AppId() + "/broken.png", Reply{200, "<html>not a picture</html>", "image/png"});
    ScopedPortalUrl url(server.BaseUrl());
    // Set directly instead of through Initialize, which would start a handshake that this server
    // has no scripted reply for.
    Kovra::AppId = AppId();
    Kovra& client = Kovra::I();
    engine::Log::Capture log;
    auto none = std::make_shared<PlayerAchievement>(Parse(R"({"achievement":"Nothing","icon":""})"));
    auto broken = std::make_shared<PlayerAchievement>(Parse(R"({"achievement":"Broken","icon":"broken.png"})"));
    PlayerAchievement::AsyncCache(none, client);
    PlayerAchievement::AsyncCache(broken, client);
    // An empty icon name is reported at once, since there is nothing to download; the broken
    // picture needs frames to run until its reply is in.
    EXPECT_TRUE(log.Contains("Achievement Nothing had no icon!"));
    ASSERT_TRUE(RunUntil([&] { return log.Contains("Image failed to load for achievement Broken"); }));
    EXPECT_FALSE(broken->IconTexture);
    EXPECT_EQ(server.Requests("/achievements/" + AppId() + "/broken.png").size(), 1u);
}

// The guest queue of one run, a restart, and one login that empties it at a catalog service.
class GuestQueueAtLogin : public GuestQueue {
protected:
    // The address is redirected before the base set-up and restored after the base tear-down, so
    // it covers the whole life of the client, restarts included.
    void SetUp() override {
        url = std::make_unique<ScopedPortalUrl>(CatalogServiceAddress());
        GuestQueue::SetUp();
    }
    void TearDown() override {
        GuestQueue::TearDown();
        url.reset();
    }
    std::unique_ptr<ScopedPortalUrl> url;
};

TEST_F(GuestQueueAtLogin, AQueueKeptAcrossARestartIsEmptiedByOneLogin) {
    const std::string email = UniqueName("guest") + "@ravik.example";
    const std::string password = "queue-pass-1";
    {
        httplib::Client http(CatalogServiceAddress());
        const Json body = {{"app_id", AppId()}, {"email", email}, {"nickname", "Guesty"}, {"password", password}};
        // The result is true for any HTTP response, so a refused registration would show at the
        // login below and not here.
        ASSERT_TRUE(http.Post("/api/user_data/register", services::WriteJson(body), "application/json"));
    }
    Kovra& client = InitializedClient();
    client.UnlockAchievement(kFirstFinish, kFirstFinishKey);
    client.UnlockAchievement(kCleanRide, kCleanRideKey);

    Restart();
    Kovra& again = InitializedClient();
    ASSERT_EQ(again.GuestAchievements.size(), 2u);
    bool loggedIn = false;
    again.Login(email, password, [&](Kovra::UserPtr user, std::exception_ptr error) {
        EXPECT_FALSE(error) << portal::ErrorMessage(error);
        // Stays false on a failed login, so the wait below then runs out and fails the test.
        loggedIn = user != nullptr;
    });
    ASSERT_TRUE(RunUntil([&] { return loggedIn; }));
    EXPECT_TRUE(again.GuestAchievements.empty());
    // The login empties the queue by sending its unlocks. The list is asked for after those
    // requests have ended, or it could miss some of them.
    ASSERT_TRUE(RunUntil([] { return net::WebClient::Shared().ActiveCount() == 0; }));

    portal::PAchievementOptions options;
    // Asks the service itself for this player's achievements, so the result does not rest on what
    // the client remembers.
    options.playerid(Kovra::User::Current->Pid);
    std::vector<std::string> unlocked;
    bool listed = false;
    portal::Tallyon::Achievements().List(options, [&](const portal::PAchievements::AchievementList& list, const portal::PResponse&) {
        for (const auto& a : list)
            if (a->HasUserUnlocked()) unlocked.push_back(a->achievement());
        listed = true;
    });
    ASSERT_TRUE(RunUntil([&] { return listed; }));
    std::sort(unlocked.begin(), unlocked.end());
    EXPECT_EQ(unlocked, (std::vector<std::string>{kCleanRide, kFirstFinish}));

    // Sent unlocks must not come back from the save file in the next run.
    Restart();
    EXPECT_TRUE(InitializedClient().GuestAchievements.empty());
}

}  // namespace
}  // namespace portaltest

namespace portaltest {
namespace {

// The game's events earn the catalog's achievements; a guest's wait in the queue.
TEST_F(PortalTest, TheGamesEventsEarnTheirAchievements) {
    namespace keys = economy::keys;
    using storage::PlayerPrefs;
    Kovra& client = InitializedClient();
    // Names come out in alphabetical order and not in the order earned: "Clean Ride" is listed
    // before "First Finish" although it is queued later.
    auto queued = [&] {
        std::vector<std::string> names;
        for (const auto& [name, key] : client.GuestAchievements) names.push_back(name);
        return names;
    };
    // A ride resumed at a checkpoint on level 3, slower than any target.
    PlayerPrefs::SetInt(keys::levelMax, 4);
    // The arguments are the level, the time in seconds and whether the ride began at the level's
    // start. Stored progress is read from the preferences, so it has to be written before each
    // call.
    flow::achievements::LevelFinished(3, 80, false);
    EXPECT_EQ(queued(), std::vector<std::string>{"First Finish"});
    EXPECT_EQ(client.GuestAchievements.find("First Finish")->second, settings().achievementKeys.firstFinish);

    // A user level earns nothing; level 1 from its start under the target time earns two more.
    flow::achievements::LevelFinished(0, 10, true);
    // One second over the target adds Clean Ride but not Against the Clock; one second under it,
    // in the next call, adds that too.
    flow::achievements::LevelFinished(1, flow::achievements::kAgainstTheClockSeconds + 1, true);
    EXPECT_EQ(queued(), (std::vector<std::string>{"Clean Ride", "First Finish"}));
    flow::achievements::LevelFinished(1, flow::achievements::kAgainstTheClockSeconds - 1, true);
    EXPECT_EQ(client.GuestAchievements.count("Against the Clock"), 1u);

    // Level 8 unlocked, and then every level with a best time.
    PlayerPrefs::SetInt(keys::levelMax, flow::achievements::kHalfwayLevel);
    // Best times for levels 1 to 13 leave one of the 14 open, so Trials Master has to wait for the
    // time set for level 14 below.
    for (int n = 1; n < 14; ++n) PlayerPrefs::SetFloat(keys::Best(n), 60);
    flow::achievements::LevelFinished(7, 60, false);
    EXPECT_EQ(client.GuestAchievements.count("Halfway There"), 1u);
    EXPECT_EQ(client.GuestAchievements.count("Trials Master"), 0u);
    PlayerPrefs::SetFloat(keys::Best(14), 60);
    flow::achievements::LevelFinished(14, 60, false);
    EXPECT_EQ(client.GuestAchievements.count("Trials Master"), 1u);

    // Ten crashes over all levels.
    PlayerPrefs::SetInt(keys::CrashedLevelTimes(2), 6);
    PlayerPrefs::SetInt(keys::CrashedLevelTimes(5), 3);
    // The stored counts add up to 6 + 3 = 9, one short. Crashed reads the counters without adding
    // a crash of its own, or this call would already reach ten; 6 + 4 does.
    flow::achievements::Crashed();
    EXPECT_EQ(client.GuestAchievements.count("Crash Test Dummy"), 0u);
    PlayerPrefs::SetInt(keys::CrashedLevelTimes(5), 4);
    flow::achievements::Crashed();
    EXPECT_EQ(client.GuestAchievements.count("Crash Test Dummy"), 1u);

    flow::UnlockGameAchievement(flow::GameAchievement::NewWheels);
    flow::UnlockGameAchievement(flow::GameAchievement::LuckySpin);
    // Six names were earned by the rides and crashes above and two are unlocked directly.
    // Achievements earned again by later calls add no entry.
    EXPECT_EQ(client.GuestAchievements.size(), 8u);
}

TEST_F(PortalTest, WithoutThePortalTheGamesEventsDoNothing) {
    // The test fetches no client first, so the call has to return quietly without queueing
    // anything.
    flow::UnlockGameAchievement(flow::GameAchievement::FirstFinish);
    EXPECT_FALSE(storage::PlayerPrefs::HasKey(std::string(portal::GuestAchievementQueue::PrefsKey)));
}

}  // namespace
}  // namespace portaltest
