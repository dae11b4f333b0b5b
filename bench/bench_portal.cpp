// Requests per second through the portal client against a local kovra-standin that hashes
// passwords at its default cost (or the service in RAVIK_PORTAL_URL), with 1 and several
// requests in flight: the client's own operations (Login, Post of a value, PostHighscore, a
// leaderboard page through Leaderboard) and the pipeline pieces beneath them (portal data reads
// through CR_ProcessAsync, score-service board reads through the Tallyon section task). The
// engine ticks without pause, so each figure is what the client and the service manage together.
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
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/services/Settings.h"
#include "platform/storage/PlayerPrefs.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/data/KovraData.h"
#include "portal/tallyon/PLeaderboards.h"
#include "portal/tallyon/Tallyon.h"
#include "portal/window/KovraGui.h"

#include "support/StandinProcess.h"

namespace {

using portal::Json;
using portal::Kovra;

constexpr int kAccounts = 8;

// One client, initialised once for all benchmarks, with registered users (the last one logged
// in), a stored value and a board of ten scores.
struct Client {
    std::unique_ptr<testsupport::StandinProcess> service;
    std::unique_ptr<engine::Engine> engine;
    std::vector<std::pair<std::string, std::string>> accounts;  // e-mail, password
    std::string session;
    std::string table;

    Client() {
        engine::Log::SetStderrLevel(engine::LogLevel::Error);
        const char* given = std::getenv("RAVIK_PORTAL_URL");
        if (!given || !*given) {
            testsupport::StandinProcess::Options options;
            options.pbkdf2Iterations = 0;  // the service's default cost, which login pays
            options.threads = 0;           // and its default pool
            service = std::make_unique<testsupport::StandinProcess>(options);
            setenv("RAVIK_PORTAL_URL", service->BaseUrl().c_str(), 1);
        }
        services::Settings::Reload();
        engine = std::make_unique<engine::Engine>();
        portal::RegisterKovraTemplate(*engine);
        Kovra::Initialize(services::Settings::Current().kovraAppId);
        RunUntil([] { return portal::Tallyon::Api && portal::Tallyon::Api->IsInitialized; });

        const std::string stamp = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000000);
        for (int i = 0; i < kAccounts; ++i) {
            if (i > 0) Kovra::I().Logout(nullptr);
            const std::string nickname = "b" + stamp + "x" + std::to_string(i);
            accounts.emplace_back(nickname + "@example.com", "benchmark password");
            bool done = false;
            Kovra::I().Register(accounts.back().first, accounts.back().second, nickname,
                                [&](Kovra::UserPtr, std::exception_ptr e) {
                                    if (e) throw std::runtime_error(portal::ErrorFullText(e));
                                    done = true;
                                });
            RunUntil([&] { return done; });
        }
        session = Kovra::CurrentUser()->SessionToken;
        bool stored = false;
        Kovra::I().Post<Json>("progress", Json::parse(R"({"level":7,"coins":1200,"bikes":[1,2,5]})"),
                              [&](Json, std::exception_ptr) { stored = true; });
        RunUntil([&] { return stored; });

        table = "bench" + stamp;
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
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

// Each iteration starts `state.range(0)` requests at once through `start(i, onDone)` and waits
// for them all; `onDone(ok)` is called once per request. `between` runs untimed after each.
template <class Start>
void MeasureBatches(benchmark::State& state, Start start, const std::function<void()>& between = {}) {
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
        for (int i = 0; i < inflight; ++i) start(i, onDone);
        c.RunUntil([&] { return done == inflight; });
        if (between) {
            state.PauseTiming();
            between();
            state.ResumeTiming();
        }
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
    MeasureBatches(state, [&](int, auto& onDone) {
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
    MeasureBatches(state, [&](int, auto& onDone) {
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

void BM_Login(benchmark::State& state) {
    Client& c = Shared();
    Kovra::I().Logout(nullptr);
    MeasureBatches(
        state,
        [&](int i, auto& onDone) {
            const auto& [email, password] = c.accounts[static_cast<std::size_t>(i) % c.accounts.size()];
            Kovra::I().Login(email, password, [&onDone](Kovra::UserPtr, std::exception_ptr e) { onDone(!e); });
        },
        [] { Kovra::I().Logout(nullptr); });
    // Leave the last account logged in for the benchmarks that follow.
    bool done = false;
    Kovra::I().Login(c.accounts.back().first, c.accounts.back().second,
                     [&](Kovra::UserPtr, std::exception_ptr) { done = true; });
    c.RunUntil([&] { return done; });
}
BENCHMARK(BM_Login)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DataPost(benchmark::State& state) {
    const Json progress = Json::parse(R"({"level":7,"coins":1200,"bikes":[1,2,5],"best":[31.5,40.25,55.0]})");
    MeasureBatches(state, [&](int i, auto& onDone) {
        Kovra::I().Post<Json>("progress" + std::to_string(i), progress,
                              [&onDone](Json, std::exception_ptr e) { onDone(!e); });
    });
}
BENCHMARK(BM_DataPost)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LeaderboardPost(benchmark::State& state) {
    const std::string table = Shared().table;
    std::int32_t score = 1000;
    MeasureBatches(state, [&](int, auto& onDone) {
        Kovra::I().PostHighscore(++score, table, [&onDone](std::int64_t, std::exception_ptr e) { onDone(!e); });
    });
}
BENCHMARK(BM_LeaderboardPost)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// A page through the client's Leaderboard (one read at a time: the client keeps one page).
void BM_LeaderboardPage(benchmark::State& state) {
    Client& c = Shared();
    Kovra& client = Kovra::I();
    for (auto _ : state) {
        Client::ClearRateLimiter();
        client.Leaderboard(c.table, nullptr, 1);
        c.RunUntil([&] { return client.Gui->Interactable; });
        if (client.LeaderboardException || client.Highscores.empty()) state.SkipWithError("the page read failed");
    }
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LeaderboardPage)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
