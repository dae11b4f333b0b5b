// The score-service client: record getters, reply reading, the handshake and the request hash,
// the envelope, the writer's escapes on the wire, and the sections against the real service.

#include "PortalTest.h"
#include "ScriptedServer.h"

#include "platform/net/WebClient.h"
#include "platform/services/Sha256.h"
#include "portal/tallyon/PGameVars.h"
#include "portal/tallyon/PGeoIP.h"
#include "portal/tallyon/PLeaderboards.h"
#include "portal/tallyon/PNewsletter.h"
#include "portal/tallyon/PRequest.h"
#include "portal/tallyon/TallyonLegacyUtil.h"

namespace portaltest {
namespace {

using portal::Json;
using portal::Kovra;
using portal::PDictionary;
using portal::PRequest;
using portal::PResponse;
using portal::Tallyon;

// For text the caller knows to be well-formed JSON: the parse result is dereferenced without
// checking that there is a value.
Json Parse(const std::string& text) { return *services::ParseJson(text).value; }

// Reads one record through every scalar getter for each key, showing that a value which does not
// fit the asked type comes back as that type's empty value instead of an error. The nested, list
// and reply-record checks follow the same idea.
TEST(PDictionaryGetters, AbsentNullFractionalAndTextValues) {
    // "big" is 2^53 + 1, the smallest positive integer a double cannot hold. A GetLong that went
    // through a double would return 9007199254740992 and fail.
    const PDictionary d(Parse(R"({"whole":25,"wholeFloat":25.0,"fraction":25.5,"negative":-7,"text":"42",
        "word":"abc","yes":true,"no":false,"shout":"TRUE","null":null,"big":9007199254740993,
        "huge":1e300,"nested":{"a":1},"list":["x","y"],"mixed":["x",1]})"));
    struct Case {
        const char* key;
        std::string text;
        std::int64_t asLong;
        std::int32_t asInt;
        float asFloat;
        bool asBool;
    };
    // A number must fit the asked type exactly or it reads as 0: 25.5 gives 0 as a whole number
    // instead of 25, "big" fits 64 bits but not 32, and 1e300 lies beyond the float range and
    // gives 0, not infinity. Texts holding a number convert, stored booleans print as "True" and
    // "False", and the text "TRUE" counts as true whatever its case.
    const Case cases[] = {
        {"absent", "", 0, 0, 0.0f, false},
        {"null", "", 0, 0, 0.0f, false},
        {"whole", "25", 25, 25, 25.0f, false},
        {"wholeFloat", "25", 25, 25, 25.0f, false},
        {"fraction", "25.5", 0, 0, 25.5f, false},
        {"negative", "-7", -7, -7, -7.0f, false},
        {"text", "42", 42, 42, 42.0f, false},
        {"word", "abc", 0, 0, 0.0f, false},
        {"yes", "True", 0, 0, 0.0f, true},
        {"no", "False", 0, 0, 0.0f, false},
        {"shout", "TRUE", 0, 0, 0.0f, true},
        {"big", "9007199254740993", 9007199254740993LL, 0, 9007199254740992.0f, false},
        {"huge", "1e+300", 0, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d.GetString(c.key), c.text);
        EXPECT_EQ(d.GetLong(c.key), c.asLong);
        EXPECT_EQ(d.GetInt(c.key), c.asInt);
        EXPECT_FLOAT_EQ(d.GetFloat(c.key), c.asFloat);
        EXPECT_EQ(d.GetBool(c.key), c.asBool);
    }
    EXPECT_EQ(d.GetDictionary("nested").GetInt("a"), 1);
    // A value of another type and a missing key both give an empty dictionary, so nested lookups
    // can be chained without a check.
    EXPECT_EQ(d.GetDictionary("word").Count(), 0u);
    EXPECT_EQ(d.GetDictionary("absent").Count(), 0u);
    EXPECT_EQ(d.GetList<std::string>("list"), (std::vector<std::string>{"x", "y"}));
    // One element of the wrong type makes the whole list absent; the matching "x" is not handed
    // out alone.
    EXPECT_FALSE(d.GetList<std::string>("mixed"));
    EXPECT_FALSE(d.GetList<std::string>("word"));
    EXPECT_FALSE(d.GetList<std::string>("null"));
    // Without a "name" field the text falls back to naming the type; with one, as in the next
    // check, it is the name itself.
    EXPECT_EQ(d.ToString(), "No name field for type: PDictionary");
    EXPECT_EQ(portal::GameVar(Parse(R"({"name":"motd","value":"hi"})")).ToString(), "motd");

    // Reply records: "playerid" only as a text, dates from seconds.
    const portal::PlayerScore score(Parse(R"({"playerid":17,"points":"12","date":86400,"lastupdated":90000,
        "highest":"true","submitted":true})"));
    // The number 17 is not turned into the text "17", although the getter for points does turn the
    // text "12" into a number.
    EXPECT_FALSE(score.playerid());
    EXPECT_EQ(score.points(), 12);
    EXPECT_EQ(score.date(), portal::PlayerScore::FromUnixSeconds(86400));
    EXPECT_EQ(score.updatedat(), portal::PlayerScore::FromUnixSeconds(90000));
    EXPECT_FALSE(score.highest());  // a text is not the stored boolean
    EXPECT_TRUE(score.submitted());
    EXPECT_FALSE(portal::PlayerScore().updatedat());
    // Dates beyond what a time point holds read as absent rather than wrapping round.
    for (const char* far : {R"({"date":1e300,"lastupdated":-1e19})", R"({"date":-9.3e9,"lastupdated":9.3e9})"}) {
        SCOPED_TRACE(far);
        // With a clock counting nanoseconds in 64 bits the limit is about 9.22e9 seconds, some 292
        // years either side of 1970. So 9.3e9 lies just past the edge and 1e300 far past it, on
        // both signs.
        const portal::PlayerScore farOut(Parse(far));
        EXPECT_FALSE(farOut.updatedat());
        // An absent date falls back to the current time, while an absent updatedat stays empty.
        // The hour only allows for time passing between the two readings.
        EXPECT_LT(std::chrono::abs(farOut.date() - std::chrono::system_clock::now()), std::chrono::hours(1));
    }

    const auto typed = portal::TallyonLegacyUtil::HashtableToDictionary<std::string, int>(Parse(R"({"b":2,"a":1})"));
    EXPECT_EQ(typed, (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
}

class TallyonReplies : public PortalTest {
protected:
    // Posts straight through the web client, without the score-service sections, so that only
    // PRequest::Process is under test. Process is called on a finished request, hence the wait.
    PResponse ProcessReply(ScriptedServer& server, const Reply& reply) {
        const std::string path = "/r" + std::to_string(++m_counter);
        server.On(path, reply);
        auto request = net::WebClient::Shared().Post(server.Url(path), "{}");
        EXPECT_TRUE(RunUntil([&] { return request->isDone(); }));
        return PRequest::Process(request);
    }
    // Raised before use, so the paths run /r1, /r2 and so on, and each reply gets a route no
    // earlier call has used.
    int m_counter = 0;
};

TEST_F(TallyonReplies, ProcessReadsTheEnvelope) {
    ScriptedServer server;
    struct Case {
        const char* name;
        Reply reply;
        bool success;
        std::int32_t code;
        std::string message;
        bool hasJson;
    };
    // Three outcomes are told apart. A readable envelope keeps its own code and its JSON; a body
    // that is no valid envelope gives -1 and no JSON; an empty body gives 1 even with status 200.
    // A message is kept only for a failure with a whole-number code: 7.9 is cut to 7 and its "m"
    // is dropped, and the "ignored" of the success never shows.
    const Case cases[] = {
        {"success", {200, R"({"success":true,"errorcode":0,"errormessage":"ignored","x":1})"}, true, 0, "", true},
        {"failure with message", {200, R"({"success":false,"errorcode":402,"errormessage":"No such level."})"},
         false, 402, "No such level.", true},
        {"failure without message", {200, R"({"success":false,"errorcode":402,"errormessage":""})"}, false, 402, "",
         true},
        {"fractional code", {200, R"({"success":false,"errorcode":7.9,"errormessage":"m"})"}, false, 7, "", true},
        {"no errorcode", {200, R"({"success":true,"scores":[]})"}, false, -1, "", false},
        {"no success", {200, R"({"errorcode":0})"}, false, -1, "", false},
        {"success as text", {200, R"({"success":"true","errorcode":0})"}, false, -1, "", false},
        {"not an object", {200, R"([1,2])"}, false, -1, "", false},
        {"not JSON", {200, "<html>", "text/html"}, false, -1, "", false},
        {"empty body", {200, "", "text/plain"}, false, 1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PResponse r = ProcessReply(server, c.reply);
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.errorcode, c.code);
        EXPECT_EQ(r.errormessage, c.message);
        EXPECT_EQ(r.json.has_value(), c.hasJson);
        EXPECT_EQ(r.overridemessage, "");
    }
    // The body is a readable envelope with code 9, yet the result is 1: with a failing HTTP status
    // the envelope is not consulted, and the status is reported in overridemessage.
    const PResponse http = ProcessReply(server, Reply{503, R"({"success":false,"errorcode":9})"});
    EXPECT_FALSE(http.success);
    EXPECT_EQ(http.errorcode, 1);
    EXPECT_NE(http.overridemessage.find("HTTP 503"), std::string::npos) << http.overridemessage;
    // A null request yields -1, the same code a call refused by the rate limiter reports to its
    // callback.
    const PResponse blocked = PRequest::Process(nullptr);
    EXPECT_EQ(blocked.errorcode, -1);
    EXPECT_FALSE(blocked.success);

    // A successful response produces no exception. A failed one matches both the specific and the
    // general type, and its message joins code and text as "402: No such level."
    EXPECT_FALSE(Kovra::GenerateTallyonException(ProcessReply(server, cases[0].reply)));
    const auto error = Kovra::GenerateTallyonException(ProcessReply(server, cases[1].reply));
    EXPECT_TRUE(portal::ErrorIs<portal::TallyonException>(error));
    EXPECT_TRUE(portal::ErrorIs<portal::ServerException>(error));
    EXPECT_EQ(portal::ErrorMessage(error), "402: No such level.");
}

// A stand-in for the score service whose handshake answers only when the test lets it.
class ScriptedScoreService : public PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        // Runs on the server's worker threads. A held handshake occupies one of the four workers,
        // so section calls are still answered meanwhile. The loop also watches stopping(), since
        // otherwise the server could not join its workers while release is unset.
        server.On("/v1", [this](const Received& r) {
            const Json body = Parse(r.body);
            if (body.value("section", "") == "init") {
                while (!release && !server.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                std::lock_guard<std::mutex> lock(replyMutex);
                return Reply{200, handshakeReply};
            }
            // One reply serves every section but init: name and code answer the country lookup,
            // tables answers the table query, and a save needs only the success envelope.
            return Reply{200, R"({"success":true,"errorcode":0,"name":"Testland","code":"TL","tables":["first","second"]})"};
        });
        url = std::make_unique<ScopedPortalUrl>(server.BaseUrl());
    }
    void TearDown() override {
        // Frees a handshake still held in the handler when a test ends early, before the rest of
        // the teardown runs.
        release = true;
        url.reset();
        PortalTest::TearDown();
    }
    // Waits for one section call to come back; the request the service received.
    Received LookupOnce() {
        // The count before the call proves that a new request arrived. The last recorded one is
        // then the lookup, as long as the caller has nothing else on its way.
        const std::size_t before = server.Requests("/v1").size();
        bool done = false;
        Tallyon::GeoIp().Lookup([&](const portal::PlayerCountry& country, const PResponse& response) {
            done = true;
            EXPECT_TRUE(response.success);
            EXPECT_EQ(country.code(), "TL");
        });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        auto all = server.Requests("/v1");
        EXPECT_GT(all.size(), before);
        return all.back();
    }

    // Written by the test and polled by a server worker, hence atomic. It stays set once true, so
    // later handshakes are answered at once.
    std::atomic<bool> release{false};
    void SetHandshakeReply(std::string reply) {
        std::lock_guard<std::mutex> lock(replyMutex);
        handshakeReply = std::move(reply);
    }
    // Guards handshakeReply, which the test replaces while a worker may be copying it.
    std::mutex replyMutex;
    std::string handshakeReply = R"({"success":true,"errorcode":0,"appsession":"tok-123","appname":"Ravik Test"})";
    std::unique_ptr<ScopedPortalUrl> url;
    ScriptedServer server;  // last: stopped before the state its handler reads goes
};

// Follows the hash through its three forms: a fixed "1" for the handshake, a digest of the body
// alone before a token exists, and a digest of body plus token afterwards. The handshake is held
// back so that the middle form can be seen.
TEST_F(ScriptedScoreService, HashCoversTheBodyAloneUntilTheHandshakeAndThenTheToken) {
    engine::Log::Capture log;
    Kovra::Initialize(AppId());
    // The server records a request before running its script, so the handshake shows up here
    // although its answer is withheld.
    ASSERT_TRUE(RunUntil([&] { return !server.Requests("/v1").empty(); }));
    Frames(3);
    ASSERT_TRUE(Tallyon::Api);
    EXPECT_FALSE(Tallyon::Api->IsInitialized);

    const Received init = server.Requests("/v1").front();
    EXPECT_EQ(init.Query("hash"), "1");
    // The whole text is compared, key order included, because the hash covers these exact bytes.
    EXPECT_EQ(init.body, R"({"appid":")" + AppId() + R"(","section":"init","action":"start"})");
    EXPECT_EQ(init.Header("Content-Type"), "text/plain");

    const Received before = LookupOnce();
    EXPECT_EQ(before.body, R"({"appid":")" + AppId() + R"(","section":"geoip","action":"lookup"})");
    // The hash is the first 20 of the 64 hex digits of the SHA-256 digest.
    EXPECT_EQ(before.Query("hash"), services::Sha256Hex(before.body).substr(0, 20));
    EXPECT_EQ(before.Header("Content-Type"), "text/plain");

    int raised = 0;
    // Success adds 1 and failure 100, so a total of 1 means exactly one event and that one a
    // success; a plain counter could not tell them apart.
    Tallyon::Api->InitializedResult.Add([&](bool ok) { raised += ok ? 1 : 100; });
    release = true;
    ASSERT_TRUE(RunUntil([] { return Tallyon::Api->IsInitialized; }));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(PRequest::sessionToken(), std::optional<std::string>("tok-123"));
    EXPECT_EQ(Kovra::GameName(), "Ravik Test");
    EXPECT_TRUE(log.Contains("KOVRA(Kovra) (Tallyon) IsInitialized."));

    const Received after = LookupOnce();
    // The token is appended only for hashing and is not part of the body sent.
    EXPECT_EQ(after.Query("hash"), services::Sha256Hex(after.body + "tok-123").substr(0, 20));

    // A later initialisation changes nothing.
    Tallyon::Initialize(AppId(), server.Url("/v1"), Kovra::I().gameObject());
    EXPECT_EQ(Kovra::I().gameObject().GetComponents<Tallyon>().size(), 1u);
    // One handshake and two lookups make three; the repeated initialisation has added none.
    EXPECT_EQ(server.Requests("/v1").size(), 3u);
}

TEST_F(ScriptedScoreService, FailedHandshakeIsLoggedAndALaterInitializeTriesAgain) {
    struct Case {
        const char* name;
        std::string reply;
        std::string log;
    };
    // A success without "appsession" is treated as a failed handshake too, with a log line of its
    // own.
    const Case cases[] = {
        {"no token", R"({"success":true,"errorcode":0,"appname":7})", "KOVRA(Kovra) (Tallyon) failed to return appsession!"},
        {"failure", R"({"success":false,"errorcode":103,"errormessage":"Bad app."})",
         "KOVRA(Kovra) (Tallyon) failed to initialize! 103 | Bad app."},
    };
    release = true;
    Kovra::I();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetHandshakeReply(c.reply);
        engine::Log::Capture log;
        const std::size_t before = server.Requests("/v1").size();
        // While AppId is empty the attempt goes through Kovra::Initialize; once it is set, the
        // retry calls Tallyon::Initialize directly on the same game object.
        if (Kovra::AppId.empty())
            Kovra::Initialize(AppId());
        else
            Tallyon::Initialize(AppId(), server.Url("/v1"), Kovra::I().gameObject());
        ASSERT_TRUE(RunUntil([&] { return log.Contains(c.log); }));
        EXPECT_EQ(server.Requests("/v1").size(), before + 1);
        EXPECT_FALSE(Tallyon::Api->IsInitialized);
        EXPECT_EQ(log.Lines().back().level, engine::LogLevel::Error);
    }
    // Each attempt after a failure adds a component of its own, so two attempts leave two. After a
    // successful handshake a repeat adds none.
    EXPECT_EQ(Kovra::I().gameObject().GetComponents<Tallyon>().size(), 2u);
    EXPECT_EQ(Kovra::GameName(), "");  // "appname" was not a text
    EXPECT_THROW(Tallyon::Initialize("", "x", Kovra::I().gameObject()), portal::ArgumentNullException);
    EXPECT_THROW(Tallyon::Initialize(AppId(), "", Kovra::I().gameObject()), portal::ArgumentNullException);
}

TEST_F(ScriptedScoreService, EnvelopeReplacesTheRecordsOwnAndTheWriterEscapesText) {
    release = true;
    Kovra::Initialize(AppId());
    ASSERT_TRUE(RunUntil([] { return Tallyon::Api->IsInitialized; }));

    portal::PlayerScore score;
    // The three envelope keys are set first, in the middle and last. In the sent body each appears
    // once, at the end, in the order appid, section, action, so the old entries are removed and
    // not overwritten in place.
    score.SetProperty("appid", "ffffffffffffffffffffffff");
    score.playername("a\"b\\c\b\f\n\r\t\x01\x7f\xC3\xA9\xF0\x9F\x98\x80/");
    score.SetProperty("section", "achievements");
    score.points(5);
    score.SetProperty("action", "delete");
    bool saved = false;
    Tallyon::Leaderboards().Save(score, [&](const PResponse& response) { saved = response.success; });
    ASSERT_TRUE(RunUntil([&] { return saved; }));

    const Received sent = server.Requests("/v1").back();
    EXPECT_EQ(sent.body, R"({"playername":"a\"b\\c\b\f\n\r\t\u0001\u007f\u00e9\ud83d\ude00/","points":5,"appid":")" +
                             AppId() + R"(","section":"leaderboards","action":"save"})");
    // The hash is taken over the escaped text as sent, not over the raw record.
    EXPECT_EQ(sent.Query("hash"), PRequest::Hash(sent.body));
    // The caller's record keeps the envelope it was sent with, at its end.
    EXPECT_EQ(score.GetString("appid"), AppId());
    EXPECT_EQ(score.GetString("section"), "leaderboards");
    EXPECT_EQ(score.GetString("action"), "save");
    EXPECT_EQ(std::prev(score.AsJson().end()).key(), "action");

