/*
 * Pins down three text parsers: the command line, replay files and input scripts. Each parser
 * hands back a result that tests false on failure and fills an error string. The tests compare
 * parsed values on success and the whole message on failure, so rewording a message in a parser
 * means editing the tables here too. Replays are also formatted and parsed back, which ties the
 * writer to the reader.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/Replay.h"
#include "app/Script.h"
#include "content/Content.h"

using namespace app;

TEST(CommandLine, SimOptions) {
    std::string error;
    auto p = ParseCommandLine({"sim", "--level", "3", "--bike", "2", "--edition", "4", "--hold", "accelerate,left",
                               "--seconds", "12.5", "--prefs", "/tmp/x.sqlite"},
                              error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->command, Command::Sim);
    EXPECT_EQ(p->sim.level, 3);
    // Without --level the field tests false, so a caller can tell "not given" from a chosen level.
    EXPECT_FALSE(ParseCommandLine({"sim"}, error)->sim.level);
    EXPECT_EQ(ParseCommandLine({"sim", "--level", "showcase"}, error)->sim.level, content::kShowcaseLevel);
    // With no command word the options land in play instead of sim.
    EXPECT_EQ(ParseCommandLine({"--level", "showcase"}, error)->play.level, content::kShowcaseLevel);
    EXPECT_EQ(p->sim.bike, 2);
    EXPECT_EQ(p->sim.edition, 4);
    // The fields run accelerate, brake, left, right, so "accelerate,left" sets the first and
    // third.
    EXPECT_EQ(p->sim.hold, (Controls{true, false, true, false}));
    EXPECT_DOUBLE_EQ(p->sim.seconds, 12.5);
    EXPECT_EQ(p->sim.prefsFile, "/tmp/x.sqlite");
    // The seed alone switches the bot on, which is why --bot-slips together with --hold is refused
    // in the error table below.
    auto slips = ParseCommandLine({"sim", "--bot-slips", "7"}, error);
    ASSERT_TRUE(slips) << error;
    EXPECT_TRUE(slips->sim.bot) << "a slipping rider is the bot";
    EXPECT_EQ(slips->sim.botSlips, 7u);
}

TEST(CommandLine, BenchmarkWindowAndQuality) {
    std::string error;
    auto p = ParseCommandLine({"--benchmark", "a.replay", "--window", "800x600", "--quality", "low"}, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->command, Command::Benchmark);
    EXPECT_EQ(p->play.benchmarkReplay, "a.replay");
    EXPECT_EQ(p->play.windowWidth, 800);
    EXPECT_EQ(p->play.windowHeight, 600);
    EXPECT_EQ(p->play.quality, "low");
    // sim collects repeated --input options in the order given and keeps a folder name as written;
    // the windowed game below takes a single file.
    auto batch = ParseCommandLine({"sim", "--input", "a.replay", "--input", "rides/"}, error);
    ASSERT_TRUE(batch) << error;
    EXPECT_EQ(batch->sim.inputFiles, (std::vector<std::string>{"a.replay", "rides/"}));
    auto window = ParseCommandLine({"--input", "a.replay", "--level", "2"}, error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(window->command, Command::Play);
    EXPECT_EQ(window->play.inputFile, "a.replay");
    EXPECT_EQ(window->play.level, 2);
}

TEST(CommandLine, BadArgumentsGiveOneLineErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The prefix of a message depends on the command: "ravik sim:" or plain "ravik:". An option
    // known to one command is unknown to another, as the --hold row without sim shows.
    const Case cases[] = {
        {{"sim", "--bogus"}, "ravik sim: unknown option '--bogus' (see ravik --help)"},
        {{"sim", "--level", "15"}, "ravik sim: --level must be a number from 1 to 14 or \"showcase\", not '15'"},
        {{"sim", "--level"}, "ravik sim: option --level needs a value"},
        {{"sim", "--hold", "jump"}, "ravik sim: unknown control 'jump' (known: accelerate, brake, left, right)"},
        {{"sim", "--bot", "--hold", "brake"}, "ravik sim: choose one of --input, --bot and --hold"},
        {{"sim", "--bot-slips", "-2"}, "ravik sim: --bot-slips must be a seed (0 or more), not '-2'"},
        {{"sim", "--bot-slips", "1", "--hold", "brake"}, "ravik sim: choose one of --input, --bot and --hold"},
        {{"sim", "--seconds", "-1"}, "ravik sim: --seconds must be a positive number, not '-1'"},
        {{"--hold", "brake"}, "ravik: unknown option '--hold' (see ravik --help)"},
        {{"reminders"}, "ravik reminders: usage: ravik reminders wait"},
        {{"--quit-after", "soon"}, "ravik: --quit-after must be a positive number of seconds, not 'soon'"},
        {{"--window", "800"}, "ravik: --window must be WIDTHxHEIGHT in pixels (64 to 16384), such as 800x600, not '800'"},
        {{"--quality", "ultra"}, "ravik: --quality must be low or high, not 'ultra'"},
        {{"sim", "--input", "a", "--input", "b", "--record", "c"}, "ravik sim: --record writes one ride: give one --input with it"},
        {{"--input", "a", "--bot"}, "ravik: --input rides a level of the game: not with --bot or --user-level"},
    };
    for (const Case& c : cases) {
        // A fresh string for each row, so a message left by an earlier row cannot satisfy a later
        // one.
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, error));
        EXPECT_EQ(error, c.message);
        // Guards the table itself: a message with a line break would pass the comparison above if
        // the row had it too.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(Replay, RoundTripsRunsOfControls) {
    Replay r;
    r.level = 7;
    r.bike = 2;
    // Steps 0 to 59 accelerate only and 60 to 99 also steer left. With the idle step added below,
    // that makes three runs of equal controls.
    for (int i = 0; i < 100; ++i) r.steps.push_back({true, false, i >= 60, false});
    r.steps.push_back({});
    std::string error;
    auto back = ParseReplay(FormatReplay(r), "x.replay", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->level, 7);
    EXPECT_EQ(back->bike, 2);
    // The edition was never set, and that absence has to survive the round trip.
    EXPECT_FALSE(back->edition);
    EXPECT_EQ(back->steps, r.steps);
    // Equal neighbouring steps collapse into one line of count and letters, with '-' for no
    // control held.
    EXPECT_NE(FormatReplay(r).find("60 a\n40 al\n1 -\n"), std::string::npos);
    // The showcase level is written as a word, not as its number, and has to come back as the same
    // constant.
    r.level = content::kShowcaseLevel;
    EXPECT_NE(FormatReplay(r).find("level showcase\n"), std::string::npos);
    EXPECT_EQ(ParseReplay(FormatReplay(r), "x.replay", error)->level, content::kShowcaseLevel);
}

TEST(Replay, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "f.replay:1: empty file, not a replay"},
        {"hello\n", "f.replay:1: not a replay (expected 'ravik-replay 1')"},
        {"ravik-replay 2\n", "f.replay:1: replay version 2 is not supported (this build reads version 1)"},
        {"ravik-replay 1\nlevel 1\n10 ax\n", "f.replay:3: unknown controls 'ax' (use a, b, l, r or -)"},
        {"ravik-replay 1\n10 a\n", "f.replay:2: no 'level' line"},
        {"ravik-replay 1\nlevel 99\n", "f.replay:2: level must be 1 to 14 or \"showcase\""},
        {"ravik-replay 1\nlevel 1\n999999999999 a\n", "f.replay:3: replay is too long"},
        // A count near the integer limit must not wrap the length check round.
        {"ravik-replay 1\nlevel 1\n1 a\n9223372036854775807 a\n", "f.replay:4: replay is too long"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseReplay(c.text, "f.replay", error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Script, ParsesEveryStepAndNamesTheLineOfABadOne) {
    std::string error;
    // The second line carries a trailing # comment, which must not end up in the step's text.
    auto steps = ParseScript("waitfor Canvas/PlayButton 5\nkeydown UpArrow # held\nwait 1.5\nkeyup UpArrow\nkey Return\nquit\n",
                             "s", error);
    ASSERT_TRUE(steps) << error;
    using K = ScriptStep::Kind;
    const std::vector<K> kinds{K::WaitFor, K::KeyDown, K::Wait, K::KeyUp, K::Key, K::Quit};
    // An ASSERT, because the loop below indexes steps by the expected count.
    ASSERT_EQ(steps->size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ((*steps)[i].kind, kinds[i]) << "step " << i;
    EXPECT_EQ((*steps)[1].text, "UpArrow");
    EXPECT_EQ((*steps)[1].line, 2);
    // For waitfor the number after the object path is stored in seconds.
    EXPECT_DOUBLE_EQ((*steps)[0].seconds, 5);

    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"wait 1\nkeydown Jump\n", "s:2: no key named 'Jump'"},
        {"keyup\n", "s:1: not a step: 'keyup' (wait, waitfor, key, keydown, keyup, click, size, screenshot or quit)"},
        {"size 100 100\n", "s:1: size needs a width and a height in pixels (320 x 240 or more)"},
    };
    // The same error string serves all rows, so the parser has to replace the old message, not
    // append to it.
    for (const auto& c : bad) {
        EXPECT_FALSE(ParseScript(c.text, "s", error)) << c.text;
        EXPECT_EQ(error, c.message);
    }
}
