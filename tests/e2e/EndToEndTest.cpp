// The real program, run as a player or a tool would run it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include "RunProgram.h"
#include "app/Replay.h"

using nlohmann::json;

namespace {

std::string ReplayPath(const std::string& name) { return std::string(RAVIK_SOURCE_DIR) + "/data/replays/" + name; }

json Report(const e2e::ProgramResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not one JSON report: " << r.out;
    return j;
}

json Dump(const std::string& prefs) {
    auto r = e2e::Run("ravik", {"prefs", "dump", "--prefs", prefs});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out, nullptr, false);
}

}  // namespace

TEST(EndToEnd, BadArgumentsExitWithStatus2AndOneLine) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"sim", "--bogus"}, {"sim", "--level", "0"}, {"sim", "--input", "/nonexistent.replay"},
          {"--bogus"}, {"prefs", "dump", "--prefs", "/nonexistent/prefs.sqlite"}}) {
        auto r = e2e::Run("ravik", args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args[1];
        EXPECT_TRUE(r.out.empty());
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(EndToEnd, EveryCommittedReplayFinishesItsLevel) {
    const std::filesystem::path dir = std::string(RAVIK_SOURCE_DIR) + "/data/replays";
    std::vector<std::string> args{"sim"};
    std::vector<int> levels;
    for (int level = 1; level <= 14; ++level) {
        const auto file = dir / ("Level" + std::to_string(level) + ".replay");
        if (!std::filesystem::exists(file)) continue;
        args.insert(args.end(), {"--input", file.string()});
        levels.push_back(level);
    }
    ASSERT_FALSE(levels.empty()) << "data/replays holds no level replay";
    // All in one run: one report line per replay, in the order given.
    auto run = e2e::Run("ravik", args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), levels.size()) << run.out;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE("Level" + std::to_string(levels[i]) + ".replay");
        json report = json::parse(lines[i], nullptr, false);
        ASSERT_FALSE(report.is_discarded()) << lines[i];
        EXPECT_EQ(report["level"], levels[i]);
        EXPECT_EQ(report["outcome"], "finish");
        EXPECT_LE(report["distance_to_finish"].get<double>(), 5.0);
    }
}

TEST(EndToEnd, ABatchRidesEveryReplayAsIfAlone) {
    // A crash, a finish on another level, and a save that the first two rides must not leak into.
    const std::vector<std::string> files{ReplayPath("Level1-crash.replay"), ReplayPath("Level2.replay"),
                                         ReplayPath("Level1-checkpoint.replay")};
    std::string alone;
    for (const std::string& f : files) alone += e2e::Run("ravik", {"sim", "--input", f}).out;
    auto batch = e2e::Run("ravik", {"sim", "--input", files[0], "--input", files[1], "--input", files[2]});
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_EQ(Lines(batch.out).size(), 3u) << batch.out;
    EXPECT_EQ(batch.out, alone);

    // A folder stands for its replays in name order; a bad one stops the run before any ride.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ravik-batch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(files[1], dir / "b.replay");
    std::filesystem::copy_file(files[0], dir / "a.replay");
    auto folder = e2e::Run("ravik", {"sim", "--input", dir.string()});
    EXPECT_EQ(folder.out, e2e::Run("ravik", {"sim", "--input", files[0]}).out + e2e::Run("ravik", {"sim", "--input", files[1]}).out);
    std::ofstream(dir / "c.replay") << "not a replay\n";
    auto bad = e2e::Run("ravik", {"sim", "--input", dir.string()});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("c.replay"), std::string::npos) << bad.err;
    std::filesystem::remove_all(dir);
}

TEST(EndToEnd, AReplayGivesTheSameRideEveryRun) {
    auto first = e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1.replay")});
    auto second = e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1.replay")});
    EXPECT_EQ(first.out, second.out);
    EXPECT_FALSE(first.out.empty());
}

