#pragma once
// The two ways the game runs: in a window for a player, and headless for tests, tools and bots.

#include <iosfwd>
#include <string>

#include "app/CommandLine.h"

namespace app {

// `ravik sim`: rides one level headless and prints the JSON report on `out`. Returns 0 when the
// ride ran (whatever its outcome), 2 for bad arguments or unusable files, 1 when the game could
// not run the level at all (a broken level file, for example).
int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err);

// `ravik`: the game in a window. Returns 0 after the player quits, 1 when the window cannot open.
int RunWindow(const PlayOptions& options, std::ostream& err);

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
