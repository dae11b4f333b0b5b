// The tracker's reports: nothing leaves without a host page's address; with one, the "play"
// report that the score-service handshake starts carries the page, and the device id it brings
// back is carried by every later report.

#include "PortalTest.h"
#include "ScriptedServer.h"

#include "portal/tracker/KovraTracker.h"

namespace portaltest {
namespace {

using portal::Json;
using portal::Kovra;

// The parsed value is dereferenced without a check, so the text must already be known to be valid
// JSON.
Json Parse(const std::string& text) { return *services::ParseJson(text).value; }

class Tracker : public PortalTest {
protected:
    // The scripted replies are registered before the address is switched to the test server, so
    // the first handshake already finds its answer. Both replies have to report success for a
    // device id to be issued.
    void SetUp() override {
        PortalTest::SetUp();
        server.On("/v1", Reply{200, R"({"success":true,"errorcode":0,"appsession":"tok","appname":"Ravik"})"});
        server.On("/log", Reply{200, R"({"success":true,"errorcode":0,"uuid":"device-1"})"});
        url = std::make_unique<ScopedPortalUrl>(server.BaseUrl());
    }
    void TearDown() override {
        // The address override is dropped before the base fixture tears down, the reverse of the
        // order in SetUp.
        url.reset();
        PortalTest::TearDown();
    }
    // Members are destroyed in reverse order, so without the reset in TearDown this would outlive
    // the server whose address it was given.
    std::unique_ptr<ScopedPortalUrl> url;
    ScriptedServer server;
};

TEST_F(Tracker, PlayReportWaitsForThePageThenStoresTheDeviceIdForLaterReports) {
    Kovra::Initialize(AppId());
    ASSERT_TRUE(RunUntil([] { return portal::Tallyon::Api->IsInitialized; }));
    // Initialization is already complete here, so these extra frames give a report that should
    // have been held back the time to show itself.
    Frames(30);
    EXPECT_TRUE(server.Requests("/log").empty());  // no page has reported an address

    Kovra& client = Kovra::I();
    client.UserAgentCallback("TestAgent/1.0");
    // This call releases the held "play" report. The user agent is set first because the report is
    // expected to carry it.
    client.RefererDomainCallback("https://games.example.com/ravik");
    ASSERT_TRUE(RunUntil([&] { return !Kovra::TrackerUuid().empty(); }));
    EXPECT_EQ(Kovra::TrackerUuid(), "device-1");
    auto sent = server.Requests("/log");
    ASSERT_EQ(sent.size(), 1u);
    // The body is compared as text, which fixes the member order too. It has no "uuid" because the
    // id arrives only in the reply to this very report.
    EXPECT_EQ(sent[0].body, R"({"event":"play","game_id":")" + AppId() +
                                R"(","domain":"https://games.example.com/ravik","user_agent":"TestAgent/1.0","sdk":"u-webpl"})");
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");

    // Three more reports follow: "reg", the "OS" event that the OS callback raises, and a named
    // event without a value. With "play" they make the four awaited below.
    portal::KovraTracker::SendTrackerStats("reg");
    client.OSDetailsCallback("Linux");
    portal::KovraTracker::CustomEvent("KOVRA_OBL");
    ASSERT_TRUE(RunUntil([&] { return server.Requests("/log").size() == 4; }));
    // Reports are looked up by name, so the test does not depend on their order of arrival. Custom
    // events all have "custom" as their event, so the inner name is the key, as in "OS" and
    // "KOVRA_OBL".
    std::map<std::string, Json> byEvent;
    for (const auto& r : server.Requests("/log")) {
        Json body = Parse(r.body);
        const std::string key = body["event"] == "custom" ? body["custom_event"]["name"].get<std::string>()
                                                          : body["event"].get<std::string>();
        byEvent[key] = body;
    }
    EXPECT_EQ(byEvent["reg"]["uuid"], "device-1");
    // A custom event carries the device id twice, as "user_id" and as "uuid".
    EXPECT_EQ(services::WriteJson(byEvent["OS"]),
              R"({"event":"custom","game_id":")" + AppId() +
                  R"(","custom_event":{"name":"OS","value":"Linux"},"user_id":"device-1","domain":"https://games.example.com/ravik","uuid":"device-1","user_agent":"TestAgent/1.0","sdk":"u-webpl"})");
    // An event raised without a value leaves the "value" member out instead of sending it empty.
    EXPECT_EQ(services::WriteJson(byEvent["KOVRA_OBL"]["custom_event"]), R"({"name":"KOVRA_OBL"})");
}

TEST_F(Tracker, PageLoadedFromAFileSendsNothing) {
    Kovra::Initialize(AppId());
    ASSERT_TRUE(RunUntil([] { return portal::Tallyon::Api->IsInitialized; }));
    // An address has been reported, but it is a file one. Both the "play" report of the handshake
    // and the explicit event below must stay unsent.
    Kovra::I().RefererDomainCallback("file:///home/player/ravik/index.html");
    portal::KovraTracker::CustomEvent("OS", "Linux");
    Frames(30);
    EXPECT_TRUE(server.Requests("/log").empty());
}

