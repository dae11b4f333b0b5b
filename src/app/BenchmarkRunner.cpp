// `ravik --benchmark REPLAY`: the window's frame rate on a known ride. The replay is ridden through
// the game's own path at 60 frames a second of game time, each frame drawn and presented as soon
// as the last one is done (no vertical sync, no waiting), so the figures measure drawing alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

#include "app/Replay.h"
#include "app/RideControls.h"
#include "app/Runners.h"
#include "flow/MenuManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/render/Window.h"
#include "platform/services/LocalNotifications.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "portal/core/Kovra.h"
#include "ride/BodyTrigger.h"
#include "ride/Motorcycle_Controller.h"
#include "scenes/Scenes.h"

namespace app {

namespace {

// Game time moves on by this fixed step however long a frame takes to draw, so a slow machine
// needs more real time for the same number of steps.
constexpr float kFrame = 1.0f / 60.0f;

// Rounds to the nearest sample instead of interpolating, and needs its input in ascending order.
// With 10 samples, p 0.5 gives 4.5 + 0.5 = 5, the sixth value, and p 0.99 gives 9.41, cut to 9,
// the last one. Empty input is answered first because size() - 1 would wrap around.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

// Returns 2 when the replay cannot be loaded or its bike cannot be selected, 1 when the window or
// the game manager is not there, and 0 once the figures are printed. o.benchmarkReplay must be
// set; the parser fills it whenever it chooses Command::Benchmark.
int RunBenchmark(const PlayOptions& o, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<Replay> replay = LoadReplay(*o.benchmarkReplay, error);
    if (!replay) {
        err << "ravik --benchmark: " << error << "\n";
        return 2;
    }
    // A fresh save in memory: the benchmark neither needs nor touches the player's progress.
    storage::KeyValueStore store(storage::KeyValueStore::InMemory());
    storage::PlayerPrefs::Use(&store);
    services::LocalNotifications::UseInMemory();
    const flow::GameName buildEdition = scenes::Edition();
    // Declared after the store and before the engine, so on each return the engine is destroyed
    // first, then the prefs let go of the store and the edition is put back, and the store goes
    // last.
    struct Restore {
        flow::GameName edition;
        ~Restore() {
            storage::PlayerPrefs::Use(nullptr);
            scenes::SetEdition(edition);
        }
    } restore{buildEdition};

    engine::Engine e;
    render::Window* window = nullptr;
    try {
        window = &e.Service<render::Window>();
    } catch (const render::WindowError& ex) {
        err << "ravik --benchmark: cannot open the game window: " << ex.what() << "\n";
        return 1;
    }
    if (o.windowWidth > 0) window->SetSize(o.windowWidth, o.windowHeight);
    // Waiting for the display would hold the frame times at its refresh rate.
    window->SetVSync(false);
    ApplyQuality(e, *window, o.quality.value_or(""));

    // The command line wins over the replay. With neither, -1 leaves the build's edition in place.
    const int edition = o.edition.value_or(replay->edition.value_or(-1));
    if (edition >= 0) scenes::SetEdition(static_cast<flow::GameName>(edition));
    scenes::RegisterScenes(e);
    portal::RegisterKovraTemplate(e);
    auto& driverObject = e.CreateGameObject("BenchmarkDriver");
    // The driver is made before the game scene is loaded and has to outlive that load to steer the
    // ride.
    e.DontDestroyOnLoad(driverObject);
    auto& driver = driverObject.AddComponent<RideControlDriver>(
        [&replay](std::size_t step, ride::Motorcycle_Controller&) { return replay->At(step); });

    e.LoadScene(scenes::kGameScene);
    flow::MenuManager* manager = flow::MenuManager::Instance.get();
    if (!manager) {
        err << "ravik --benchmark: the game scene has no game manager\n";
        return 1;
    }
    e.RunFrames(2, kFrame);
    if (!SelectBike(*manager, replay->bike.value_or(-1), "ravik --benchmark", err)) return 2;
    // This flag is static and ends the loop below, so a finish left over from before would cut the
    // run short.
    ride::BodyTrigger::finish = false;
    manager->LoadLevel(replay->level);

    // From the level start to a second after the ride ends or the replay's controls run out.
    using Clock = std::chrono::steady_clock;
    std::vector<double> frameMs;
    const auto started = Clock::now();
    double endsAt = -1, rideTime = 0;
    // Counted in game time, with 50 replay steps to the second: 3000 steps allow 60 + 15 = 75
    // seconds. It bounds a ride that never reports an end.
    const double maxSeconds = static_cast<double>(replay->steps.size()) / 50.0 + 15.0;
    for (double gameTime = 0; !e.quitRequested() && gameTime < maxSeconds; gameTime += kFrame) {
        const auto t0 = Clock::now();
        e.input().BeginFrame();
        window->PumpEvents();
        e.Tick(kFrame);
        frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        const auto* v = ride::Motorcycle_Controller::Instance.get();
        // Without a motorcycle the last time read is kept for the report.
        if (v) rideTime = manager->_LevelTimer;
        const bool over = ride::BodyTrigger::finish || (v && v->crashed) || driver.steps() >= replay->steps.size();
        // Set once, at the first sign of the end: a ride over at 40 s stops the loop at about 41
        // s, and the frames in between are measured too.
        if (endsAt < 0 && over) endsAt = gameTime + 1.0;
        if (endsAt >= 0 && gameTime >= endsAt) break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: %d x %d, %s, multisampling %d\n"
                  "frames %zu, seconds %.3f, fps %.1f, ride %.2f s\n"
                  "frame ms: p50 %.2f p90 %.2f p99 %.2f max %.2f\n",
                  o.benchmarkReplay->c_str(), window->drawableWidth(), window->drawableHeight(),
                  window->glDescription().c_str(), window->multisampling(), frameMs.size(), seconds,
                  seconds > 0 ? static_cast<double>(frameMs.size()) / seconds : 0.0, rideTime,
                  Percentile(sorted, 0.5), Percentile(sorted, 0.9), Percentile(sorted, 0.99),
                  sorted.empty() ? 0.0 : sorted.back());
    out << line;
    return 0;
}

}  // namespace app
