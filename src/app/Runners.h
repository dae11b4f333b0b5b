#pragma once
// The two ways the game runs: in a window for a player, and headless for tests, tools and bots.

#include <iosfwd>
#include <optional>
#include <string>

#include "app/CommandLine.h"

namespace engine {
class Engine;
}
namespace flow {
class MenuManager;
}
namespace render {
class Window;
}

namespace app {

// `ravik sim`: rides one level headless and prints the JSON report on `out`. Returns 0 when the
// ride ran (whatever its outcome), 2 for bad arguments or unusable files, 1 when the game could
// not run the level at all (a broken level file, for example).
int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err);

// `ravik`: the game in a window. Returns 0 after the player quits, 1 when the window cannot open.
int RunWindow(const PlayOptions& options, std::ostream& err);

// `ravik --benchmark REPLAY`: plays the replay in the window as fast as frames are drawn (60
// frames a second of game time whatever the clock says) and prints the frame count, frames per
// second and frame-time percentiles on `out`. Returns 0 after the ride, 2 for a bad replay, 1
// when the window cannot open or the level does not start.
int RunBenchmark(const PlayOptions& options, std::ostream& out, std::ostream& err);

// The picture quality of the window: "low" (no multisampling and the plainer picture of
// RenderSettings) or "high" (the full picture, multisampled unless the driver is a software
// one); anything else leaves the driver's defaults.
void ApplyQuality(engine::Engine& engine, render::Window& window, const std::string& quality);

// Chooses garage bike `bike` (-1: the save's) for the next level start. False, with a line on
// `err`, for a bike the edition's garage does not have.
bool SelectBike(flow::MenuManager& manager, int bike, const char* who, std::ostream& err);

// The report of one simulated ride.
struct SimReport {
    int level = 0;
    std::string outcome;  // finish, crash, timeout or not_started
    double time = 0;
    double distanceToFinish = 0;
    double x = 0, y = 0;
    int cash = 0;
    int fuel = 0;
};
std::string FormatReport(const SimReport& report);

}  // namespace app