TEST_F(Tracker, FailuresAreLoggedAndDroppedAndOnlyAStandardReplyIssuesTheId) {
    engine::Log::Capture log;
    // The failing reply carries a "uuid" on purpose: the id staying empty shows that it is not
    // taken from a failed reply.
    server.On("/log", Reply{200, R"({"success":false,"errorcode":12,"errormessage":"Unknown game","uuid":"x"})"});
    Kovra::Initialize(AppId());
    ASSERT_TRUE(RunUntil([] { return portal::Tallyon::Api->IsInitialized; }));
    Kovra& client = Kovra::I();
    client.RefererDomainCallback("https://games.example.com/ravik");
    // The pending "play" report and this custom event both fail, and the two log texts differ, so
    // the wait below proves that both failures were handled.
    portal::KovraTracker::CustomEvent("KOVRA_OBL", "games.example.com");
    ASSERT_TRUE(RunUntil([&] {
        return log.Contains(" - Tracker failed. 12 | Unknown game") &&
               log.Contains(" -CustomEvent Tracker failed. 12 | Unknown game");
    }));
    EXPECT_TRUE(Kovra::TrackerUuid().empty());

    // A successful custom event brings no id; a standard one brings it only when it is usable.
    server.On("/log", Reply{200, R"({"success":true,"errorcode":0,"uuid":"from-custom"})"});
    portal::KovraTracker::CustomEvent("KOVRA_OBL");
    ASSERT_TRUE(RunUntil([&] { return log.Contains("-CustomEvent Tracker data posted successfully."); }));
    EXPECT_TRUE(Kovra::TrackerUuid().empty());
    // Inside the raw string the \n is a JSON escape, so the parsed id holds a space and a line
    // feed. The report succeeds, yet the id is refused and logged.
    server.On("/log", Reply{200, R"({"success":true,"errorcode":0,"uuid":"bad id\n"})"});
    portal::KovraTracker::SendTrackerStats("play");
    ASSERT_TRUE(RunUntil([&] { return log.ContainsSubstring("unusable id"); }));
    EXPECT_TRUE(Kovra::TrackerUuid().empty());
    // The four are "play" and a custom event that failed, a custom event that succeeded and the
    // second "play". A retry of a failed report would raise the count.
    EXPECT_EQ(server.Requests("/log").size(), 4u);
    for (const auto& r : server.Requests("/log")) EXPECT_FALSE(Parse(r.body).contains("uuid"));
}

TEST_F(Tracker, ARegistrationInTheWindowReportsReg) {
    server.On("/api/user_data/register",
              Reply{200, R"({"user":{"nickname":"Bo","email":"bo@example.com","pid":"p2"},"sessionKey":"s2"})"});
    Kovra::Initialize(AppId());
    ASSERT_TRUE(RunUntil([] { return portal::Tallyon::Api->IsInitialized; }));
    Kovra& client = Kovra::I();
    client.RefererDomainCallback("https://games.example.com/ravik");
    // Waiting for "play" first makes index 1 below certain to be the report of the registration.
    ASSERT_TRUE(RunUntil([&] { return server.Requests("/log").size() == 1; }));  // "play"
    // The call with just a callback comes first and the one with the credentials follows; the
    // login further down goes through the same two steps.
    client.Register([](std::exception_ptr) {});
    client.Register("bo@example.com", "secret2", "Bo", nullptr);
    ASSERT_TRUE(RunUntil([&] { return server.Requests("/log").size() == 2; }));
    EXPECT_EQ(Parse(server.Requests("/log")[1].body)["event"], "reg");
    // A login in the window reports nothing further.
    client.Logout(nullptr);
    server.On("/api/user_data/login", Reply{200, R"({"user":{"nickname":"Bo","pid":"p2"},"sessionKey":"s3"})"});
    client.Login([](std::exception_ptr) {});
    client.Login("bo@example.com", "secret2", nullptr);
    ASSERT_TRUE(RunUntil([] { return Kovra::User::LoggedIn(); }));
    // The login is already complete, so these frames would let a wrongly sent third report arrive
    // before the count is checked.
    Frames(30);
    EXPECT_EQ(server.Requests("/log").size(), 2u);
}

using TrackerService = PortalTest;

// This runs without the scripted server, so the id is the service's own choice and can be checked
// only for being there.
TEST_F(TrackerService, TheServiceIssuesADeviceId) {
    InitializedClient();
    Kovra::I().RefererDomainCallback("https://games.example.com/ravik");
    ASSERT_TRUE(RunUntil([] { return !Kovra::TrackerUuid().empty(); }));
}

}  // namespace
}  // namespace portaltest