    std::string table;
    Tallyon::LeaderboardsTable().GetTableName([&](const std::string& name, const PResponse&) { table = name; });
    ASSERT_TRUE(RunUntil([&] { return !table.empty(); }));
    // The scripted reply lists "first" and "second"; only the first name is handed on.
    EXPECT_EQ(table, "first");
    EXPECT_EQ(server.Requests("/v1").back().body,
              R"({"appid":")" + AppId() + R"(","section":"leaderboards","action":"tables"})");
}

using ScoreService = PortalTest;

TEST_F(ScoreService, LeaderboardSaveAndListRoundTrip) {
    InitializedClient();
    // A fresh table and fresh player ids keep entries of earlier runs out of the count and the
    // ranks checked below.
    const std::string table = UniqueName("level");
    const std::string tricky = "R\xC3\xA9 \"Q\" \\ \xF0\x9F\x8F\x8D";
    struct Entry {
        std::string id;
        std::string name;
        std::int64_t points;
    };
    // Saved in neither rising nor falling order of points, so the order of the list must come from
    // the service.
    const Entry entries[] = {{UniqueName("p"), tricky, 120}, {UniqueName("p"), "Second", 300}, {UniqueName("p"), "Third", 80}};
    int saved = 0;
    for (const Entry& e : entries) {
        portal::PlayerScore score;
        score.playerid(e.id);
        score.playername(e.name);
        score.points(e.points);
        score.table(table);
        score.allowduplicates(false);
        score.highest(true);
        Tallyon::Leaderboards().Save(score, [&](const PResponse& response) {
            EXPECT_TRUE(response.success) << response.errorcode << " " << response.errormessage;
            ++saved;
        });
    }
    // The saves are started without waiting for one another, so their replies are only counted.
    ASSERT_TRUE(RunUntil([&] { return saved == 3; }));

    portal::PLeaderboardOptions options;
    options.table(table);
    options.page(1);
    // Two per page against three entries: the list holds 300 and 120, while the count of 3 shows
    // that it is the total and not the page size.
    options.perpage(2);
    options.highest(true);
    options.allowduplicates(false);
    options.mode("alltime");
    std::vector<portal::PlayerScore> scores;
    std::int32_t count = -1;
    bool listed = false;
    Tallyon::Leaderboards().List(options, [&](const std::vector<portal::PlayerScore>& s, std::int32_t n, const PResponse& r) {
        EXPECT_TRUE(r.success) << r.errorcode << " " << r.errormessage;
        scores = s;
        count = n;
        listed = true;
    });
    ASSERT_TRUE(RunUntil([&] { return listed; }));
    EXPECT_EQ(count, 3);
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].playername(), "Second");
    EXPECT_EQ(scores[0].points(), 300);
    EXPECT_EQ(scores[0].rank(), 1);
    EXPECT_EQ(scores[1].playername(), tricky);
    EXPECT_EQ(scores[1].playerid(), std::optional<std::string>(entries[0].id));
    EXPECT_EQ(scores[1].rank(), 2);
    EXPECT_EQ(scores[1].table(), table);
    const auto age = std::chrono::system_clock::now() - scores[1].date();
    EXPECT_LT(std::chrono::abs(age), std::chrono::hours(1));

    // Lowest first, and the player's own entry.
    options.highest(false);
    options.page(1);
    // Narrows the list to the player with 80 points. That entry ranks first counting from the
    // lowest, though it would be third from the highest.
    options.playerid(entries[2].id);
    // The flag is still true from the first list; left so, the wait below would end before the new
    // reply.
    listed = false;
    Tallyon::Leaderboards().List(options, [&](const std::vector<portal::PlayerScore>& s, std::int32_t n, const PResponse&) {
        scores = s;
        count = n;
        listed = true;
    });
    ASSERT_TRUE(RunUntil([&] { return listed; }));
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].points(), 80);
    EXPECT_EQ(scores[0].rank(), 1);

    std::string firstTable;
    bool named = false;
    Tallyon::LeaderboardsTable().GetTableName([&](const std::string& name, const PResponse& r) {
        EXPECT_TRUE(r.success);
        firstTable = name;
        named = true;
    });
    ASSERT_TRUE(RunUntil([&] { return named; }));
    // The real service decides which table comes first, so only the presence of a name can be
    // checked.
    EXPECT_FALSE(firstTable.empty());
}

