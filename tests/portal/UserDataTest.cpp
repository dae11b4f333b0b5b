// The user data store: typed values saved and read back through the portal service, deleted one
// by one or all at once; the reply forms a service may choose against a scripted one.

#include "PortalTest.h"
#include "ScriptedServer.h"

#include "portal/data/KovraData.h"

namespace portaltest {
namespace {

using portal::Json;
using portal::Kovra;

// A user-defined type for the store. The two conversion functions below must stay in its
// namespace, because the JSON library finds them by argument-dependent lookup.
struct Progress {
    int level = 0;
    std::vector<std::string> bikes;
    bool operator==(const Progress&) const = default;
};
void to_json(Json& j, const Progress& p) { j = Json{{"level", p.level}, {"bikes", p.bikes}}; }
// at() throws when a member is missing, so an incomplete record becomes an error instead of a
// half-filled Progress.
void from_json(const Json& j, Progress& p) {
    j.at("level").get_to(p.level);
    j.at("bikes").get_to(p.bikes);
}

// Runs one operation and waits for its single callback.
template <class T>
struct Outcome {
    // A count instead of a flag, so that a second call of the callback can be noticed.
    int calls = 0;
    T result{};
    std::exception_ptr error;
    // The returned callback writes through this, so the Outcome must stay at the same address for
    // as long as the callback may run.
    portal::ResultCallback<T> Callback() {
        return [this](T r, std::exception_ptr e) {
            ++calls;
            result = std::move(r);
            error = e;
        };
    }
};

// Turns the callback interface into blocking calls: Post and Get go through Wait, which runs
// frames until the callback has come and returns a copy of what it delivered.
class UserData : public PortalTest {
protected:
    template <class T>
    Outcome<T> Wait(const std::function<void(portal::ResultCallback<T>)>& call) {
        // Held on the heap so that its address stays fixed while the callback points at it. An
        // operation refused at once has already called back when the wait begins.
        auto out = std::make_shared<Outcome<T>>();
        call(out->Callback());
        EXPECT_TRUE(RunUntil([&] { return out->calls > 0; }));
        // The extra frames give a wrongly repeated callback the chance to arrive before the count
        // is checked.
        Frames(2);
        EXPECT_EQ(out->calls, 1);
        return *out;
    }
    template <class T>
    Outcome<T> Post(const std::string& key, const T& value) {
        return Wait<T>([&](auto cb) { Kovra::I().Post<T>(key, value, cb); });
    }
    template <class T>
    Outcome<std::pair<std::string, T>> Get(const std::string& key) {
        return Wait<std::pair<std::string, T>>([&](auto cb) { Kovra::I().Get<T>(key, cb); });
    }
};

TEST_F(UserData, ValuesOfEveryKindComeBackAsTheyWereSaved) {
    LoggedInClient();
    const Progress progress{7, {"red", "blue"}};
    // A quote, a backslash and a two-byte UTF-8 character: text that changes if escaping and
    // unescaping do not match exactly.
    const std::string text = "abc \"quoted\" \\ caf\xC3\xA9";
    ASSERT_FALSE(Post<std::string>("name", "abc").error);
    ASSERT_FALSE(Post<int>("three", 3).error);
    ASSERT_FALSE(Post<Progress>("progress", progress).error);
    ASSERT_FALSE(Post<std::string>("text", text).error);
    // 0.25 has an exact binary form, so the value read back can be compared for equality.
    ASSERT_FALSE(Post<double>("ratio", 0.25).error);

    EXPECT_EQ(Get<std::string>("name").result, std::make_pair(std::string("name"), std::string("abc")));
    EXPECT_EQ(Get<int>("three").result.second, 3);
    EXPECT_EQ(Get<Progress>("progress").result.second, progress);
    EXPECT_EQ(Get<std::string>("text").result.second, text);
    EXPECT_EQ(Get<double>("ratio").result.second, 0.25);

    // A later post replaces the value.
    ASSERT_FALSE(Post<int>("three", 4).error);
    EXPECT_EQ(Get<int>("three").result.second, 4);
}

TEST_F(UserData, UnknownKeysDeletionAndLocalSaveMode) {
    LoggedInClient();
    Kovra& client = Kovra::I();
    ASSERT_FALSE(Post<int>("a", 1).error);
    ASSERT_FALSE(Post<int>("b", 2).error);

    auto unknown = Get<int>("never-saved");
    EXPECT_TRUE(portal::ErrorIs<portal::ApiException>(unknown.error));
    // A failed read still names the key that was asked for, paired with a value-initialized
    // result, here 0.
    EXPECT_EQ(unknown.result, std::make_pair(std::string("never-saved"), 0));

    auto removed = Wait<std::string>([&](auto cb) { client.DeleteKey("a", cb); });
    EXPECT_FALSE(removed.error) << portal::ErrorFullText(removed.error);
    EXPECT_EQ(removed.result, "a");
    // Reading "a" fails while "b" keeps its 2, which shows that the deletion touched one key and
    // not the whole store.
    EXPECT_TRUE(Get<int>("a").error);
    EXPECT_EQ(Get<int>("b").result.second, 2);

    auto all = Wait<std::string>([&](auto cb) { client.DeleteAllProgress(cb); });
    EXPECT_FALSE(all.error) << portal::ErrorFullText(all.error);
    // There is no single key to report after deleting everything, so the result is the empty
    // string.
    EXPECT_EQ(all.result, "");
    EXPECT_TRUE(Get<int>("b").error);

    // LocalSave: a post neither sends nor calls back; reads still go to the service.
    client.CurrentMode = Kovra::GameMode::LocalSave;
    int calls = 0;
    client.Post<int>("b", 9, [&](int, std::exception_ptr) { ++calls; });
    Frames(20);
    EXPECT_EQ(calls, 0);
    // "b" was deleted above, so a read that still fails shows that the 9 never reached the
    // service.
    EXPECT_TRUE(Get<int>("b").error);
}

TEST_F(UserData, RefusedBeforeSendingWithTheResultEachOperationPromises) {
    // Initialized but not logged in, so the operations below are refused for the missing login.
    // Get and DeleteKey still hand back the key they were given.
    InitializedClient();
    Kovra& client = Kovra::I();
    const std::string loggedIn = "Operation requires user to be Logged in.";
    EXPECT_EQ(portal::ErrorMessage(Get<int>("k").error), loggedIn);
    EXPECT_EQ(Get<int>("k").result.first, "k");
    EXPECT_EQ(portal::ErrorMessage(Post<int>("k", 1).error), loggedIn);
    EXPECT_EQ(Wait<std::string>([&](auto cb) { client.DeleteKey("k", cb); }).result, "k");
    EXPECT_EQ(portal::ErrorMessage(Wait<std::string>([&](auto cb) { client.DeleteAllProgress(cb); }).error), loggedIn);
    // Without a callback there is nowhere to deliver the error, so the same refusal is thrown to
    // the caller.
    EXPECT_THROW(client.Get<int>("k", nullptr), portal::InvalidOperationException);

    // Logging in comes before the argument cases; otherwise the login check could refuse them
    // first and the argument checks would go untested.
    LoggedInClient();
    Json deep = 1;
    // Wraps the value in 40 nested arrays. Json::array is spelled out because a plain braced list
    // with one element may be taken as a copy of that element.
    for (int i = 0; i < 40; ++i) deep = Json::array({deep});
    struct Case {
        const char* what;
        std::function<std::exception_ptr()> call;
    };
    // The broken text ends in \xC3, a lead byte without its continuation byte, and \xFF occurs
    // nowhere in valid UTF-8. The last case puts the bad byte in a member name, so names have to
    // be checked as well as values.
    const Case cases[] = {
        {"empty key", [&] { return Post<int>("", 1).error; }},
        {"long key", [&] { return Get<int>(std::string(129, 'k')).error; }},
        {"non-ASCII key", [&] { return Wait<std::string>([&](auto cb) { client.DeleteKey("k\xC3\xA9", cb); }).error; }},
        {"control character", [&] { return Get<int>("a\tb").error; }},
        {"huge value", [&] { return Post<std::string>("k", std::string(40000, 'v')).error; }},
        {"deep value", [&] { return Post<Json>("k", deep).error; }},
        {"broken UTF-8 text", [&] { return Post<std::string>("k", "caf\xC3").error; }},
        {"broken UTF-8 member", [&] { return Post<Json>("k", Json{{"\xFF", 1}}).error; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(portal::ErrorIs<portal::ArgumentException>(c.call()));
    }
}

// Logs in against scripted replies, so the session is known to be "s1" and request bodies can be
// compared as exact text.
class ScriptedUserData : public UserData {
protected:
    void SetUp() override {
        UserData::SetUp();
        // The handshake and login replies must be in place before the client is initialized and
        // logged in below.
        server.On("/v1", Reply{200, R"({"success":true,"errorcode":0,"appsession":"tok","appname":"Ravik"})"});
        server.On("/api/user_data/login", Reply{200, R"({"user":{"nickname":"Ann","pid":"p1"},"sessionKey":"s1"})"});
        url = std::make_unique<ScopedPortalUrl>(server.BaseUrl());
        InitializedClient();
        bool done = false;
        Kovra::I().Login("ann@example.com", "secret1", [&](Kovra::UserPtr, std::exception_ptr) { done = true; });
        EXPECT_TRUE(RunUntil([&] { return done; }));
    }
    void TearDown() override {
        url.reset();
        UserData::TearDown();
    }
    std::unique_ptr<ScopedPortalUrl> url;
    ScriptedServer server;
};

TEST_F(ScriptedUserData, WhatIsSentAndEveryReplyFormOfAService) {
    server.On("/api/user_data/submit", Reply{200, "ok"});
    ASSERT_FALSE(Post<std::string>("name", "abc").error);
    // The value travels as JSON text inside a JSON string: abc is first written as "abc", and its
    // quotes are then escaped in the outer body.
    EXPECT_EQ(server.Requests("/api/user_data/submit")[0].body, R"({"session":"s1","key":"name","value":"\"abc\""})");

    // Status replies: bare, quoted, as a member; anything else is "WWW Response: " and the text.
    struct StatusCase {
        std::string reply;
        std::string message;  // empty: success
    };
    // An "ok" wrapped in one more pair of quotes still counts as success. An empty "errors" object
    // is no failure, while a filled one gives the member name and its text: "key" and "is
    // reserved" become "key is reserved".
    const StatusCase statuses[] = {
        {"ok", ""}, {"\"ok\"", ""}, {R"({"status":"ok"})", ""}, {R"({"status":"\"ok\""})", ""},
        {"busy", "WWW Response: busy"}, {R"({"status":"failed"})", "WWW Response: failed"},
        {R"({"errors":{}, "status":"ok"})", ""}, {R"({"errors":{"key":["is reserved"]}})", "key is reserved"},
    };
    for (const StatusCase& c : statuses) {
        SCOPED_TRACE(c.reply);
        // Registering the path again replaces its reply for the next request.
        server.On("/api/user_data/remove", Reply{200, c.reply});
        auto out = Wait<std::string>([](auto cb) { Kovra::I().DeleteKey("name", cb); });
        // A null error has the empty text, so one comparison covers success and failure alike.
        EXPECT_EQ(portal::ErrorMessage(out.error), c.message);
    }

    // "jsondata" as a JSON string or as the embedded JSON; "error" with "key" still names the key.
    struct GetCase {
        std::string reply;
        std::string key;
        int value;
        bool error;
    };
    // A number wrapped in a second pair of quotes still reads as 3. The key comes from the reply,
    // not from the request: asking for "three" and being answered "other" gives "other".
    const GetCase gets[] = {
        {R"({"key":"three","jsondata":"3"})", "three", 3, false},
        {R"({"key":"three","jsondata":3})", "three", 3, false},
        {R"({"key":"three","jsondata":"\"3\""})", "three", 3, false},
        {R"({"key":"other","jsondata":"5"})", "other", 5, false},
        {R"({"error":"No such key","key":"three"})", "three", 0, true},
        {R"({"key":"three","jsondata":"[not json"})", "", 0, true},  // a parser failure: the empty pair
    };
    for (const GetCase& c : gets) {
        SCOPED_TRACE(c.reply);
        server.On("/api/user_data/retrieve", Reply{200, c.reply});
        auto out = Get<int>("three");
        EXPECT_EQ(out.result.first, c.key);
        EXPECT_EQ(out.result.second, c.value);
        EXPECT_EQ(static_cast<bool>(out.error), c.error);
    }
    server.On("/api/user_data/retrieve", Reply{200, R"({"key":"p","jsondata":{"level":2,"bikes":["x"]}})"});
    // An embedded object converts straight to the user type, without a detour through a string.
    EXPECT_EQ(Get<Progress>("p").result.second, (Progress{2, {"x"}}));
    // Index 0 is the first read of the loop above, which is why the key is "three" and not "p".
    EXPECT_EQ(server.Requests("/api/user_data/retrieve")[0].body, R"({"session":"s1","key":"three"})");
}

}  // namespace
}  // namespace portaltest
