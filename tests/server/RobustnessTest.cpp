// Malformed, mistyped and oversized requests get an error reply of their endpoint and leave the
// service running; the tracking endpoint answers like the score service.

#include "ServiceFixture.h"

namespace standin_test {
namespace {

// Adds nothing to the fixture, but as a suite of its own it gets a separate service process and
// database.
class Robustness : public ServiceTest {};

TEST_F(Robustness, BadBodiesGetErrorRepliesAndTheServiceStaysUp) {
    const std::string big(70 * 1024, 'x');
    // 30000 opening and 30000 closing brackets form valid JSON, so it is the depth that must be
    // refused. At 60000 characters it is also shorter than the 71680 of the oversized body.
    const std::string deep = std::string(30000, '[') + std::string(30000, ']');
    struct Case {
        const char* name;
        std::string path;
        std::string body;
        std::string contentType;
        std::string member;  // reply member that must be there
    };
    // Portal rows expect "error" when the body is refused as a whole and "errors" when a readable
    // object has bad members. The body {} shows both: as text/plain it gives the first, as
    // application/json the second.
    const std::vector<Case> cases = {
        {"portal: not JSON", "/api/user_data/login", "{\"app_id\":", "application/json", "error"},
        {"portal: an array", "/api/user_data/login", "[1,2]", "application/json", "error"},
        {"portal: deep nesting", "/api/user_data/retrieve", deep, "application/json", "error"},
        {"portal: bad UTF-8", "/api/user_data/login", "{\"login\":\"\xff\xfe\"}", "application/json", "error"},
        {"portal: wrong content type", "/api/user_data/login", "{}", "text/plain", "error"},
        {"portal: members missing", "/api/user_data/login", "{}", "application/json", "errors"},
        {"portal: member of the wrong type", "/api/user_data/retrieve", "{\"session\":5}", "application/json", "errors"},
        {"portal: oversized", "/api/user_data/submit", "{\"value\":\"" + big + "\"}", "application/json", "error"},
        {"tallyon: not JSON", "/v1?hash=1", "hello", "text/plain", "errorcode"},
        {"tallyon: no appid", "/v1?hash=1", "{\"section\":\"init\",\"action\":\"start\"}", "text/plain", "errorcode"},
        {"tallyon: oversized", "/v1?hash=1", big, "text/plain", "errorcode"},
        {"tracker: not JSON", "/log", "{{", "application/json", "errorcode"},
        {"tracker: unknown event", "/log", R"({"event":"boom","game_id":"a1a1a1a1a1a1a1a1a1a1a1a1"})",
         "application/json", "errorcode"},
        {"tracker: oversized", "/log", big, "application/json", "errorcode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = Client().Post(c.path.c_str(), c.body, c.contentType.c_str());
        ASSERT_TRUE(res) << "no reply";
        // These refusals all come with status 200, so a client has to read the body to notice
        // them.
        EXPECT_EQ(res->status, 200) << res->body;
        // Parsing without exceptions turns a non-JSON reply into a discarded value. The object
        // check then fails with the raw body in its message.
        Json reply = Json::parse(res->body, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << res->body;
        EXPECT_TRUE(reply.contains(c.member)) << reply;
        // Replies of the score service and the tracker carry a success flag and a readable message
        // beside the code; portal replies do not have to.
        if (c.member == "errorcode") {
            EXPECT_EQ(reply["success"], false);
            EXPECT_FALSE(reply.value("errormessage", "").empty());
        }
    }
    auto missing = Client().Get("/api/user_data/unknown");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(Json::parse(missing->body), Json({{"error", "Not found."}}));

    EXPECT_TRUE(Process().Alive());
    // A process can exist and yet no longer serve, so a plain request has to be answered as well.
    auto status = Client().Get("/");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 200);
}

TEST_F(Robustness, StoredValuesNestedPastThirtyTwoLevelsAreRefused) {
    // Wraps the number 1 in the given number of objects: nested(2) is {"a":{"a":1}}. The number
    // itself is not counted as a level.
    auto nested = [](int levels) {
        Json value = 1;
        for (int i = 0; i < levels; ++i) value = Json{{"a", value}};
        return value;
    };
    Tallyon t(Client(), kCatalogApp);
    ASSERT_TRUE(t.Init().value("success", false));
    // Only the player and the depth differ between calls, so a different outcome comes from the
    // depth. Separate players keep the two saves from touching one score.
    auto save = [&](const std::string& player, int levels) {
        return t.Call("leaderboards", "save",
                      {{"playerid", player}, {"playername", player}, {"points", 1}, {"table", "deep"}, {"fields", nested(levels)}});
    };
    // 32 levels is the deepest value accepted and 33 the first refused, so the pair pins the limit
    // from both sides.
    EXPECT_EQ(save("deep-ok", 32)["success"], true);
    Json refused = save("deep-bad", 33);
    EXPECT_EQ(refused["errorcode"], 107) << refused;
    EXPECT_NE(refused.value("errormessage", "").find("nested too deeply"), std::string::npos) << refused;
    Json page = t.Call("leaderboards", "list", {{"table", "deep"}});
    // One score in the table shows that the refused save left nothing behind, and the next check
    // that the accepted one came back at full depth.
    ASSERT_EQ(page["numscores"], 1) << page;
    EXPECT_EQ(page["scores"][0]["fields"], nested(32));

    Json user = PostJson(Client(), "/api/user_data/register",
                         Json{{"app_id", kCatalogApp}, {"email", "deep@example.com"}, {"nickname", "deepUser"},
                              {"password", "secret1"}});
    ASSERT_TRUE(user.contains("sessionKey")) << user;
    // The portal takes the value as text, so the nested object is dumped into a string first. The
    // same limit applies to the JSON inside that string, and the complaint names "value".
    Json deepValue = PostJson(Client(), "/api/user_data/submit",
                              Json{{"session", user["sessionKey"]}, {"key", "k"}, {"value", nested(33).dump()}});
    EXPECT_TRUE(deepValue["errors"].contains("value")) << deepValue;
}

TEST_F(Robustness, TrackerIssuesAndKeepsADeviceId) {
    Json play = {{"event", "play"}, {"game_id", kCatalogApp}, {"domain", "https://games.example.com/ravik"},
                 {"user_agent", "Test/1.0"}, {"sdk", "u-webpl"}};
    // This first event carries no uuid, which is what makes the service issue one.
    Json first = PostJson(Client(), "/log", play);
    ASSERT_EQ(first["success"], true) << first;
    EXPECT_EQ(first["errorcode"], 0);
    std::string uuid = first["uuid"];
    EXPECT_EQ(uuid.size(), 32u);

    play["uuid"] = uuid;
    play["event"] = "reg";
    // An issued id comes back unchanged, also for a different event.
    EXPECT_EQ(PostJson(Client(), "/log", play)["uuid"], uuid);
    play["uuid"] = "made-up";
    // An id the service did not issue is replaced rather than adopted.
    EXPECT_NE(PostJson(Client(), "/log", play)["uuid"], "made-up");

    Json custom = {{"event", "custom"}, {"game_id", kCatalogApp}, {"custom_event", {{"name", "OS"}, {"value", "Linux"}}},
                   {"user_id", uuid}, {"domain", "https://games.example.com/ravik"}, {"uuid", uuid},
                   {"user_agent", "Test/1.0"}, {"sdk", "u-webpl"}};
    Json reply = PostJson(Client(), "/log", custom);
    // Comparing the whole object also checks that a custom event's reply has no uuid member,
    // unlike the replies above.
    EXPECT_EQ(reply, Json({{"success", true}, {"errorcode", 0}}));
    // Replaces the whole custom event, so only its value is left and the missing name is what gets
    // refused.
    custom["custom_event"] = {{"value", "no name"}};
    EXPECT_EQ(PostJson(Client(), "/log", custom)["errorcode"], 107);
}

}  // namespace
}  // namespace standin_test
