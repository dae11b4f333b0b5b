// The rate limiter over the game clock: the warning above 75 counted calls, refusal from 150, and
// a count that is refreshed only when a call is counted or refused.

#include "PortalTest.h"
#include "ScriptedServer.h"

#include "portal/tallyon/PGeoIP.h"

namespace portaltest {
namespace {

using portal::Json;
using portal::Kovra;

constexpr const char* kWarning = "Warning: Too many Kovra Api calls in last 5 minutes(over 75),please reduce them.";
constexpr const char* kAlert = "Alert: Too many api calls in last 5 min(over 150),so blocking this Api call.";

class RateLimiter : public PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        server.On("/ok", Reply{200, "ok", "text/plain"});
        Kovra::I();
        // One long frame moves the game clock by minutes.
        engine->time().SetMaximumDeltaTime(1000.0f);
    }

    // A call through the pipeline; true when its callback ran.
    bool Call() {
        Kovra& client = Kovra::I();
        bool called = false;
        auto request = Kovra::GetWww(Json::object(), server.Url("/ok"));
        client.StartCoroutine(client.CR_ProcessAsync<int>(
            request, [](const Json&) { return 1; }, [&](int, std::exception_ptr) { called = true; }));
        RunUntil([&] { return called || request->isDone(); });
        Frames(3);
        return called;
    }

    void AdvanceGameClock(float seconds) { engine->Tick(seconds); }

    ScriptedServer server;
};

TEST_F(RateLimiter, WarnsFromThe76thCountedCall) {
    Kovra& client = Kovra::I();
    engine::Log::Capture log;
    for (int i = 0; i < 75; ++i) client.AddApiCount();
    EXPECT_EQ(Kovra::ApiCallsCounter, 75);
    EXPECT_EQ(log.Count(kWarning), 0);
    client.AddApiCount();
    EXPECT_EQ(Kovra::ApiCallsCounter, 76);
    EXPECT_EQ(log.Count(kWarning), 1);
    EXPECT_EQ(log.Lines().back().level, engine::LogLevel::Warning);
}

TEST_F(RateLimiter, The150thCallGoesThroughAndTheNextIsRefusedWithoutCallback) {
    Kovra& client = Kovra::I();
    for (int i = 0; i < 149; ++i) client.AddApiCount();
    EXPECT_TRUE(Call());
    EXPECT_EQ(Kovra::ApiCallsCounter, 150);

    int closed = 0;
    client.ClosedProfile = [&](std::exception_ptr) { ++closed; };
    client.Gui->Interactable = false;
    engine::Log::Capture log;
    const std::size_t sent = server.Requests("/ok").size();
    EXPECT_FALSE(Call());
    EXPECT_EQ(log.Count(kAlert), 1);
    EXPECT_EQ(Kovra::ApiCallsCounter, 150);
    // The refusal makes the window usable again and closes it, handing out pending callbacks.
    EXPECT_TRUE(client.Gui->Interactable);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(client.IsShowingGui());
    // The request itself had already gone out; its reply is simply never read.
    EXPECT_EQ(server.Requests("/ok").size(), sent + 1);
}

TEST_F(RateLimiter, CountIsRefreshedOnlyWhenACallIsCountedOrRefused) {
    Kovra& client = Kovra::I();
    for (int i = 0; i < 150; ++i) client.AddApiCount();
    AdvanceGameClock(301);
    // Every counted call is older than 300 seconds now, but nothing has looked yet.
    EXPECT_EQ(Kovra::ApiCallsCounter, 150);
    engine::Log::Capture log;
    EXPECT_FALSE(Call());
    EXPECT_EQ(log.Count(kAlert), 1);
    EXPECT_EQ(Kovra::ApiCallsCounter, 0);
    EXPECT_TRUE(Call());
    EXPECT_EQ(Kovra::ApiCallsCounter, 1);

    // Entries up to 300 seconds old count; older ones go.
    client._apiCountTimerList.clear();
    client.AddApiCount();
    AdvanceGameClock(299.5f);
    client.AddApiCount();
    EXPECT_EQ(Kovra::ApiCallsCounter, 2);
    AdvanceGameClock(1);
    client.AddApiCount();
    EXPECT_EQ(Kovra::ApiCallsCounter, 2);
}

TEST_F(RateLimiter, RefusedScoreServiceCallStillCallsBackOnceAFrameLater) {
    Kovra::Initialize(AppId());
    ASSERT_TRUE(RunUntil([] { return portal::Tallyon::Api && portal::Tallyon::Api->IsInitialized; }));
    Kovra& client = Kovra::I();
    for (int i = 0; i < 150; ++i) client.AddApiCount();
    int calls = 0;
    portal::PResponse seen;
    engine::Log::Capture log;
    portal::Tallyon::GeoIp().Lookup([&](const portal::PlayerCountry&, const portal::PResponse& response) {
        ++calls;
        seen = response;
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.Count(kAlert), 1);
    Frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(seen.success);
    EXPECT_EQ(seen.errorcode, -1);
    Frames(5);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace portaltest
