// Achievements (list, unlock, stream, icons), player levels (save, load, list, rate) and the
// small sections (game variables, geo-IP, newsletter) over the score service.

#include "ServiceFixture.h"

namespace standin_test {
namespace {

// Sends requests to the score service's sections through one client and checks the JSON replies,
// which carry either a success flag with data or an error code. SetUp prepares the base fixture
// first, since the client is built on its connection, and requires a successful Init before any
// section is called. Within a test the steps build on each other: records saved early are what the
// later lists, ratings and counts are checked against.
class Sections : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        m_tallyon = std::make_unique<Tallyon>(Client(), kCatalogApp);
        // A reply without a success field counts as false here, so it fails the assertion rather
        // than throwing.
        ASSERT_TRUE(m_tallyon->Init().value("success", false));
    }
    // The record defaults to an empty object, for actions that take no parameters.
    Json Call(const std::string& section, const std::string& action, Json record = Json::object()) {
        return m_tallyon->Call(section, action, std::move(record));
    }
    std::unique_ptr<Tallyon> m_tallyon;
};

TEST_F(Sections, AchievementsUnlockOncePerPlayerAndShowInListAndStream) {
    // No playerid is sent, so the list holds bare definitions without a player entry.
    Json list = Call("achievements", "list");
    ASSERT_EQ(list["success"], true) << list;
    ASSERT_EQ(list["achievements"].size(), 2u);
    EXPECT_EQ(list["achievements"][0]["achievement"], "First Finish");
    EXPECT_EQ(list["achievements"][0]["difficulty"], "easy");
    EXPECT_EQ(list["achievements"][0]["icon"], "first.png");
    EXPECT_FALSE(list["achievements"][0].contains("achievementkey")) << "keys are not handed out";
    EXPECT_FALSE(list["achievements"][0].contains("player"));

    Json unlock = {{"achievement", "First Finish"}, {"achievementkey", "k-first"}, {"playerid", "ach-p1"},
                   {"playername", "Ann"}, {"allowduplicates", false}};
    // Each bad request differs from the good one in a single field, so the code shows which check
    // refused it: 302 for the key, 301 for the name. Neither may leave an award behind, or the
    // first proper save below would not report awarded as true.
    Json wrongKey = unlock;
    wrongKey["achievementkey"] = "k-guess";
    EXPECT_EQ(Call("achievements", "save", wrongKey)["errorcode"], 302);
    Json unknown = unlock;
    unknown["achievement"] = "Moon Landing";
    EXPECT_EQ(Call("achievements", "save", unknown)["errorcode"], 301);

    Json first = Call("achievements", "save", unlock);
    EXPECT_EQ(first["success"], true) << first;
    EXPECT_EQ(first["awarded"], true);
    // With duplicates disallowed, a repeated unlock is still a success but awards nothing, and the
    // player's count stays at 1.
    Json again = Call("achievements", "save", unlock);
    EXPECT_EQ(again["success"], true);
    EXPECT_EQ(again["awarded"], false);

    Json mine = Call("achievements", "list", {{"playerid", "ach-p1"}, {"friendslist", {"ach-p2"}}});
    const Json& a = mine["achievements"][0];
    ASSERT_TRUE(a.contains("player")) << mine;
    EXPECT_EQ(a["player"]["playerid"], "ach-p1");
    EXPECT_EQ(a["player"]["playername"], "Ann");
    EXPECT_EQ(a["player"]["awards"], 1);
    EXPECT_EQ(a["updated_at"].get<std::string>().back(), 'Z');
    // The friend has unlocked nothing, so the field is present as an empty array rather than left
    // out.
    EXPECT_EQ(a["friends"], Json::array());
    EXPECT_FALSE(mine["achievements"][1].contains("player"));

    Json stream = Call("achievements", "stream", {{"playerid", "ach-p1"}});
    // The stream holds awards, not definitions: one entry, although the catalog lists two
    // achievements.
    ASSERT_EQ(stream["numachievements"], 1) << stream;
    EXPECT_EQ(stream["achievements"][0]["awarded"]["achievement"], "First Finish");
    EXPECT_EQ(stream["achievements"][0]["playername"], "Ann");
    EXPECT_EQ(Call("achievements", "stream", {{"playerid", "ach-p1"}, {"mode", "today"}})["numachievements"], 1);
}

TEST_F(Sections, AchievementIconsArePngImages) {
    for (const char* icon : {"first.png", "speed.png"}) {
        SCOPED_TRACE(icon);
        std::string path = std::string("/achievements/") + kCatalogApp + "/" + icon + "?client_id=" + kCatalogApp;
        auto res = Client().Get(path.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
        const std::string& png = res->body;
        // A PNG's signature takes 8 bytes and its IHDR chunk 25 (length 4, type 4, data 13,
        // checksum 4), so a file with anything after the header exceeds 33.
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        // Width and height are big-endian 32-bit numbers. The explicit length of 8 is needed
        // because the literal starts with a zero byte and would otherwise make an empty string.
        EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8));  // 64 x 64
        // The last chunk has no data, so its type sits just before the 4-byte checksum, 8 bytes
        // from the end.
        EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
    }
    // Three ways to miss: an icon that does not exist, a real icon asked for under another app,
    // and a path with too few parts.
    for (std::string path : {std::string("/achievements/") + kCatalogApp + "/none.png",
                             std::string("/achievements/") + kOtherApp + "/first.png", std::string("/achievements/x")}) {
        SCOPED_TRACE(path);
        auto res = Client().Get(path.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
    }
}