// Starts five calls at once and waits for all their callbacks. Two are meant to fail, to show that
// a failure also reaches the callback.
TEST_F(ScoreService, OtherSectionsAnswer) {
    InitializedClient();
    int done = 0;
    Tallyon::GeoIp().Lookup([&](const portal::PlayerCountry&, const PResponse& r) {
        EXPECT_TRUE(r.success) << r.errorcode << " " << r.errormessage;
        ++done;
    });
    Tallyon::GameVars().Load([&](const std::map<std::string, portal::GameVar>& vars, const PResponse& r) {
        EXPECT_TRUE(r.success);
        // The map's keys must agree with the name stored in each variable.
        for (const auto& [name, var] : vars) EXPECT_EQ(var.name(), name);
        ++done;
    });
    // A name that was never defined comes back as a failure with a message and an empty variable,
    // not as a success without a value.
    Tallyon::GameVars().Load(UniqueName("nothing"), [&](const std::optional<portal::GameVar>& var, const PResponse& r) {
        EXPECT_FALSE(r.success);
        EXPECT_FALSE(var);
        EXPECT_FALSE(r.errormessage.empty());
        ++done;
    });
    portal::PNewsletterOptions good;
    good.email(UniqueName("reader") + "@example.com");
    good.firstname("Ada");
    portal::PNewsletterOptions bad;
    bad.email("not an address");
    Tallyon::Newsletter().Subscribe(good, [&](const PResponse& r) {
        EXPECT_TRUE(r.success) << r.errorcode << " " << r.errormessage;
        ++done;
    });
    Tallyon::Newsletter().Subscribe(bad, [&](const PResponse& r) {
        EXPECT_FALSE(r.success);
        EXPECT_NE(r.errorcode, 0);
        ++done;
    });
    // One country lookup, two variable loads and two subscriptions make five; a callback that
    // never came would leave the count short.
    ASSERT_TRUE(RunUntil([&] { return done == 5; }));
}

}  // namespace
}  // namespace portaltest
