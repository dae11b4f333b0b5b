// The request pipeline: replies of the real service and scripted ones read into results and
// errors, failures told apart by type, the window's error display, and the two task variants.

#include "PortalTest.h"
#include "ScriptedServer.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "platform/net/WebClient.h"

namespace portaltest {
namespace {

using portal::Json;
using portal::Kovra;

// What one run of CR_ProcessAsync delivered. Result and error do not exclude each other: a reply
// that carries both a usable member and an error message fills both. The call count is kept beside
// the flag so that a second callback shows up.
struct Outcome {
    bool called = false;
    int calls = 0;
    std::string result;
    std::exception_ptr error;
};

class Pipeline : public PortalTest {
protected:
    // The base goes first: it forgets the client's process-wide state and builds the engine with
    // the Kovra template, and Initialize has to come after that reset to last.
    void SetUp() override {
        PortalTest::SetUp();
        Kovra::Initialize(AppId());
    }

    // Runs the result variant with a parser that returns the text of one reply member.
    Outcome Call(std::shared_ptr<net::WebRequest> request, std::function<std::string(const Json&)> parser) {
        // The callback shares ownership of the outcome. If RunUntil gives up, Call returns while
        // the coroutine may still be pending, and a late answer must not write into a stack
        // variable that is gone.
        auto out = std::make_shared<Outcome>();
        Kovra& client = Kovra::I();
        client.StartCoroutine(client.CR_ProcessAsync<std::string>(
            std::move(request), std::move(parser), [out](std::string result, std::exception_ptr error) {
                out->called = true;
                ++out->calls;
                out->result = std::move(result);
                out->error = error;
            }));
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(RunUntil([&] { return out->called; }));
        // Two further frames give a repeated callback the chance to happen before the count is
        // compared with 1.
        Frames(2);
        EXPECT_EQ(out->calls, 1);
        return *out;
    }

    // Builds a parser for one JSON pointer, e.g. "/user/nickname". Strings come back bare, other
    // values as JSON text. A missing member makes at() throw, which is how the "parser rejects"
    // case below gets its error. The path is captured by value because the parser outlives this
    // call.
    static std::function<std::string(const Json&)> Member(std::string path) {
        return [path](const Json& map) -> std::string {
            const Json& value = map.at(Json::json_pointer(path));
            return value.is_string() ? value.get<std::string>() : services::WriteJson(value);
        };
    }

