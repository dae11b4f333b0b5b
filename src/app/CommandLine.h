#pragma once
// The command line of `ravik`: the windowed game, the headless `sim`, and `prefs` for save files.

#include <optional>
#include <string>
#include <vector>

namespace app {

// Controls a scripted ride can hold: throttle, brake (reverse), lean back, lean forward.
struct Controls {
    bool accelerate = false, brake = false, left = false, right = false;
    bool operator==(const Controls&) const = default;
};

struct SimOptions {
    std::optional<int> level;             // 1..14 or the showcase; default: the replay's level, else 1
    std::optional<std::string> userLevel; // a user level's id at the portal, ridden instead of a level
    std::optional<int> bike;              // garage position; default: the save's selected bike
    std::optional<int> edition;           // 0..19; default: the build's edition
    std::optional<std::string> prefsFile; // default: a fresh in-memory store
    // Replays to feed, ridden one after another in one process (a folder stands for its
    // .replay files in name order); each ride prints its own report line.
    std::vector<std::string> inputFiles;
    bool bot = false;                     // the built-in bot rider
    std::optional<unsigned> botSlips;     // the bot makes seeded slips (a rider's mistakes) with this seed
    std::optional<Controls> hold;         // controls held the whole ride
    double seconds = 300;                 // virtual seconds before "timeout"
    bool verbose = false;                 // log lines on standard error
    std::optional<std::string> recordFile; // write the ride's controls as a replay
    double trace = 0;                      // seconds between trace lines on standard error; 0: none
    std::optional<int> subSteps;           // physics sub-steps per step; default: the world's
    std::optional<std::string> analyticsFile; // append the ride's analytics events here; default: none
};

struct PlayOptions {
    std::optional<std::string> recordFile;
    std::optional<std::string> prefsFile;
    std::optional<int> edition;
    bool fullscreen = false;
    std::optional<double> quitAfter;          // real seconds, then quit (for scripted checks)
    std::optional<std::string> screenshotFile; // PNG of the last frame, written at quit
    std::optional<int> level;                 // start this level at once instead of the garage
    std::optional<std::string> userLevel;     // start this user level (its id at the portal) at once
    std::optional<std::string> scriptFile;    // steps to run against the window (app/Script.h)
    std::optional<std::string> benchmarkReplay; // play this replay as fast as frames are drawn, print frame times
    int windowWidth = 0, windowHeight = 0;    // window size in screen pixels; 0: the player's settings
    std::optional<std::string> quality;       // "low" or "high"; kept in the player's settings
    bool bot = false;                         // the game's bot rides (a demonstration)
    // A replay whose controls ride every ride of the window (a demonstration, and scripted checks
    // that need a finish or a crash); --level defaults to its level.
    std::optional<std::string> inputFile;
};

enum class Command { Play, Benchmark, Sim, Prefs, Reminders, Analytics, Help, Login, Levels, Achievements };

struct ParsedCommandLine {
    Command command = Command::Play;
    PlayOptions play;
    SimOptions sim;
    std::vector<std::string> rest;  // the words after "prefs", "reminders", "analytics", "login", "levels" or "achievements"
};

// Parses argv[1..]. On a bad argument returns nothing and sets `error` to a one-line message.
std::optional<ParsedCommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error);
// "accelerate,left" -> controls; nothing for an unknown name.
std::optional<Controls> ParseControls(const std::string& list, std::string& error);

std::string UsageText();

// A level as the command line and replays name it: 1 to 14, or "showcase" (content::kShowcaseLevel).
bool ParseLevelArgument(const std::string& text, int& level);
std::string LevelArgument(int level);

}  // namespace app
