// The real program, run as a player or a tool would run it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include "RunProgram.h"
#include "app/Replay.h"
#include "platform/services/PlayerSettings.h"
#include "support/StandinProcess.h"

using nlohmann::json;

namespace {

std::string ReplayPath(const std::string& name) { return std::string(RAVIK_SOURCE_DIR) + "/data/replays/" + name; }

// Rides that crash, time out or never start are read through here as well, so they too must exit
// with 0. The outcome is told by the report and not by the exit status.
json Report(const e2e::ProgramResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The last argument turns exceptions off, so a bad text comes back as a discarded value. The
    // parser takes exactly one JSON value, so a second report line or stray output fails here too.
    auto j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not one JSON report: " << r.out;
    return j;
}

// Reads the save through the program itself, in a run of its own after the ride's process has
// ended. The result maps each key to an object with its type and value. Indexing a key that is
// absent gives null instead of throwing, so comparing it with a number or a text simply fails;
// tests that need to know whether a key exists ask contains().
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
        // This has to stop the test: for an empty text size() - 1 wraps round to the same value as
        // npos, and the check below would pass with no message at all.
        ASSERT_FALSE(r.err.empty());
        // The first newline must also be the last character, which allows exactly one line,
        // properly ended.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

namespace {

// Splits at newlines and drops them. A newline at the end adds no empty entry, so "a\nb\n" gives
// two lines and the size can be compared with the number of reports.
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
        // A level without a replay is left out of both lists. That keeps args and levels in step,
        // so output line i belongs to levels[i] even when numbers are skipped.
        if (!std::filesystem::exists(file)) continue;
        args.insert(args.end(), {"--input", file.string()});
        levels.push_back(level);
    }
    // With no replay found, the command would be a bare "sim" and the loop over the levels would
    // check nothing.
    ASSERT_FALSE(levels.empty()) << "data/replays holds no level replay";
    // All in one run: one report line per replay, in the order given.
    auto run = e2e::Run("ravik", args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // The loop below indexes lines by the position in levels, so a count that differs must end the
    // test first.
    ASSERT_EQ(lines.size(), levels.size()) << run.out;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE("Level" + std::to_string(levels[i]) + ".replay");
        json report = json::parse(lines[i], nullptr, false);
        // A discarded value cannot be indexed by key without throwing, so an unreadable line ends
        // the test here and is shown as it was printed.
        ASSERT_FALSE(report.is_discarded()) << lines[i];
        EXPECT_EQ(report["level"], levels[i]);
        EXPECT_EQ(report["outcome"], "finish");
        // The crash test uses the same 5.0 from the other side: a ride that ends in a crash must
        // stop farther away than this.
        EXPECT_LE(report["distance_to_finish"].get<double>(), 5.0);
    }
}

TEST(EndToEnd, ABatchRidesEveryReplayAsIfAlone) {
    // A crash, a finish on another level, and a save that the first two rides must not leak into.
    const std::vector<std::string> files{ReplayPath("Level1-crash.replay"), ReplayPath("Level2.replay"),
                                         ReplayPath("Level1-checkpoint.replay")};
    std::string alone;
    // Three separate processes cannot share anything in memory, and none is given a save. Their
    // reports, joined in the order of the batch, are what the single process has to reproduce byte
    // for byte.
    for (const std::string& f : files) alone += e2e::Run("ravik", {"sim", "--input", f}).out;
    auto batch = e2e::Run("ravik", {"sim", "--input", files[0], "--input", files[1], "--input", files[2]});
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    // Guards the comparison that follows: if no run printed anything, two empty texts would count
    // as equal.
    EXPECT_EQ(Lines(batch.out).size(), 3u) << batch.out;
    EXPECT_EQ(batch.out, alone);

    // A folder stands for its replays in name order; a bad one stops the run before any ride.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ravik-batch-" + std::to_string(::getpid()));
    // The process id in the folder's name keeps two test programs running at the same time out of
    // each other's files.
    std::filesystem::create_directories(dir);
    // The file that sorts last is copied first, so the order of creation is the reverse of the
    // order of names. The expected output, a.replay and then b.replay, cannot come from creation
    // order.
    std::filesystem::copy_file(files[1], dir / "b.replay");
    std::filesystem::copy_file(files[0], dir / "a.replay");
    auto folder = e2e::Run("ravik", {"sim", "--input", dir.string()});
    EXPECT_EQ(folder.out, e2e::Run("ravik", {"sim", "--input", files[0]}).out + e2e::Run("ravik", {"sim", "--input", files[1]}).out);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program reads it. Its name sorts after the two good replays; the empty output
    // expected below therefore means that all files are checked before the first one is ridden.
    std::ofstream(dir / "c.replay") << "not a replay\n";
    auto bad = e2e::Run("ravik", {"sim", "--input", dir.string()});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("c.replay"), std::string::npos) << bad.err;
    // This folder was not made by e2e::TempFolder, so the test removes it itself.
    std::filesystem::remove_all(dir);
}

