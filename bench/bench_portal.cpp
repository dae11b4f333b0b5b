// Requests per second through the portal client's pipeline against a local kovra-standin (or the
// service in RAVIK_PORTAL_URL): portal data reads through CR_ProcessAsync, and score-service
// board reads through the Tallyon section task, with 1, 4 and 8 requests in flight. The engine
// ticks without pause, so the figure is what the pipeline and the service manage together.
// More in flight than the service has workers (8 by default) measures the service's queueing:
// a kept-alive connection holds its worker until it idles out.
//
// The rate limiter would refuse after 150 calls in five minutes of game time; the benchmark
// clears it between batches.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/services/Settings.h"
#include "platform/storage/PlayerPrefs.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/PLeaderboards.h"
#include "portal/tallyon/Tallyon.h"

// Benchmark programs do not link the test support; the fixture that runs the service is built in.
#include "../tests/support/StandinProcess.cpp"

namespace {

using portal::Json;
using portal::Kovra;

// One client, initialised once for all benchmarks, with a registered user and a stored value.
struct Client {
    std::unique_ptr<engine::Engine> engine;
    std::string session;
    std::string table;

    Client() {
        engine::Log::SetStderrLevel(engine::LogLevel::Error);
        testsupport::PortalService::BaseUrl();
        engine = std::make_unique<engine::Engine>();
        portal::RegisterKovraTemplate(*engine);
        Kovra::Initialize(services::Settings::Current().kovraAppId);
        RunUntil([] { return portal::Tallyon::Api && portal::Tallyon::Api->IsInitialized; });

        const std::string nickname = "bench" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000000);
        Json body = Json::object();
        body["app_id"] = Kovra::AppId;
        body["email"] = nickname + "@example.com";
        body["nickname"] = nickname;
        body["password"] = "benchmark password";
        session = Call(Kovra::GetWww(body, Api("api/user_data/register")), [](const Json& reply) {
            return reply.at("sessionKey").get<std::string>();
        });
        Json submit = Json::object();
        submit["session"] = session;
        submit["key"] = "progress";
        submit["value"] = R"({"level":7,"coins":1200,"bikes":[1,2,5]})";
        Call(Kovra::GetWww(submit, Api("api/user_data/submit")), [](const Json&) { return std::string(); });

        table = "bench" + nickname;
        int saved = 0;
        for (int i = 0; i < 10; ++i) {
            portal::PlayerScore score;
            score.playerid("player" + std::to_string(i));
            score.playername("Player " + std::to_string(i));
            score.points(100 * i);
            score.table(table);
            portal::Tallyon::Leaderboards().Save(score, [&](const portal::PResponse&) { ++saved; });
        }
        RunUntil([&] { return saved == 10; });
    }

    static std::string Api(const std::string& path) { return services::Settings::Current().portalApiBase + path; }

    void RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the portal service did not answer");
            engine->Tick(1.0f / 60.0f);
        }
    }

    std::string Call(std::shared_ptr<net::WebRequest> request, std::function<std::string(const Json&)> parser) {
        std::string result;
        std::exception_ptr error;
        bool done = false;
        Kovra& client = Kovra::I();
        client.StartCoroutine(client.CR_ProcessAsync<std::string>(std::move(request), std::move(parser),
                                                                  [&](std::string r, std::exception_ptr e) {
                                                                      result = std::move(r);
                                                                      error = e;
                                                                      done = true;
                                                                  }));
        RunUntil([&] { return done; });
        if (error) throw std::runtime_error(portal::ErrorFullText(error));
        return result;
    }

    static void ClearRateLimiter() {
        Kovra::I()._apiCountTimerList.clear();
        Kovra::ApiCallsCounter = 0;
    }
};

Client& Shared() {
    static Client client;
    return client;
}

// Each iteration starts `state.range(0)` requests at once through `start(onDone)` and waits for
// them all; `onDone(ok)` is called once per request.
template <class Start>
void MeasureBatches(benchmark::State& state, Start start) {
    Client& c = Shared();
    const int inflight = static_cast<int>(state.range(0));
    std::int64_t failures = 0;
    for (auto _ : state) {
        Client::ClearRateLimiter();
        int done = 0;
        auto onDone = [&](bool ok) {
            if (!ok) ++failures;
            ++done;
        };
        for (int i = 0; i < inflight; ++i) start(onDone);
        c.RunUntil([&] { return done == inflight; });
    }
    if (failures) state.SkipWithError("some requests failed");
    state.SetItemsProcessed(state.iterations() * inflight);
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations() * inflight),
                                                      benchmark::Counter::kIsRate);
}

void BM_PortalRetrieve(benchmark::State& state) {
    Json body = Json::object();
    body["session"] = Shared().session;
    body["key"] = "progress";
    const std::string url = Client::Api("api/user_data/retrieve");
    MeasureBatches(state, [&](auto& onDone) {
        Kovra& client = Kovra::I();
        client.StartCoroutine(client.CR_ProcessAsync<std::string>(
            Kovra::GetWww(body, url),
            [](const Json& reply) { return Kovra::RemoveQuotes(reply.at("jsondata").get<std::string>()); },
            [&onDone](std::string, std::exception_ptr e) { onDone(!e); }));
    });
}
BENCHMARK(BM_PortalRetrieve)->Arg(1)->Arg(4)->Arg(8)->UseRealTime();

void BM_TallyonList(benchmark::State& state) {
    const std::string table = Shared().table;
    MeasureBatches(state, [&](auto& onDone) {
        portal::PLeaderboardOptions options;
        options.table(table);
        options.page(1);
        options.perpage(10);
        options.highest(true);
        options.mode("alltime");
        portal::Tallyon::Leaderboards().List(
            options, [&onDone](const std::vector<portal::PlayerScore>& scores, std::int32_t, const portal::PResponse& r) {
                onDone(r.success && scores.size() == 10);
            });
    });
}
BENCHMARK(BM_TallyonList)->Arg(1)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
