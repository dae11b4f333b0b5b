// Simulated ride speed: how fast `ravik sim` rides Level 1 headless (physics steps per second and
// the real-time factor), and the batch factor over every demo ride, from the same code path as
// the command.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/Runners.h"

namespace {

void BM_SimLevel1(benchmark::State& state) {
    app::SimOptions o;
    o.level = 1;
    const std::string replay = std::string(RAVIK_SOURCE_DIR) + "/data/replays/Level1.replay";
    if (std::filesystem::exists(replay))
        o.inputFiles = {replay};
    else
        o.hold = app::Controls{true, false, false, false};
    o.seconds = 60;
    double virtualSeconds = 0, realSeconds = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        const auto t0 = std::chrono::steady_clock::now();
        if (app::RunSim(o, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        realSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The ride time plus the loader's two seconds before the vehicle appears.
        virtualSeconds += nlohmann::json::parse(out.str())["time"].get<double>() + 2.0;
    }
    state.counters["physics_steps_per_s"] = virtualSeconds * 50.0 / realSeconds;
    state.counters["real_time_factor"] = virtualSeconds / realSeconds;
}
BENCHMARK(BM_SimLevel1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every demo ride in data/replays, one after another in one batch as `ravik sim --input
// data/replays` rides them: ride seconds (the level timer at the end of each ride) per wall
// second. The sim runs on one thread; pin the process (taskset -c 0) for the one-core figure.
void BM_SimAllDemoRides(benchmark::State& state) {
    app::SimOptions o;
    o.inputFiles = {std::string(RAVIK_SOURCE_DIR) + "/data/replays"};
    double rideSeconds = 0, realSeconds = 0;
    int rides = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        const auto t0 = std::chrono::steady_clock::now();
        if (app::RunSim(o, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        realSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line); ++rides)
            rideSeconds += nlohmann::json::parse(line)["time"].get<double>();
    }
    state.counters["rides"] = static_cast<double>(rides) / static_cast<double>(state.iterations());
    state.counters["batch_factor"] = rideSeconds / realSeconds;
}
BENCHMARK(BM_SimAllDemoRides)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