TEST(EndToEnd, AReplayGivesTheSameRideEveryRun) {
    // Level 8 rides over moving platforms and a conveyor belt.
    for (const char* file : {"Level1.replay", "Level8.replay"}) {
        SCOPED_TRACE(file);
        auto first = e2e::Run("ravik", {"sim", "--input", ReplayPath(file)});
        auto second = e2e::Run("ravik", {"sim", "--input", ReplayPath(file)});
        EXPECT_EQ(first.out, second.out);
        // Two runs that fail alike also print the same text, so equality alone is not enough; the
        // ride has to finish as well.
        EXPECT_NE(first.out.find("\"outcome\":\"finish\""), std::string::npos) << first.out;
    }
}

TEST(EndToEnd, ASlippingBotRidesTheSameWayForTheSameSeed) {
    auto first = e2e::Run("ravik", {"sim", "--level", "1", "--bot-slips", "3"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The same level and the same number after --bot-slips must give the same report, down to the
    // last byte.
    EXPECT_EQ(e2e::Run("ravik", {"sim", "--level", "1", "--bot-slips", "3"}).out, first.out);
    // Compares with the bot riding without slips. If --bot-slips had no effect on the ride, the
    // check above would still pass and only this one would fail.
    EXPECT_NE(e2e::Run("ravik", {"sim", "--level", "1", "--bot"}).out, first.out) << "the slips change the ride";
}

TEST(EndToEnd, TheShowcaseIsRiddenByTheBotTheSameWayEveryRun) {
    // The recording goes to a temporary folder, so the replays kept under data/replays are not
    // touched.
    const std::string replay = e2e::TempFolder("showcase") + "/showcase.replay";
    auto recorded = e2e::Run("ravik", {"sim", "--level", "showcase", "--bot", "--record", replay});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    EXPECT_NE(recorded.out.find("\"outcome\":\"finish\""), std::string::npos) << recorded.out;
    // Two replays answer two questions: the first is compared with the bot's live ride, to show
    // that the recording holds all that matters, and the second with the first, to show that
    // replaying is repeatable.
    auto again = e2e::Run("ravik", {"sim", "--input", replay});
    auto third = e2e::Run("ravik", {"sim", "--input", replay});
    EXPECT_EQ(again.out, recorded.out) << "the replay rides as the bot did";
    EXPECT_EQ(third.out, again.out);
}

TEST(EndToEnd, Level1RideReachesTheFirstCheckpointWithoutCrashing) {
    const std::string prefs = e2e::TempFolder("checkpoint") + "/prefs.sqlite";
    std::string error;
    auto replay = app::LoadReplay(ReplayPath("Level1-checkpoint.replay"), error);
    // The replay is dereferenced just below for its number of steps, so a failed load must end the
    // test here.
    ASSERT_TRUE(replay) << error;
    // Ride exactly as long as the replay's controls last (50 physics steps a second).
    const std::string seconds = std::to_string(replay->steps.size() / 50.0);
    json report = Report(e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1-checkpoint.replay"), "--prefs", prefs,
                                         "--seconds", seconds}));
    EXPECT_EQ(report["outcome"], "timeout");  // no crash on the way
    // The ride ended on time and not at the finish, so the checkpoint must have been saved on the
    // way. It can only be seen after such a ride, because a finish removes the key, as the next
    // test checks.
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
    // The save held only the rate prompt's answer before this ride, so the counts and the best
    // time read below come from this one finish.
    json report = Report(e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1.replay"), "--prefs", prefs}));
    ASSERT_EQ(report["outcome"], "finish");
    json dump = Dump(prefs);
    EXPECT_EQ(dump["levelMax"]["value"], 2);
    EXPECT_EQ(dump["Completed Level 1 Times"]["value"], 1);
    // The save and the report each hold the ride's time; a gap of up to 0.05 between the two
    // figures is accepted.
    EXPECT_NEAR(dump["best1"]["value"].get<double>(), report["time"].get<double>(), 0.05);
    // The report's cash is the whole balance of the save and not just what this ride earned, which
    // is why the starting money counts in the next check.
    EXPECT_EQ(dump["TotalCash"]["value"], report["cash"]);
    EXPECT_GT(report["cash"].get<int>(), 200);  // the finish paid on top of the first-run 200
    EXPECT_FALSE(dump.contains("CheckPoint1"));  // a finish forgets the level's checkpoint
}

TEST(EndToEnd, AFinishReportsTheSameWhetherOrNotTheRideIsKept) {
    // A ride with nothing kept ends at the finish; one with a save rides the second after it.
    const std::string prefs = e2e::TempFolder("finish-kept") + "/prefs.sqlite";
    auto thrown = e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1.replay"), "--verbose"});
    auto kept = e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1.replay"), "--verbose", "--prefs", prefs});
    // The comparison below would also hold for two rides that failed alike. Report checks the exit
    // status and the JSON, and this line makes sure that the finish was reached.
    ASSERT_EQ(Report(thrown)["outcome"], "finish");
    EXPECT_EQ(thrown.out, kept.out);
    // Both runs take --verbose and the same replay and differ only in the save, so the error
    // stream has to match as well as the report.
    EXPECT_EQ(thrown.err, kept.err);
}

TEST(EndToEnd, TheAnalyticsTailShowsTheRidesEvents) {
    const std::string dir = e2e::TempFolder("analytics");
    const std::string events = dir + "/analytics.jsonl";
    // Videos stay on for a sim; it never shows one and rides as before.
    auto first = Report(e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1-crash.replay"), "--analytics", events}));
    ASSERT_EQ(first["outcome"], "crash");
    // The second ride is given the same events file. The tail has to read a file that two separate
    // processes wrote to.
    auto second = Report(e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1-crash.replay"), "--analytics", events}));
    ASSERT_EQ(second["outcome"], "crash");
    auto tail = e2e::Run("ravik", {"analytics", "tail", "-n", "3", "--file", events});
    ASSERT_EQ(tail.exitCode, 0) << tail.err;
    const auto lines = Lines(tail.out);
    // Exactly three lines must come back for -n 3, and the checks below index them, so any other
    // count ends the test.
    ASSERT_EQ(lines.size(), 3u) << tail.out;
    // Each sim starts on a fresh save: the crash is the first of level 1 both times.
    EXPECT_NE(lines[0].find("  attribution  connect  Google Play"), std::string::npos) << tail.out;
    EXPECT_NE(lines[1].find("  progression  Crashed  Complete"), std::string::npos) << tail.out;
    EXPECT_NE(lines[2].find("  progression  Crashed Level 11  Complete"), std::string::npos) << tail.out;
    // A count that is not a number is a bad argument and ends with status 2, like the other bad
    // arguments in these tests.
    EXPECT_EQ(e2e::Run("ravik", {"analytics", "tail", "-n", "x"}).exitCode, 2);
}

TEST(EndToEnd, ACrashingReplayCrashesAndIsCounted) {
    const std::string prefs = e2e::TempFolder("crash") + "/prefs.sqlite";
    json report = Report(e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1-crash.replay"), "--prefs", prefs}));
    EXPECT_EQ(report["outcome"], "crash");
    // Beyond the 5.0 within which the finishing replays have to end, so this crash did not happen
    // at the finish line.
    EXPECT_GT(report["distance_to_finish"].get<double>(), 5.0);
    json dump = Dump(prefs);
    // The save was new, so a count of one means that this crash was booked once and not twice.
    EXPECT_EQ(dump["Crashed Level 1 Times"]["value"], 1);
}

TEST(EndToEnd, TheSpeedGaugeRanksTheBikesAsTheyRide) {
    // Each family's garage figures against a ride of Level 1 by the bot on every bike: a higher
    // speed stat finishes sooner.
    for (const auto& [prefix, edition] : {std::pair<std::string, std::string>{"Moto_", "0"}, {"Quad_", "3"}}) {
        // The map sorts by garage position, so the bikes are ridden in the same order whatever
        // order the folder lists its files in. Each edition in the loop's list belongs to the
        // family prefix next to it.
        std::map<int, std::pair<int, double>> bikes;  // garage position -> speed stat, finish time
        for (const auto& entry : std::filesystem::directory_iterator(std::string(RAVIK_SOURCE_DIR) + "/data/vehicles")) {
            // rfind at position 0 is a test for the prefix: files of the other family, and
            // anything else in the folder, are passed over.
            if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
            std::ifstream in(entry.path());
            const json vehicle = json::parse(in);
            // Only the speed is filled in here. The finish time stays 0 until the bike has been
            // ridden in the loop further down.
            for (const json& c : vehicle["components"])
                if (c["type"] == "BikeStats") bikes[c["bikeNumber"].get<int>()].first = c["speed"].get<int>();
        }
        // Entries are keyed by position, so two vehicles with the same bikeNumber would fall into
        // one and leave fewer than four. The check thus also covers duplicate positions.
        ASSERT_EQ(bikes.size(), 4u) << prefix;
        for (auto& [position, figures] : bikes) {
            SCOPED_TRACE(prefix + std::to_string(position));
            json report = Report(e2e::Run("ravik", {"sim", "--level", "1", "--bike", std::to_string(position), "--edition",
                                                 edition, "--bot"}));
            ASSERT_EQ(report["outcome"], "finish");
            // The map's values are taken by reference in this loop, so the time lands next to the
            // bike's speed stat for the comparison below.
            figures.second = report["time"].get<double>();
        }
        // Goes through all 16 ordered pairs, but the strict comparison skips a bike against
        // itself, equal stats, and the slower bike first. With speeds 40, 50, 50 and 60 five pairs
        // are compared, and the two bikes at 50 may finish in either order.
        for (const auto& [a, fa] : bikes)
            for (const auto& [b, fb] : bikes)
                if (fa.first > fb.first) {
                    EXPECT_LT(fa.second, fb.second) << prefix << a << " against " << prefix << b;
                }
    }
}

TEST(EndToEnd, WithoutFuelTheLevelDoesNotStart) {
    const std::string prefs = e2e::TempFolder("nofuel") + "/prefs.sqlite";
    // The fuel has to be emptied by hand, because a ride on a new save does start, as the other
    // tests show. Each prefs set is a run of its own, and both must succeed before the ride means
    // anything.
    ASSERT_EQ(e2e::Run("ravik", {"prefs", "set", "OneTime10", "int", "1", "--prefs", prefs}).exitCode, 0);
    ASSERT_EQ(e2e::Run("ravik", {"prefs", "set", "TotalFuelBars", "int", "0", "--prefs", prefs}).exitCode, 0);
    json report = Report(e2e::Run("ravik", {"sim", "--level", "1", "--hold", "accelerate", "--prefs", prefs}));
    // The accelerator is held for the whole run, so the outcome cannot be put down to a player who
    // did nothing. Report also requires exit status 0: a level that does not start is a result and
    // not an error.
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
    return {{"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"SDL_AUDIODRIVER", "dummy"},
            {"XDG_DATA_HOME", dir + "/data"},
            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
}

// Colours and contrast of a screenshot: a blank or flat frame has few of either.
void ExpectAPicture(const std::string& shot) {
    int w = 0, h = 0, n = 0;
    // Asking for 3 channels gives three bytes a pixel whatever the file holds, which the i * 3
    // below relies on. n receives the file's own channel count and is not used.
    unsigned char* pixels = stbi_load(shot.c_str(), &w, &h, &n, 3);
    // Ends only this helper and not the test that called it, but the test still counts as failed.
    // The lines below would read through a null pointer otherwise.
    ASSERT_NE(pixels, nullptr) << "no screenshot at " << shot;
    std::set<int> colours;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = pixels + i * 3;
        // Keeps the top 5 bits of each channel and packs them into 15, so nearly equal shades
        // count as one colour. The pixel (255, 128, 8) becomes 31, 16 and 1, packed as 31744 + 512
        // + 1 = 32257.
        colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
        // The weights add up to 1, so the brightness stays between 0 and 255 like the channels
        // themselves.
        double lum = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
        sum += lum;
        sum2 += lum * lum;
    }
    // The image belongs to the caller of stbi_load. The sums and the colour set hold all that the
    // checks need, so it can go before them.
    stbi_image_free(pixels);
    const double mean = sum / (w * h);
    // The variance is the mean of the squares less the square of the mean, which needs just the
    // one pass over the pixels. Half the picture at 0 and half at 200 gives 20000 - 10000 = 10000,
    // a deviation of 100; a picture in one flat tone gives about 0.
    const double stddev = std::sqrt(sum2 / (w * h) - mean * mean);
    EXPECT_GE(w, 320);
    EXPECT_GT(colours.size(), 200u);
    EXPECT_GT(stddev, 10.0);
}

}  // namespace

TEST(EndToEnd, InTheGaragePageToABikeBuyItSelectItAndRideALevelWithIt) {
    const std::string dir = e2e::TempFolder("garage");
    const std::string prefs = dir + "/prefs.sqlite";
    // The cash is set to exactly the price of the bike to be bought, so the purchase must bring
    // the balance to 0. Each entry becomes one prefs set command on the same save.
    for (const std::vector<std::string>& set : {std::vector<std::string>{"OneTime2", "int", "1"},
                                                {"TotalCash", "int", "1000"}, {"NeverRepeat", "int", "1"}}) {
        std::vector<std::string> args{"prefs", "set"};
        args.insert(args.end(), set.begin(), set.end());
        args.insert(args.end(), {"--prefs", prefs});
        ASSERT_EQ(e2e::Run("ravik", args).exitCode, 0);
    }
    // The default edition rides quads: garage position 1 is the Dune, priced 1000.
    const std::string script = dir + "/garage.script";
    // The waitfor lines hold the script until the next screen or button is there, so that a click
    // does not come before its target. Waiting for Quad_Dune after the level button shows that the
    // vehicle in the level is the one just bought. As a temporary, the stream is closed before the
    // program starts.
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
    // Taken after the bike was bought and selected; the second picture is taken two seconds after
    // the ride's screen has come up.
    ExpectAPicture(dir + "/garage.png");
    ExpectAPicture(dir + "/ride.png");
    json dump = Dump(prefs);
    // 1000 less the price of 1000. The script quits during the ride, before a finish could pay
    // anything.
    EXPECT_EQ(dump["TotalCash"]["value"], 0);
    EXPECT_EQ(dump["SelectedBike"]["value"], 1);
    // The unlocked bikes are kept as one text of garage positions with spaces between them: 0,
    // which was not bought here, and 1, the Dune.
    EXPECT_EQ(dump["BikesUnlocked"]["value"], "0 1");
}

// Scripts reach the crash screen two ways: by holding keys as a player would (throttle and lean
// back until the bike flips) and by riding a replay's controls in the window.
TEST(EndToEnd, InTheWindowHeldKeysAndAReplayBothRideToTheCrashScreen) {
    const std::string dir = e2e::TempFolder("crash-window");
    const std::string held = dir + "/held.script", ridden = dir + "/ridden.script";
    // Both keys stay down until the crash screen is there; letting go of the lean earlier could
    // let the bike come down again. They are released before the script quits.
    std::ofstream(held) << "waitfor Canvas/GameScreen2 90\n"
                           "keydown UpArrow\n"
                           "keydown LeftArrow\n"
                           "waitfor Canvas/CrashedScreen 60\n"
                           "keyup LeftArrow\n"
                           "keyup UpArrow\n"
                           "quit\n";
    std::ofstream(ridden) << "waitfor Canvas/CrashedScreen 90\nquit\n";
    // Each run has a save of its own, so the count of 1 checked below can only come from that
    // run's crash.
    const struct {
        std::string prefs;
        std::vector<std::string> args;
    } runs[] = {
        {dir + "/held.sqlite", {"--level", "1", "--script", held}},
        {dir + "/ridden.sqlite", {"--input", ReplayPath("Level1-crash.replay"), "--script", ridden}},
    };
    for (const auto& run : runs) {
        std::vector<std::string> args{"--prefs", run.prefs, "--window", "640x480"};
        // The arguments both runs share come first, then the run's own, which choose between a
        // level ridden by keys and a replay.
        args.insert(args.end(), run.args.begin(), run.args.end());
        auto r = e2e::Run("ravik", args, WindowEnvironment(dir), 180);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Reaching the crash screen is not enough: the crash must also be counted in the save, as
        // it is for a ride without a window.
        EXPECT_EQ(Dump(run.prefs)["Crashed Level 1 Times"]["value"], 1) << run.args[0];
    }
}

TEST(EndToEnd, TheWindowShowsTheGame) {
    const std::string dir = e2e::TempFolder("window");
    const std::string shot = dir + "/shot.png";
    // No script runs here; --quit-after ends the program by itself, and the picture has to be
    // written by then.
    auto r = e2e::Run("ravik", {"--prefs", dir + "/prefs.sqlite", "--level", "1", "--quit-after", "5", "--screenshot", shot},
                      WindowEnvironment(dir), 120);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectAPicture(shot);
}

// ---- the portal from the command line ------------------------------------------------------------

namespace {

// A player account on the test program's portal service, registered through its web API.
std::string Register(const std::string& email, const std::string& nickname, const std::string& password) {
    // Building the body as JSON and not by joining strings means that quotes or backslashes in a
    // nickname or password are escaped.
    const std::string body = json{{"app_id", "5e1f0c3a9b7d42e68a1c0f3b"}, {"email", email}, {"nickname", nickname},
                                  {"password", password}}
                                 .dump();
    httplib::Client http(testsupport::PortalService::BaseUrl());
    auto reply = http.Post("/api/user_data/register", body, "application/json");
    // The reply is empty when no connection could be made, so it is tested before the body is
    // read. Callers may ignore the returned text: an account that was not made shows up when its
    // player logs in.
    return reply ? reply->body : std::string("no reply");
}

// Passed to each run that talks to the portal, so that the program goes to the test service. The
// setting reaches only that run and not the test program's own environment.
std::map<std::string, std::string> PortalEnv() { return {{"RAVIK_PORTAL_URL", testsupport::PortalService::BaseUrl()}}; }

}  // namespace

TEST(EndToEnd, ALevelUploadedByOnePlayerIsListedRatedAndRiddenByAnother) {
    const std::string dir = e2e::TempFolder("userlevels");
    // The login is kept in the save, so two saves stand for two players who are logged in
    // independently.
    const std::string alice = dir + "/alice.sqlite", bob = dir + "/bob.sqlite";
    // The process id and the time make the addresses and the level's name new for each run, so
    // accounts and levels left on the service by an earlier run cannot clash with them.
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr));
    const auto env = PortalEnv();
    Register("alice-" + tag + "@ravik.example", "Alice", "wheelie-1");
    Register("bob-" + tag + "@ravik.example", "Bob", "wheelie-2");

    // Uploading needs a login.
    auto r = e2e::Run("ravik", {"levels", "upload", std::string(RAVIK_SOURCE_DIR) + "/data/levels/Level1.json", "--prefs", alice}, env);
    // Status 1 and not 2: the command itself is well formed, but it cannot be carried out without
    // a login. The message must name the command that helps.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ravik login"), std::string::npos) << r.err;

    // The password is handed to Run as its last argument, ended by a newline as if typed, and is
    // not among the program's arguments. The next checks make sure that it does not turn up in the
    // error output either.
    r = e2e::Run("ravik", {"login", "--email", "alice-" + tag + "@ravik.example", "--prefs", alice}, env, 60, "wheelie-1\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("wheelie-1"), std::string::npos);
    const std::string name = "Alice's Level1 " + tag;
    r = e2e::Run("ravik", {"levels", "upload", std::string(RAVIK_SOURCE_DIR) + "/data/levels/Level1.json", "--name", name,
                           "--prefs", alice}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string prefix = "as user level ";
    // Must stop the test when the prefix is missing: npos plus the prefix's length would wrap to a
    // small number, and the id would be cut from the wrong place.
    ASSERT_NE(r.out.find(prefix), std::string::npos) << r.out;
    std::string id = r.out.substr(r.out.find(prefix) + prefix.size());
    // The id ends at the first full stop or newline, so "as user level ab12." gives ab12.
    id = id.substr(0, id.find_first_of(".\n"));

    // Anyone lists it.
    r = e2e::Run("ravik", {"levels", "list", "--prefs", bob}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(id + "\t" + name + "\tby Alice"), std::string::npos) << r.out;

    // Bob logs in, rides it to the finish with the level's demo ride, and rates it.
    r = e2e::Run("ravik", {"login", "--email", "bob-" + tag + "@ravik.example", "--prefs", bob}, env, 60, "wheelie-2\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The level was uploaded from Level1.json, so the replay recorded for Level 1 fits its track.
    // The level is fetched by its id and not taken from the data folder.
    json report = Report(e2e::Run("ravik", {"sim", "--user-level", id, "--input", ReplayPath("Level1.replay"), "--prefs", bob}, env));
    EXPECT_EQ(report["outcome"], "finish");
    // The report gives level 0 for a user level, although the replay itself was made for Level 1.
    EXPECT_EQ(report["level"], 0);
    json dump = Dump(bob);
    EXPECT_FALSE(dump.contains("best1"));  // a user level is no built-in level
    // Finishing the real Level 1 raises this to 2, as the save test above checks; a user level
    // must leave it at 1.
    EXPECT_EQ(dump["levelMax"]["value"], 1);

    r = e2e::Run("ravik", {"levels", "rate", id, "9", "--prefs", bob}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = e2e::Run("ravik", {"levels", "list", "--prefs", bob}, env);
    // Listed again after the rating, the same line now ends with the score and the number of
    // votes.
    EXPECT_NE(r.out.find(id + "\t" + name + "\tby Alice\t9/10 (1 votes)"), std::string::npos) << r.out;

    // Bad arguments stop before anything is sent.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"levels", "rate", id, "11", "--prefs", bob}, {"levels", "upload", dir + "/missing.json", "--prefs", bob},
             {"levels", "frobnicate"}, {"sim", "--user-level", "../x"}}) {
        // The cases are a rating above 10, a file that is not there, an unknown subcommand and an
        // id shaped like a path. All end with status 2, while a well-formed id that the service
        // does not know gives 1 in the next test.
        EXPECT_EQ(e2e::Run("ravik", args, env).exitCode, 2) << args[1];
    }
}

TEST(EndToEnd, ABrokenOrHostileLevelIsRefusedBeforeUploadAndAtDownload) {
    const std::string dir = e2e::TempFolder("hostile");
    // The 40,000 brackets stay under the 65,536 bytes allowed for a user level, so it is the
    // nesting that gets this file refused and not its size.
    std::ofstream(dir + "/deep.json") << std::string(20000, '[') << std::string(20000, ']');
    std::ofstream(dir + "/missing-finish.json") << R"({"name":"X","children":[{"name":"StartPosition"}]})";
    for (const char* file : {"deep.json", "missing-finish.json"}) {
        auto r = e2e::Run("ravik", {"levels", "upload", dir + "/" + file, "--prefs", dir + "/p.sqlite"}, PortalEnv());
        // This save has no login, and an upload without one ends with status 1. Status 2 therefore
        // shows that the level is checked before the login is asked for.
        EXPECT_EQ(r.exitCode, 2) << file << ": " << r.err;
        EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    }
    // An id the service does not know is a clear error, not a ride.
    auto r = e2e::Run("ravik", {"sim", "--user-level", "nosuchlevel", "--prefs", dir + "/p.sqlite"}, PortalEnv());
    // The id is well formed, so only the service can tell that it does not exist; hence status 1
    // and not the 2 of a bad argument.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ravik sim: "), std::string::npos) << r.err;
}

TEST(EndToEnd, APlayerWhoFinishesLevel1LoggedInSeesTheAchievement) {
    // The game's own catalog, as its operator would load it.
    testsupport::StandinProcess service(
        testsupport::StandinProcess::Options{.extraArguments = {"--catalog", std::string(RAVIK_SOURCE_DIR) + "/server/catalog.json"}});
    // Points at the service started just above and not at the one PortalEnv gives, because only
    // this one was started with the catalog. It lasts as long as the test, and its accounts start
    // empty, so the address needs no tag.
    const std::map<std::string, std::string> env{{"RAVIK_PORTAL_URL", service.BaseUrl()}};
    const std::string prefs = e2e::TempFolder("achievement") + "/prefs.sqlite";
    httplib::Client http(service.BaseUrl());
    // True means that a reply came, whatever it says. That the account exists is shown by the
    // login that follows.
    ASSERT_TRUE(http.Post("/api/user_data/register",
                          json{{"app_id", "5e1f0c3a9b7d42e68a1c0f3b"}, {"email", "carol@ravik.example"},
                               {"nickname", "Carol"}, {"password", "endo-3"}}.dump(),
                          "application/json"));
    ASSERT_EQ(e2e::Run("ravik", {"login", "--email", "carol@ravik.example", "--prefs", prefs}, env, 60, "endo-3\n").exitCode, 0);
    auto r = e2e::Run("ravik", {"achievements", "--prefs", prefs}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The state before the ride, without which the tick found later could have been there from the
    // start.
    EXPECT_NE(r.out.find("[ ] First Finish"), std::string::npos) << r.out;

    ASSERT_EQ(e2e::Run("ravik", {"prefs", "set", "NeverRepeat", "int", "1", "--prefs", prefs}).exitCode, 0);
    json report = Report(e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1.replay"), "--prefs", prefs}, env));
    ASSERT_EQ(report["outcome"], "finish");
    r = e2e::Run("ravik", {"achievements", "--prefs", prefs}, env);
    EXPECT_NE(r.out.find("[x] First Finish"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[x] Clean Ride"), std::string::npos) << r.out;
    // One achievement must stay open, so a list that ticks everything after a finish does not
    // pass.
    EXPECT_NE(r.out.find("[ ] Trials Master"), std::string::npos) << r.out;

    // With the service gone the ride goes on, and the save keeps its login.
    report = Report(e2e::Run("ravik", {"sim", "--input", ReplayPath("Level1.replay"), "--prefs", prefs},
                             {{"RAVIK_PORTAL_URL", "http://127.0.0.1:9"}}));
    EXPECT_EQ(report["outcome"], "finish");
    EXPECT_NE(Dump(prefs)["KovraApi.SessionToken5e1f0c3a9b7d42e68a1c0f3b"]["value"], "");
}

TEST(EndToEnd, TheWindowPlaysOnWithoutSavingAndRemembersItsSettings) {
    const std::string dir = e2e::TempFolder("unsaved");
    const std::string config = dir + "/config";
    // A save that cannot be made (its folder is a file): the game still opens, and says why.
    std::ofstream(dir + "/not-a-folder") << "x";
    // XDG_CONFIG_HOME moves the settings file into the test's folder, so the tester's own settings
    // are neither read nor changed, and the program finds no settings at its first start.
    const std::map<std::string, std::string> env = {{"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},
                                                    {"SDL_AUDIODRIVER", "dummy"},
                                                    {"XDG_CONFIG_HOME", config},
                                                    {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
    // A regular file cannot hold another file, so the save's path can never be created, whatever
    // rights the tester has.
    auto r = e2e::Run("ravik", {"--prefs", dir + "/not-a-folder/prefs.sqlite", "--quit-after", "2"}, env, 120);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("playing without saving"), std::string::npos) << r.err;
    // The settings file was made with the defaults and the window it had.
    std::string error;
    auto settings = services::LoadPlayerSettings(config + "/ravik/settings.json");
    EXPECT_TRUE(settings.found);
    EXPECT_EQ(settings.problem, "");
    // No --window was given, so the width written to the file has to be the default one.
    EXPECT_EQ(settings.settings.windowWidth, 1280);

    // A broken settings file is reported, used as defaults, and left exactly as the player wrote it.
    std::ofstream(config + "/ravik/settings.json") << "{\"volume\": loud}";
    // The save's path is a good one this time, so the settings file is the only thing set up to be
    // complained about. The word loud has no quotes, which makes the text invalid JSON.
    auto broken = e2e::Run("ravik", {"--prefs", dir + "/prefs.sqlite", "--quit-after", "2"}, env, 120);
    EXPECT_EQ(broken.exitCode, 0) << broken.err;
    EXPECT_NE(broken.err.find("settings.json"), std::string::npos) << broken.err;
    std::ifstream in(config + "/ravik/settings.json");
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compares the whole text, so even a file rewritten with valid defaults at exit would fail.
    EXPECT_EQ(text, "{\"volume\": loud}");
}

TEST(EndToEnd, TheBenchmarkPlaysAReplayAndReportsFrameTimes) {
    const std::string dir = e2e::TempFolder("benchmark");
    const std::string replay = dir + "/short.replay";
    // The 30 steps at 50 a second make 0.6 seconds of controls, which keeps the benchmark short.
    std::ofstream(replay) << "ravik-replay 1\nlevel 1\nbike 0\n30 a\n";
    auto r = e2e::Run("ravik", {"--benchmark", replay, "--window", "320x240"}, WindowEnvironment(dir), 120);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(": 320 x 240, "), std::string::npos) << r.out;
    int frames = 0;
    double seconds = 0, fps = 0;
    const auto at = r.out.find("frames ");
    // The scan below starts at this offset, so the word must have been found before it is added to
    // the pointer.
    ASSERT_NE(at, std::string::npos) << r.out;
    // sscanf returns the number of values it filled in; anything less than 3 means that the line
    // has another form and that some of the figures still hold 0.
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "frames %d, seconds %lf, fps %lf", &frames, &seconds, &fps), 3) << r.out;
    // The level loads for about two seconds of game time, then the 0.6 s of controls and a second.
    EXPECT_GT(frames, 150);
    // The rate must agree with the frames and seconds on the same line, with room for rounding in
    // the printed figures: 240 frames in 4 seconds make 60, and the tolerance there is 0.1 + 0.6 =
    // 0.7.
    EXPECT_NEAR(fps, frames / seconds, 0.1 + fps * 0.01);
    EXPECT_NE(r.out.find("frame ms: p50 "), std::string::npos) << r.out;
}