TEST_F(Sections, PlayerLevelsSaveLoadListAndRate) {
    // The level's data is a plain string to the service. It happens to hold JSON here and must
    // come back character for character.
    Json saved = Call("playerlevels", "save",
                      {{"name", "Loop"}, {"data", "{\"blocks\":[1,2]}"}, {"playerid", "lv-p1"}, {"playername", "Lou"}});
    ASSERT_EQ(saved["success"], true) << saved;
    std::string id = saved["level"]["levelid"];
    EXPECT_EQ(id.size(), 24u);
    // Saved second, so it is the newer of the two; the paging check below depends on this order.
    Json other = Call("playerlevels", "save", {{"name", "Hill"}, {"data", "h"}, {"playerid", "lv-p2"}});
    std::string otherId = other["level"]["levelid"];

    Json loaded = Call("playerlevels", "load", {{"levelid", id}});
    EXPECT_EQ(loaded["level"]["data"], "{\"blocks\":[1,2]}");
    EXPECT_EQ(loaded["level"]["playername"], "Lou");
    EXPECT_EQ(Call("playerlevels", "load", {{"levelid", "nope"}})["errorcode"], 402);

    // 0 and 11 lie just outside the accepted ratings; a 10 is used further down.
    for (int bad : {0, 11, -3}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Call("playerlevels", "rate", {{"levelid", id}, {"rating", bad}})["errorcode"], 401);
    }
    EXPECT_EQ(Call("playerlevels", "rate", {{"levelid", "nope"}, {"rating", 5}})["errorcode"], 402);
    // One vote per rater: this game run first, then a named player.
    Call("playerlevels", "rate", {{"levelid", id}, {"rating", 4}});
    // A second vote by the same rater replaces the first: 4 then 9 gives one vote and a score of
    // 9, not 13. The named player's 6 then counts separately, making two votes and a score of 15,
    // so score is a sum and not an average.
    Json rerated = Call("playerlevels", "rate", {{"levelid", id}, {"rating", 9}});
    EXPECT_EQ(rerated["level"]["votes"], 1) << rerated;
    EXPECT_EQ(rerated["level"]["score"], 9);
    Json byPlayer = Call("playerlevels", "rate", {{"levelid", id}, {"rating", 6}, {"playerid", "lv-p9"}});
    EXPECT_EQ(byPlayer["level"]["votes"], 2);
    EXPECT_EQ(byPlayer["level"]["score"], 15);
    Call("playerlevels", "rate", {{"levelid", otherId}, {"rating", 10}});

    Json newest = Call("playerlevels", "list", {{"playerid", "lv-p1"}});
    ASSERT_EQ(newest["numlevels"], 1) << newest;
    EXPECT_FALSE(newest["levels"][0].contains("data")) << "content only when asked for";
    EXPECT_EQ(Call("playerlevels", "list", {{"playerid", "lv-p1"}, {"data", true}})["levels"][0]["data"],
              "{\"blocks\":[1,2]}");
    // Popular ranks by average. Ranked by the sum alone, Loop's 15 would come before Hill's 10.
    Json popular = Call("playerlevels", "list", {{"mode", "popular"}, {"friendslist", {"lv-p1", "lv-p2"}}});
    ASSERT_EQ(popular["levels"].size(), 2u) << popular;
    EXPECT_EQ(popular["levels"][0]["levelid"], otherId);  // 10 / 1 beats 15 / 2
    // Pages count from 1, and numlevels gives the number of matches over all pages, so it stays 2
    // while the page holds one level.
    Json paged = Call("playerlevels", "list", {{"friendslist", {"lv-p1", "lv-p2"}}, {"perpage", 1}, {"page", 2}});
    EXPECT_EQ(paged["numlevels"], 2);
    ASSERT_EQ(paged["levels"].size(), 1u);
    EXPECT_EQ(paged["levels"][0]["levelid"], id);  // newest first: Hill, then Loop
    // A range that matches nothing is an empty list, whereas an unknown mode is an error.
    EXPECT_EQ(Call("playerlevels", "list", {{"datemin", "2999-01-01"}})["numlevels"], 0);
    EXPECT_EQ(Call("playerlevels", "list", {{"mode", "best"}})["errorcode"], 107);
}

TEST_F(Sections, GameVariablesCountryAndNewsletter) {
    Json vars = Call("gamevars", "load");
    // Variables are keyed by name, and each entry repeats its name beside the value. Values are
    // strings, even for a number such as 14.
    EXPECT_EQ(vars["motd"], Json({{"name", "motd"}, {"value", "Ride safe"}}));
    EXPECT_EQ(vars["levels"]["value"], "14");
    Json one = Call("gamevars", "single", {{"name", "levels"}});
    EXPECT_EQ(one["levels"]["value"], "14");
    EXPECT_FALSE(one.contains("motd"));
    EXPECT_EQ(Call("gamevars", "single", {{"name", "nope"}})["errorcode"], 501);

    Json country = Call("geoip", "lookup");
    EXPECT_EQ(country["success"], true);
    EXPECT_EQ(country["code"], "ZZ");
    EXPECT_EQ(country["name"], "Local network");

    EXPECT_EQ(Call("newsletter", "subscribe", {{"email", "fan@example.com"}, {"firstname", "F"}})["success"], true);
    // Subscribing the same address again succeeds as well; only a malformed address is refused,
    // with the same code as the unknown list mode.
    EXPECT_EQ(Call("newsletter", "subscribe", {{"email", "fan@example.com"}})["success"], true);
    EXPECT_EQ(Call("newsletter", "subscribe", {{"email", "not-an-address"}})["errorcode"], 107);
}

}  // namespace
}  // namespace standin_test
