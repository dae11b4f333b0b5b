// The catalog across restarts: a changed catalog retires what it no longer lists without losing
// awards, and a start without --catalog keeps what the last one wrote.

#include "ServiceFixture.h"

#include <fstream>

namespace standin_test {
namespace {

// Starts the service as a child process on a fresh database and reads its answers over loopback
// HTTP through Tallyon. The first test runs four processes in turn on one database, so a later
// process knows of earlier ones through that database and the catalog it is given; each inner
// block destroys its process object before the next one starts. The second test keeps one process
// with --catalog-apps-only and sends it an app id that its catalog does not name.
constexpr const char* kApp = "d4d4d4d4d4d4d4d4d4d4d4d4";

// Writes a catalog with the single app kApp. Achievement k1 is in it either way, k2 only with
// withSecond, so two calls can differ in just that entry and the app's name.
void WriteCatalog(const std::string& path, const std::string& name, bool withSecond) {
    Json achievements = Json::array();
    achievements.push_back({{"achievement", "One"}, {"achievementkey", "k1"}, {"icon", "one.png"}});
    if (withSecond) achievements.push_back({{"achievement", "Two"}, {"achievementkey", "k2"}, {"points", 5}});
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a process reads it.
    std::ofstream(path) << Json{{"apps", {{{"appid", kApp}, {"name", name}, {"achievements", achievements}}}}}.dump();
}

TEST(StandinCatalog, ChangesRetireAchievementsAndAbsenceKeepsThem) {
    STANDIN_SKIP_WITHOUT_DATABASE();
    TempFolder dir;
    std::string db = FreshDatabase(dir, "c");
    // Lists the achievements as player p sees them, in reply order, with a plus sign after those
    // that carry a player member. Once p has saved Two, the result is One, Two+.
    auto names = [](Tallyon& t) {
        std::vector<std::string> result;
        Json list = t.Call("achievements", "list", {{"playerid", "p"}});
        for (const auto& a : list["achievements"]) {
            result.push_back(a["achievement"].get<std::string>() + (a.contains("player") ? "+" : ""));
        }
        return result;
    };
    WriteCatalog(dir.File("v1.json"), "First Name", true);
    {
        StandinProcess process(db, {"--catalog", dir.File("v1.json")});
        httplib::Client client("127.0.0.1", process.Port());
        Tallyon t(client, kApp);
        EXPECT_EQ(t.Init()["appname"], "First Name");
        // The later steps look for this award, so the test stops here if it was not made.
        ASSERT_TRUE(t.Call("achievements", "save", {{"achievement", "Two"}, {"achievementkey", "k2"}, {"playerid", "p"}})
                        .value("success", false));
        EXPECT_EQ(names(t), (std::vector<std::string>{"One", "Two+"}));
    }
    WriteCatalog(dir.File("v2.json"), "Second Name", false);
    {
        StandinProcess process(db, {"--catalog", dir.File("v2.json")});
        httplib::Client client("127.0.0.1", process.Port());
        Tallyon t(client, kApp);
        EXPECT_EQ(t.Init()["appname"], "Second Name");
        EXPECT_EQ(names(t), (std::vector<std::string>{"One"}));
        // Player q has no award yet, so the refusal cannot stem from the one p already holds.
        EXPECT_EQ(t.Call("achievements", "save", {{"achievement", "Two"}, {"achievementkey", "k2"}, {"playerid", "q"}})
                      ["errorcode"],
                  301);
    }
    // Written now but not passed to the next process, which must still answer with the second name
    // and a single achievement.
    WriteCatalog(dir.File("v3.json"), "Third Name", true);
    {
        StandinProcess process(db);  // no catalog: the database keeps the last one
        httplib::Client client("127.0.0.1", process.Port());
        Tallyon t(client, kApp);
        EXPECT_EQ(t.Init()["appname"], "Second Name");
        EXPECT_EQ(names(t), (std::vector<std::string>{"One"}));
    }
    {
        // Listed again, the achievement comes back with the award made before.
        StandinProcess process(db, {"--catalog", dir.File("v3.json")});
        httplib::Client client("127.0.0.1", process.Port());
        Tallyon t(client, kApp);
        t.Init();
        EXPECT_EQ(names(t), (std::vector<std::string>{"One", "Two+"}));
    }
}

TEST(StandinCatalog, AClosedCatalogServesOnlyTheAppsItNames) {
    STANDIN_SKIP_WITHOUT_DATABASE();
    TempFolder dir;
    StandinProcess process(FreshDatabase(dir, "closed"), {"--catalog", FixturePath("catalog.json"), "--catalog-apps-only"});
    httplib::Client client("127.0.0.1", process.Port());
    EXPECT_EQ(Tallyon(client, kCatalogApp).Init()["success"], true);
    Json unknown = Tallyon(client, kOtherApp).Init();
    EXPECT_EQ(unknown["success"], false);
    EXPECT_EQ(unknown["errorcode"], 103);
    // Registration and event logging take the app id by other routes and under other member names
    // (app_id, game_id), so the closed catalog is checked there as well as at Init.
    Json registered = PostJson(client, "/api/user_data/register",
                               Json{{"app_id", kOtherApp}, {"email", "c@example.com"}, {"nickname", "closedUser"},
                                    {"password", "secret1"}});
    EXPECT_FALSE(registered.contains("sessionKey")) << registered;
    Json tracked = PostJson(client, "/log", Json{{"event", "play"}, {"game_id", kOtherApp}});
    EXPECT_EQ(tracked["errorcode"], 103) << tracked;
}

}  // namespace
}  // namespace standin_test
