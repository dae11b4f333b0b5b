// The portal API over HTTP: registration and login, the user data store, points, auto-login,
// and how passwords and session keys are kept in the database.

#include "ServiceFixture.h"


#include <fstream>
#include <sstream>

namespace standin_test {
namespace {

// Adds one helper per kind of portal request to the shared fixture. The service and its database
// last for the whole suite, so each test registers addresses and nicknames of its own; reusing one
// would get "has already been taken" instead of a user.
class PortalApi : public ServiceTest {
protected:
    // Returns the parsed reply whether or not the registration succeeded, so a test can inspect
    // either. If no HTTP reply arrives, the value is a discarded Json, for which contains() is
    // false.
    Json Register(const std::string& email, const std::string& nickname, const std::string& password,
                  const std::string& app = kCatalogApp) {
        return PostJson(Client(), "/api/user_data/register",
                        Json{{"app_id", app}, {"email", email}, {"nickname", nickname}, {"password", password}});
    }
    Json Login(const std::string& email, const std::string& password, const std::string& app = kCatalogApp) {
        return PostJson(Client(), "/api/user_data/login", Json{{"app_id", app}, {"login", email}, {"password", password}});
    }
    // The action becomes the last path segment: "submit" posts to /api/user_data/submit. The body
    // must carry the session itself, since nothing is added here.
    Json Data(const char* action, Json body) { return PostJson(Client(), std::string("/api/user_data/") + action, body); }
};

// Binary mode keeps every byte as stored, including zero bytes. A file that cannot be opened gives
// an empty string, so a write-ahead log that does not exist adds nothing to the caller's text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(PortalApi, RegisterAndLoginReturnTheUserAndASession) {
    Json reg = Register("Rider@Example.com", "rider1", "correct horse");
    // Stops the test before the members are read: indexing a missing member of a non-const Json
    // inserts null, and converting that to a string throws, which would hide the reply printed
    // here.
    ASSERT_TRUE(reg.contains("user")) << reg;
    EXPECT_EQ(reg["user"]["email"], "Rider@Example.com");
    EXPECT_EQ(reg["user"]["nickname"], "rider1");
    std::string pid = reg["user"]["pid"];
    EXPECT_EQ(pid.size(), 24u);
    EXPECT_EQ(reg["sessionKey"].get<std::string>().size(), 64u);
    EXPECT_EQ(reg["sessionCookie"].get<std::string>().size(), 64u);

    // E-mail addresses match without regard to case; each login opens its own session.
    Json login = Login("rider@example.com", "correct horse");
    ASSERT_TRUE(login.contains("user")) << login;
    EXPECT_EQ(login["user"]["pid"], pid);
    EXPECT_NE(login["sessionKey"], reg["sessionKey"]);