    // Registers a new account at the portal; the reply's session key and cookie.
    std::pair<std::string, std::string> Register(const std::string& nickname) {
        Json body = Json::object();
        body["app_id"] = Kovra::AppId;
        body["email"] = nickname + "@example.com";
        body["nickname"] = nickname;
        body["password"] = "correct horse";
        Outcome session = Call(Kovra::GetWww(body, ApiUrl("api/user_data/register")), Member("/sessionKey"));
        EXPECT_FALSE(session.error) << portal::ErrorFullText(session.error);
        // Each Call extracts a single member, so the cookie comes from a separate login with the
        // same credentials. The e-mail is sent as "login" here.
        Json login = Json::object();
        login["app_id"] = Kovra::AppId;
        login["login"] = body["email"];
        login["password"] = body["password"];
        Outcome cookie = Call(Kovra::GetWww(login, ApiUrl("api/user_data/login")), Member("/sessionCookie"));
        EXPECT_FALSE(cookie.error) << portal::ErrorFullText(cookie.error);
        return {session.result, cookie.result};
    }
};

TEST_F(Pipeline, RealServiceRepliesBecomeResultsOrApiExceptions) {
    const std::string nickname = UniqueName("rider");
    auto [session, cookie] = Register(nickname);
    ASSERT_FALSE(session.empty());
    ASSERT_FALSE(cookie.empty());
    portal::KovraGui& gui = *Kovra::I().Gui;

    {
        SCOPED_TRACE("script-callback wrapper");
        const std::string url = ApiUrl("api/user_data/autologin?callback=kovra_autologin&app_id=" + Kovra::AppId +
                                       "&sessionCookie=" + cookie);
        // Requested from WebClient directly because GetWww sends a POST, while this call carries
        // its parameters in the query. Reading /user/nickname succeeds only if the callback
        // wrapper around the JSON has been removed first.
        Outcome out = Call(net::WebClient::Shared().Get(url, Kovra::Headers), Member("/user/nickname"));
        EXPECT_FALSE(out.error) << portal::ErrorFullText(out.error);
        EXPECT_EQ(out.result, nickname);
    }
    {
        SCOPED_TRACE("\"error\" with \"key\": the parser's result and the error");
        // A marker text, so that the check below can tell an untouched status line from one that
        // was rewritten.
        gui.StatusText = "before";
        Json body = Json::object();
        body["session"] = session;
        body["key"] = "never-stored";
        Outcome out = Call(Kovra::GetWww(body, ApiUrl("api/user_data/retrieve")), Member("/key"));
        EXPECT_EQ(out.result, "never-stored");
        ASSERT_TRUE(portal::ErrorIs<portal::ApiException>(out.error));
        EXPECT_EQ(portal::ErrorMessage(out.error), "No data is stored under this key.");
        // A message about a key is no news to the player: the status line stays.
        EXPECT_EQ(gui.StatusText, "before");
    }
    {
        SCOPED_TRACE("\"error\" alone");
        // Switched off beforehand, so that the check below proves the failure made the window
        // usable again.
        gui.Interactable = false;
        Json body = Json::object();
        body["app_id"] = Kovra::AppId;
        body["login"] = nickname + "@example.com";
        body["password"] = "wrong password";
        Outcome out = Call(Kovra::GetWww(body, ApiUrl("api/user_data/login")), Member("/sessionKey"));
        EXPECT_EQ(out.result, "");
        ASSERT_TRUE(portal::ErrorIs<portal::ApiException>(out.error));
        // A refusal by the service must not look like a connection failure; the scripted cases
        // below expect a different text and colour for those.
        EXPECT_FALSE(portal::ErrorIs<portal::ServerException>(out.error));
        EXPECT_EQ(gui.StatusText, portal::ErrorMessage(out.error));
        EXPECT_EQ(gui.StatusTextColor(), portal::KovraGui::KovraBlue);
        EXPECT_TRUE(gui.Interactable);
    }
    {
        SCOPED_TRACE("\"errors\": the first member and its first problem");
        Json body = Json::object();
        body["app_id"] = Kovra::AppId;
        body["email"] = "not-an-address";
        body["nickname"] = UniqueName("n");
        body["password"] = "long enough";
        Outcome out = Call(Kovra::GetWww(body, ApiUrl("api/user_data/register")), Member("/sessionKey"));
        ASSERT_TRUE(portal::ErrorIs<portal::ApiException>(out.error));
        const std::string message = portal::ErrorMessage(out.error);
        // rfind with position 0 can match only at the start, so this is a prefix test. The message
        // is the member's name, a space and its problem, as in "nickname is taken".
        EXPECT_EQ(message.rfind("email ", 0), 0u) << message;
    }
}

TEST_F(Pipeline, ScriptedRepliesAndTransportFailures) {
    ScriptedServer server;
    struct Case {
        const char* name;
        Reply reply;
        // Also selects the branch in the loop: when empty, the result is compared; otherwise the
        // error's type and message are.
        std::function<bool(const std::exception_ptr&)> error;  // empty: success expected
        std::string result;
        // An empty text matches every message, since find("") returns 0; such cases check the type
        // alone.
        std::string message;  // part of the error's message
    };
    auto none = std::function<bool(const std::exception_ptr&)>();
    // Every case is read with Member("/status"), so a reply that is not an object, such as ok or
    // 42, has to reach the parser wrapped under "status". In the last case the HTTP status
    // outranks the body: "HTTP 500" is expected although the body has an "error" member.
    const Case cases[] = {
        {"bare ok", {200, "ok", "text/plain"}, none, "ok", ""},
        {"quoted ok", {200, "\"ok\"", "text/plain"}, none, "ok", ""},
        {"number", {200, "42", "text/plain"}, none, "42", ""},
        {"empty errors", {200, R"({"errors":{},"status":"fine"})"}, none, "fine", ""},
        {"errors as JSON text", {200, R"({"errors":"{\"nickname\":[\"is taken\",\"is rude\"]}"})"},
         portal::ErrorIs<portal::ApiException>, "", "nickname is taken"},
        {"truncated JSON", {200, R"({"status":"o)"}, portal::ErrorIs<portal::MalformedReplyException>, "",
         "not valid JSON"},
        {"parser rejects", {200, R"({"other":1})"}, portal::ErrorIs<portal::ApiException>, "", ""},
        {"cut-off transfer", {200, R"({"status":)", "application/json", {}, true},
         [](const std::exception_ptr& e) {
             // The reply starts with status 200 but its transfer breaks off, so it has to count as
             // a server failure without being an HTTP status error.
             return portal::ErrorIs<portal::ServerException>(e) && !portal::ErrorIs<portal::HttpStatusException>(e);
         },
         "", ""},
        {"HTTP error status", {500, R"({"error":"Internal error."})"},
         portal::ErrorIs<portal::HttpStatusException>, "", "HTTP 500"},
    };
    portal::KovraGui& gui = *Kovra::I().Gui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable refers into the array, so the pointer difference is the index: the
        // third case is served at /case/2. Separate paths keep the scripted replies apart.
        const std::string path = std::string("/case/") + std::to_string(&c - cases);
        server.On(path, c.reply);
        // Cleared so that the text left by an earlier failure cannot satisfy this case's check.
        gui.StatusText.clear();
        Outcome out = Call(Kovra::GetWww(Json::object(), server.Url(path)), Member("/status"));
        if (!c.error) {
            EXPECT_FALSE(out.error) << portal::ErrorFullText(out.error);
            EXPECT_EQ(out.result, c.result);
            continue;
        }
        EXPECT_TRUE(c.error(out.error)) << portal::ErrorFullText(out.error);
        EXPECT_NE(portal::ErrorMessage(out.error).find(c.message), std::string::npos) << portal::ErrorMessage(out.error);
        if (portal::ErrorIs<portal::ServerException>(out.error)) {
            EXPECT_EQ(gui.StatusText, "Please check your connection. The server may be down for maintenance.");
            EXPECT_EQ(gui.StatusTextColor(), portal::KovraGui::StatusRed);
        }
    }
    // What went out: the body as compact JSON with the client's headers.
    server.On("/echo", Reply{200, "ok", "text/plain"});
    Json body = Json::object();
    // "b" is inserted before "a" on purpose: the comparison below then also shows that members go
    // out in insertion order, not sorted.
    body["b"] = 1;
    body["a"] = "x";
    Call(Kovra::GetWww(body, server.Url("/echo")), Member("/status"));
    auto sent = server.Requests("/echo");
    // Guards the indexing below and shows that the request was sent once, without a repeat.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body, R"({"b":1,"a":"x"})");
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
}

TEST_F(Pipeline, ClosedPortAndTimeOutAreServerExceptions) {
    // A port that was free a moment ago: nothing listens there.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port is 0 and bind lets the system pick a free one; getsockname
    // then reads which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    close(probe);

    Outcome refused = Call(Kovra::GetWww(Json::object(), "http://127.0.0.1:" + std::to_string(port) + "/"),
                           Member("/status"));
    ASSERT_TRUE(portal::ErrorIs<portal::ServerException>(refused.error));
    // No HTTP reply was ever received, so the error must not claim a status.
    EXPECT_FALSE(portal::ErrorIs<portal::HttpStatusException>(refused.error));
    EXPECT_NE(portal::ErrorMessage(refused.error).find("connect"), std::string::npos)
        << portal::ErrorMessage(refused.error);

    ScriptedServer server;
    server.On("/late", Reply{200, "ok", "text/plain", std::chrono::milliseconds(3000)});
    auto& web = net::WebClient::Shared();
    const net::WebClient::Options saved = web.options();
    net::WebClient::Options quick = saved;
    // The reply is held back for 3000 ms, so a limit of 300 ms runs out long before it arrives.
    quick.totalTimeout = std::chrono::milliseconds(300);
    web.SetOptions(quick);
    auto request = Kovra::GetWww(Json::object(), server.Url("/late"));
    // The client is shared by the whole process, so the short limit is in force only while the
    // request is created. The test relies on the request keeping the options it was created with.
    web.SetOptions(saved);
    Outcome late = Call(request, Member("/status"));
    ASSERT_TRUE(portal::ErrorIs<portal::ServerException>(late.error));
    EXPECT_NE(portal::ErrorMessage(late.error).find("Timeout"), std::string::npos) << portal::ErrorMessage(late.error);
}

TEST_F(Pipeline, ErrorOnlyVariantLogsAndWaitsForTheHostPage) {
    ScriptedServer server;
    server.On("/fail", Reply{200, R"({"error":"Nope."})"});
    server.On("/ok", Reply{200, "ok", "text/plain"});
    Kovra& client = Kovra::I();

    // Capturing starts before the coroutine does, so that the error's log line cannot be missed.
    engine::Log::Capture log;
    int calls = 0;
    std::exception_ptr error;
    client.StartCoroutine(client.CR_ProcessAsync(
        Kovra::GetWww(Json::object(), server.Url("/fail")), [](const Json&) {},
        [&](std::exception_ptr e) {
            ++calls;
            error = e;
        },
        false));
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(portal::ErrorIs<portal::ApiException>(error));
    EXPECT_TRUE(log.Contains("KOVRA(Kovra)ApiException: Nope."));

    // With waitForReferrer the call completes only once the page has reported its address.
    bool done = false;
    int parsed = 0;
    auto request = Kovra::GetWww(Json::object(), server.Url("/ok"));
    client.StartCoroutine(client.CR_ProcessAsync(
        request, [&](const Json&) { ++parsed; }, [&](std::exception_ptr e) { done = !e; }, true));
    // Waits for the transfer itself to end. From here on, a call that has not completed is waiting
    // for the page, not for the network.
    ASSERT_TRUE(RunUntil([&] { return request->isDone(); }));
    const int counted = Kovra::ApiCallsCounter;
    // Half a second of game time (30 frames of 1/60 s) in which nothing may happen: no parsing, no
    // callback and no counted call.
    Frames(30);
    EXPECT_FALSE(done);
    EXPECT_EQ(parsed, 0);
    EXPECT_EQ(Kovra::ApiCallsCounter, counted);
    // Reporting the address releases the waiting call; parser, callback and counter then each
    // advance within two frames.
    client.RefererDomainCallback("https://games.example.com/ravik");
    Frames(2);
    EXPECT_TRUE(done);
    EXPECT_EQ(parsed, 1);
    EXPECT_EQ(Kovra::ApiCallsCounter, counted + 1);
}

TEST_F(Pipeline, WithoutACallbackTheErrorIsRaisedFromTheTask) {
    ScriptedServer server;
    server.On("/fail", Reply{200, R"({"error":"Nobody listens."})"});
    Kovra& client = Kovra::I();
    engine::Log::Capture log;
    auto request = Kovra::GetWww(Json::object(), server.Url("/fail"));
    client.StartCoroutine(client.CR_ProcessAsync<std::string>(request, Member("/status"), nullptr));
    // With no callback to wait for, the request's own state is the signal. The frames after it let
    // the task read the reply and raise its error.
    ASSERT_TRUE(RunUntil([&] { return request->isDone(); }));
    Frames(3);
    // Searched as a substring, since the engine may put its own words around the raised message.
    EXPECT_TRUE(log.ContainsSubstring("Nobody listens."));
    // The result variant does not log the error itself.
    EXPECT_FALSE(log.ContainsSubstring("KOVRA(Kovra)ApiException"));
}

}  // namespace
}  // namespace portaltest
