// The real program, run as a player or a tool would run it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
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

TEST(EndToEnd, WithoutFuelTheLevelDoesNotStart) {
    const std::string prefs = e2e::TempFolder("nofuel") + "/prefs.sqlite";
    ASSERT_EQ(e2e::Run("ravik", {"prefs", "set", "OneTime10", "int", "1", "--prefs", prefs}).exitCode, 0);
    ASSERT_EQ(e2e::Run("ravik", {"prefs", "set", "TotalFuelBars", "int", "0", "--prefs", prefs}).exitCode, 0);
    json report = Report(e2e::Run("ravik", {"sim", "--level", "1", "--hold", "accelerate", "--prefs", prefs}));
    EXPECT_EQ(report["outcome"], "not_started");
    EXPECT_EQ(report["fuel"], 0);
}

TEST(EndToEnd, TheWindowShowsTheGame) {
    const std::string dir = e2e::TempFolder("window");
    const std::string shot = dir + "/shot.png";
    // No display: SDL renders through its offscreen driver with real OpenGL. Under the sanitizers
    // the graphics driver unloads itself at exit, so its own start-up allocations would show as
    // leaks of an unknown library; the program's leaks are checked by every other run.
    auto r = e2e::Run("ravik", {"--prefs", dir + "/prefs.sqlite", "--level", "1", "--quit-after", "5", "--screenshot", shot},
                      {{"DISPLAY", ""},
                       {"WAYLAND_DISPLAY", ""},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"ALSOFT_DRIVERS", "null"},
                       {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}},
                      120);
    ASSERT_EQ(r.exitCode, 0) << r.err;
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