    // A wrong password and an unknown address must give the same text, so the reply does not
    // reveal which addresses are registered.
    EXPECT_EQ(Login("rider@example.com", "wrong horse"), Json({{"error", "Invalid email or password."}}));
    EXPECT_EQ(Login("nobody@example.com", "correct horse"), Json({{"error", "Invalid email or password."}}));
    EXPECT_EQ(Login("rider@example.com", "correct horse", "not-an-app"), Json({{"error", "Unknown app_id."}}));
}

TEST_F(PortalApi, RegistrationNamesEachInvalidMember) {
    // Seeds the address and the nickname that the two "already been taken" rows collide with. Both
    // rows use other letter case, so they also check that uniqueness ignores case.
    ASSERT_TRUE(Register("taken@example.com", "takenNick", "secret1").contains("user"));
    struct Case {
        const char* email;
        const char* nickname;
        const char* password;
        const char* member;
        const char* text;
    };
    // Each row breaks one member and keeps the other two valid and unused, so the reported member
    // is unambiguous. "short" has 5 characters, one below the minimum of 6; "has blank" has 9,
    // within 3 to 20, so it is the space that fails it.
    const Case cases[] = {
        {"no-at-sign", "fresh1", "secret1", "email", "is not a valid email address"},
        {"TAKEN@example.com", "fresh2", "secret1", "email", "has already been taken"},
        {"fresh3@example.com", "takennick", "secret1", "nickname", "has already been taken"},
        {"fresh4@example.com", "has blank", "secret1", "nickname", "must be 3 to 20 letters or digits"},
        {"fresh5@example.com", "fresh5", "short", "password", "must be at least 6 characters"},
        {"", "fresh6", "secret1", "email", "can't be blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email + std::string("/") + c.nickname);
        Json reply = Register(c.email, c.nickname, c.password);
        ASSERT_TRUE(reply.contains("errors")) << reply;
        // Json objects are ordered by name, so begin() is the alphabetically first invalid member.
        // An unwanted complaint about the e-mail would sort before "nickname" or "password" and
        // fail those rows.
        EXPECT_EQ(reply["errors"].begin().key(), c.member) << reply;
        EXPECT_EQ(reply["errors"][c.member][0], c.text) << reply;
        EXPECT_FALSE(reply.contains("sessionKey"));
    }
}

TEST_F(PortalApi, UserDataRoundTripsPerUser) {
    std::string session = Register("data@example.com", "dataUser", "secret1")["sessionKey"];
    std::string other = Register("data2@example.com", "dataUser2", "secret1")["sessionKey"];

    // The value is JSON text carried inside a string: here five characters, quotes included.
    // Retrieval has to return that same text in "jsondata", not the bare word abc, and likewise
    // "3" as a string rather than a number.
    EXPECT_EQ(Data("submit", {{"session", session}, {"key", "name"}, {"value", "\"abc\""}}), Json({{"status", "ok"}}));
    EXPECT_EQ(Data("submit", {{"session", session}, {"key", "level"}, {"value", "3"}}), Json({{"status", "ok"}}));
    EXPECT_EQ(Data("retrieve", {{"session", session}, {"key", "name"}}), Json({{"key", "name"}, {"jsondata", "\"abc\""}}));
    EXPECT_EQ(Data("retrieve", {{"session", session}, {"key", "level"}}), Json({{"key", "level"}, {"jsondata", "3"}}));
    // Overwriting keeps one value; another user does not see it.
    Data("submit", {{"session", session}, {"key", "level"}, {"value", "[1,2]"}});
    EXPECT_EQ(Data("retrieve", {{"session", session}, {"key", "level"}})["jsondata"], "[1,2]");
    Json foreign = Data("retrieve", {{"session", other}, {"key", "level"}});
    // The reply for a missing key repeats the key, and it is the same whether or not another user
    // has data under it.
    EXPECT_EQ(foreign, Json({{"error", "No data is stored under this key."}, {"key", "level"}}));

    EXPECT_EQ(Data("submit", {{"session", session}, {"key", "bad"}, {"value", "{not json"}})["errors"]["value"][0],
              "is not valid JSON text");
    EXPECT_EQ(Data("remove", {{"session", session}, {"key", "name"}}), Json({{"status", "ok"}}));
    EXPECT_TRUE(Data("retrieve", {{"session", session}, {"key", "name"}}).contains("error"));
    // Removing "name" must leave "level" alone; this also proves that remove_all below still has
    // something to delete.
    EXPECT_TRUE(Data("retrieve", {{"session", session}, {"key", "level"}}).contains("jsondata"));
    EXPECT_EQ(Data("remove_all", {{"session", session}}), Json({{"status", "ok"}}));
    EXPECT_TRUE(Data("retrieve", {{"session", session}, {"key", "level"}}).contains("error"));

    for (const char* action : {"retrieve", "submit", "remove", "remove_all"}) {
        SCOPED_TRACE(action);
        // The key and the value are acceptable to every action, which leaves the session as the
        // reason for the refusal.
        EXPECT_EQ(Data(action, {{"session", "0123"}, {"key", "k"}, {"value", "1"}}),
                  Json({{"error", "Invalid or expired session."}}));
    }
}

TEST_F(PortalApi, PasswordsAndSessionKeysAreNeverStoredInTheClear) {
    // A long, unusual password keeps the byte search below from matching unrelated data by chance.
    const std::string password = "Unforgettable-Passw0rd";
    Json reply = Register("secret@example.com", "secretUser", password);
    ASSERT_TRUE(reply.contains("user"));
    std::string session = reply["sessionKey"], cookie = reply["sessionCookie"];
    ASSERT_TRUE(Login("secret@example.com", password).contains("user"));

    // Neither the database files nor the write-ahead log hold the secrets, in any table or page.
    std::string bytes = UsePostgres() ? PostgresCluster::Get()->StoredBytes()
                                      : ReadFile(Target()) + ReadFile(Target() + "-wal");
    // Proves that the search looks at the right bytes. Without it, an empty or wrong file would
    // let the three checks for absent secrets pass.
    ASSERT_NE(bytes.find("secret@example.com"), std::string::npos) << "the user should be stored";
    EXPECT_EQ(bytes.find(password), std::string::npos);
    EXPECT_EQ(bytes.find(session), std::string::npos);
    EXPECT_EQ(bytes.find(cookie), std::string::npos);

    // Joins three columns into one text so that a single comparison covers them: a hash of length
    // 32, a salt of length 16 and 1000 iterations.
    EXPECT_EQ(QuerySql(Target(),
                       "SELECT length(password_hash) || ' ' || length(password_salt) || ' ' || password_iterations"
                       " FROM users WHERE email = 'secret@example.com'"),
              "32 16 1000");
    // Two users with one password get different hashes (the salt is random).
    ASSERT_TRUE(Register("secret2@example.com", "secretUser2", password).contains("user"));
    // With equal or unused salts both rows would hold the same hash and the distinct count would
    // be 1.
    EXPECT_EQ(QuerySql(Target(), "SELECT COUNT(DISTINCT password_hash) FROM users"
                                 " WHERE email IN ('secret@example.com', 'secret2@example.com')"),
              "2");
}

TEST_F(PortalApi, PointsCountEachUnlockedAchievementOnce) {
    Json user = Register("points@example.com", "pointsUser", "secret1");
    std::string pid = user["user"]["pid"];
    // Fetches the total anew on each call. Without a reply it gives a null Json, whose "points" is
    // null and equals no number, so the comparison fails instead of dereferencing an empty result.
    auto points = [&] {
        auto res = Client().Get(("/api/v1/json/points/total/" + pid).c_str());
        return res ? Json::parse(res->body, nullptr, false) : Json();
    };
    EXPECT_EQ(points()["points"], 0);

    Tallyon tallyon(Client(), kCatalogApp);
    // Has to succeed before any Call, because Call signs its body with the token that Init stores.
    ASSERT_TRUE(tallyon.Init().value("success", false));
    // The portal's pid serves as the player id, which ties the score service's unlocks to the
    // portal's total. Duplicates are allowed so that the second save succeeds too and the total is
    // really put to the test.
    Json unlock = {{"achievement", "Speed Demon"}, {"achievementkey", "k-speed"}, {"playerid", pid},
                   {"playername", "pointsUser"}, {"allowduplicates", true}};
    ASSERT_TRUE(tallyon.Call("achievements", "save", unlock).value("success", false));
    ASSERT_TRUE(tallyon.Call("achievements", "save", unlock).value("success", false));
    // Two accepted saves of one 40-point achievement still total 40, not 80.
    EXPECT_EQ(points()["points"], 40);
    unlock["achievement"] = "First Finish";
    unlock["achievementkey"] = "k-first";
    ASSERT_TRUE(tallyon.Call("achievements", "save", unlock).value("success", false));
    EXPECT_EQ(points()["points"], 50);  // easy achievements default to 10 points

    auto unknown = Client().Get("/api/v1/json/points/total/ffffffffffffffffffffffff");
    ASSERT_TRUE(unknown);
    // An unknown player is reported in the body, not by the HTTP status.
    EXPECT_EQ(unknown->status, 200);
    EXPECT_EQ(Json::parse(unknown->body), Json({{"error", "Unknown player."}}));
}

TEST_F(PortalApi, AutoLoginWrapsTheUserInTheNamedCallback) {
    Json user = Register("auto@example.com", "autoUser", "secret1");
    std::string cookie = user["sessionCookie"];
    httplib::Params params = {{"callback", "kovra_autologin"}, {"app_id", kCatalogApp}, {"sessionCookie", cookie}};
    auto res = Client().Get("/api/user_data/autologin", params, httplib::Headers{});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/javascript; charset=utf-8");
    const std::string& script = res->body;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(script.rfind("kovra_autologin(", 0), 0u) << script;
    ASSERT_EQ(script.back(), ')');
    // What the client unwraps: the 16 characters of "kovra_autologin(" and the last one go.
    Json inner = Json::parse(script.substr(16, script.size() - 17));
    EXPECT_EQ(inner["user"]["pid"], user["user"]["pid"]);
    std::string session = inner["sessionKey"];
    // This user has stored nothing, so the check also shows that remove_all succeeds on an empty
    // store.
    EXPECT_TRUE(Data("remove_all", {{"session", session}}).contains("status")) << "the new session works";

    params = {{"callback", "kovra_autologin"}, {"app_id", kCatalogApp}, {"sessionCookie", "forged"}};
    res = Client().Get("/api/user_data/autologin", params, httplib::Headers{});
    ASSERT_TRUE(res);
    // A refused login is still wrapped in the callback, so the calling script receives the error
    // the same way as a user.
    EXPECT_EQ(res->body, R"(kovra_autologin({"error":"Not logged in."}))");
    // A cookie of one app does not log in to another.
    params = {{"callback", "kovra_autologin"}, {"app_id", kOtherApp}, {"sessionCookie", cookie}};
    res = Client().Get("/api/user_data/autologin", params, httplib::Headers{});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"(kovra_autologin({"error":"Not logged in."}))");
    // The callback name becomes script text, so nothing but an identifier is accepted.
    for (const char* evil : {"alert(1);f", "a b", "", "x</script>"}) {
        SCOPED_TRACE(evil);
        // The cookie and the app are valid here, so the callback name alone causes the refusal.
        params = {{"callback", evil}, {"app_id", kCatalogApp}, {"sessionCookie", cookie}};
        res = Client().Get("/api/user_data/autologin", params, httplib::Headers{});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        // The rejected name must not be echoed. Searching for an empty string always succeeds at
        // position 0, so the empty name looks for a control character instead.
        EXPECT_EQ(res->body.find(evil[0] ? evil : "\x01"), std::string::npos);
    }
}

}  // namespace
}  // namespace standin_test