TEST(EndToEnd, Level1RideReachesTheFirstCheckpointWithoutCrashing) {
    const std::string prefs = e2e::TempFolder("checkpoint") + "/prefs.sqlite";
    std::string error;
    auto replay = app::LoadReplay(ReplayPath("Level1-checkpoint.replay"), error);
    ASSERT_TRUE(replay) << error;
    // Ride exactly as long as the replay's controls last (50 physics steps a second).
    const std::string seconds = std::to_string(replay->steps.size() / 50.0);
    json report = Report(e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1-checkpoint.replay"), "--prefs", prefs,
                                         "--seconds", seconds}));
    EXPECT_EQ(report["outcome"], "timeout");  // no crash on the way
    json dump = Dump(prefs);
    ASSERT_TRUE(dump.contains("CheckPoint1")) << dump.dump();
    EXPECT_EQ(dump["CheckPoint1"]["type"], "text");
    EXPECT_TRUE(dump.contains("CheckPointTime1"));
    EXPECT_GT(dump["CheckPointTime1"]["value"].get<double>(), 0.0);
}

TEST(EndToEnd, FinishingLevel1WritesProgressToTheSave) {
    const std::string prefs = e2e::TempFolder("finish") + "/prefs.sqlite";
    // The rate prompt has been answered before, so the finish runs straight through.
    ASSERT_EQ(e2e::Run("ravik", {"prefs", "set", "NeverRepeat", "int", "1", "--prefs", prefs}).exitCode, 0);
    json report = Report(e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1.replay"), "--prefs", prefs}));
    ASSERT_EQ(report["outcome"], "finish");
    json dump = Dump(prefs);
    EXPECT_EQ(dump["levelMax"]["value"], 2);
    EXPECT_EQ(dump["Completed Level 1 Times"]["value"], 1);
    EXPECT_NEAR(dump["best1"]["value"].get<double>(), report["time"].get<double>(), 0.05);
    EXPECT_EQ(dump["TotalCash"]["value"], report["cash"]);
    EXPECT_GT(report["cash"].get<int>(), 200);  // the finish paid on top of the first-run 200
    EXPECT_FALSE(dump.contains("CheckPoint1"));  // a finish forgets the level's checkpoint
}

TEST(EndToEnd, ACrashingReplayCrashesAndIsCounted) {
    const std::string prefs = e2e::TempFolder("crash") + "/prefs.sqlite";
    json report = Report(e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1-crash.replay"), "--prefs", prefs}));
    EXPECT_EQ(report["outcome"], "crash");
    EXPECT_GT(report["distance_to_finish"].get<double>(), 5.0);
    json dump = Dump(prefs);
    EXPECT_EQ(dump["Crashed Level 1 Times"]["value"], 1);
}

TEST(EndToEnd, TheSpeedGaugeRanksTheBikesAsTheyRide) {
    // Each family's garage figures against a ride of Level 1 by the bot on every bike: a higher
    // speed stat finishes sooner.
    for (const auto& [prefix, edition] : {std::pair<std::string, std::string>{"Moto_", "0"}, {"Quad_", "3"}}) {
        std::map<int, std::pair<int, double>> bikes;  // garage position -> speed stat, finish time
        for (const auto& entry : std::filesystem::directory_iterator(std::string(RAVIK_SOURCE_DIR) + "/data/vehicles")) {
            if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
            std::ifstream in(entry.path());
            const json vehicle = json::parse(in);
            for (const json& c : vehicle["components"])
                if (c["type"] == "BikeStats") bikes[c["bikeNumber"].get<int>()].first = c["speed"].get<int>();
        }
        ASSERT_EQ(bikes.size(), 4u) << prefix;
        for (auto& [position, figures] : bikes) {
            SCOPED_TRACE(prefix + std::to_string(position));
            json report = Report(e2e::Run("ravik", {"sim", "--level", "1", "--bike", std::to_string(position), "--edition",
                                                 edition, "--bot"}));
            ASSERT_EQ(report["outcome"], "finish");
            figures.second = report["time"].get<double>();
        }
        for (const auto& [a, fa] : bikes)
            for (const auto& [b, fb] : bikes)
                if (fa.first > fb.first) {
                    EXPECT_LT(fa.second, fb.second) << prefix << a << " against " << prefix << b;
                }
    }
}

TEST(EndToEnd, WithoutFuelTheLevelDoesNotStart) {
    const std::string prefs = e2e::TempFolder("nofuel") + "/prefs.sqlite";
    ASSERT_EQ(e2e::Run("ravik", {"prefs", "set", "OneTime10", "int", "1", "--prefs", prefs}).exitCode, 0);
    ASSERT_EQ(e2e::Run("ravik", {"prefs", "set", "TotalFuelBars", "int", "0", "--prefs", prefs}).exitCode, 0);
    json report = Report(e2e::Run("ravik", {"sim", "--level", "1", "--hold", "accelerate", "--prefs", prefs}));
    EXPECT_EQ(report["outcome"], "not_started");
    EXPECT_EQ(report["fuel"], 0);
}

namespace {

// The environment of a window test: no display (SDL renders through its offscreen driver with
// real OpenGL), no sound device, and no reminder waiter left behind in the tester's home.
std::map<std::string, std::string> WindowEnvironment(const std::string& dir) {
    // Under the sanitizers the graphics driver unloads itself at exit, so its own start-up
    // allocations would show as leaks of an unknown library; the program's leaks are checked by
    // every other run.
    return {{"DISPLAY", ""},          {"WAYLAND_DISPLAY", ""},          {"SDL_AUDIODRIVER", "dummy"},
            {"ALSOFT_DRIVERS", "null"}, {"XDG_DATA_HOME", dir + "/data"}, {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
}

// Colours and contrast of a screenshot: a blank or flat frame has few of either.
void ExpectAPicture(const std::string& shot) {
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr) << "no screenshot at " << shot;
    std::set<int> colours;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = pixels + i * 3;
        colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
        double lum = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
        sum += lum;
        sum2 += lum * lum;
    }
    stbi_image_free(pixels);
    const double mean = sum / (w * h);
    const double stddev = std::sqrt(sum2 / (w * h) - mean * mean);
    EXPECT_GE(w, 320);
    EXPECT_GT(colours.size(), 200u);
    EXPECT_GT(stddev, 10.0);
}

}  // namespace

TEST(EndToEnd, InTheGaragePageToABikeBuyItSelectItAndRideALevelWithIt) {
    const std::string dir = e2e::TempFolder("garage");
    const std::string prefs = dir + "/prefs.sqlite";
    for (const std::vector<std::string>& set : {std::vector<std::string>{"OneTime2", "int", "1"},
                                                {"TotalCash", "int", "1000"}, {"NeverRepeat", "int", "1"}}) {
        std::vector<std::string> args{"prefs", "set"};
        args.insert(args.end(), set.begin(), set.end());
        args.insert(args.end(), {"--prefs", prefs});
        ASSERT_EQ(e2e::Run("ravik", args).exitCode, 0);
    }
    // The default edition rides quads: garage position 1 is the Dune, priced 1000.
    const std::string script = dir + "/garage.script";
    std::ofstream(script) << "waitfor Canvas/PlayButton 90\n"
                             "key RightArrow\n"
                             "wait 0.3\n"
                             "click Canvas/BikeCard/BuyButton\n"
                             "waitfor Canvas/BikeCard/SelectButton 10\n"
                             "click Canvas/BikeCard/SelectButton\n"
                             "waitfor Canvas/BikeCard/SelectedText 10\n"
                             "screenshot " << dir << "/garage.png\n"
                             "click Canvas/PlayButton\n"
                             "waitfor Canvas/LevelSelect/LevelScroll/Content/LevelButton 90\n"
                             "wait 0.5\n"
                             "click Canvas/LevelSelect/LevelScroll/Content/LevelButton\n"
                             "waitfor Quad_Dune 90\n"
                             "waitfor Canvas/GameScreen2 90\n"
                             "wait 2\n"
                             "screenshot " << dir << "/ride.png\n"
                             "quit\n";
    auto r = e2e::Run("ravik", {"--prefs", prefs, "--script", script}, WindowEnvironment(dir), 300);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectAPicture(dir + "/garage.png");
    ExpectAPicture(dir + "/ride.png");
    json dump = Dump(prefs);
    EXPECT_EQ(dump["TotalCash"]["value"], 0);
    EXPECT_EQ(dump["SelectedBike"]["value"], 1);
    EXPECT_EQ(dump["BikesUnlocked"]["value"], "0 1");
}

TEST(EndToEnd, TheWindowShowsTheGame) {
    const std::string dir = e2e::TempFolder("window");
    const std::string shot = dir + "/shot.png";
    auto r = e2e::Run("ravik", {"--prefs", dir + "/prefs.sqlite", "--level", "1", "--quit-after", "5", "--screenshot", shot},
                      WindowEnvironment(dir), 120);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectAPicture(shot);
}
