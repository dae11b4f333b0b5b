/*
 * Turns the words after the program name into a ParsedCommandLine. The first word picks the
 * command: most commands get their remaining words unparsed in `rest`, while `sim` and the
 * windowed game, benchmark included, share one option loop that fills out.sim or out.play. That
 * loop stops at the first bad option with a message in `error`, and a text found there afterwards
 * is what makes the parse fail, so callers must pass `error` in empty. Rules about options that
 * exclude each other are checked last, when the order they were given in no longer matters.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include "content/Content.h"

namespace app {

namespace {

// The whole text must be the number: "12x", " 12", "+12" and the empty text are refused, "-3" is
// accepted. A number too large for int fails through ec. Callers check the range themselves.
bool ParseInt(const std::string& text, int& out) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

// stod throws when there is no number or it does not fit, and both count as a plain refusal.
// Comparing `used` with the length refuses "5s", and isfinite refuses "inf" and "nan", which stod
// itself reads.
bool ParseDouble(const std::string& text, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

}  // namespace

// `level` is written only on success. The word must match exactly: "Showcase" goes on to ParseInt
// and fails there.
bool ParseLevelArgument(const std::string& text, int& level) {
    if (text == "showcase") {
        level = content::kShowcaseLevel;
        return true;
    }
    int n = 0;
    if (!ParseInt(text, n) || n < 1 || n > 14) return false;
    level = n;
    return true;
}

// The inverse of ParseLevelArgument, without its range check: a number outside 1 to 14 is still
// written out as digits.
std::string LevelArgument(int level) { return level == content::kShowcaseLevel ? "showcase" : std::to_string(level); }

// Names must match exactly and are not trimmed, so "accelerate, left" fails on " left". Empty
// items are skipped: "accelerate,,left" holds two controls, while "" and "," hold none and are an
// error. Naming a control twice changes nothing.
std::optional<Controls> ParseControls(const std::string& list, std::string& error) {
    Controls c;
    std::stringstream ss(list);
    std::string item;
    bool any = false;
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        any = true;
        if (item == "accelerate") c.accelerate = true;
        else if (item == "brake") c.brake = true;
        else if (item == "left") c.left = true;
        else if (item == "right") c.right = true;
        else {
            error = "unknown control '" + item + "' (known: accelerate, brake, left, right)";
            return std::nullopt;
        }
    }
    if (!any) {
        error = "--hold needs a list of controls, e.g. accelerate,left";
        return std::nullopt;
    }
    return c;
}

std::optional<ParsedCommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    ParsedCommandLine out;
    std::size_t i = 0;
    // Help is known only as the first word, and whatever follows it is ignored. Further along,
    // "--help" is an unknown option.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out.command = Command::Help;
        return out;
    }
    // The command's own word is dropped and the others are passed on unchecked; the code that runs
    // the command judges them.
    if (!args.empty() && args[0] == "prefs") {
        out.command = Command::Prefs;
        out.rest.assign(args.begin() + 1, args.end());
        return out;
    }
    if (!args.empty() && args[0] == "analytics") {
        out.command = Command::Analytics;
        out.rest.assign(args.begin() + 1, args.end());
        return out;
    }
    if (!args.empty() && (args[0] == "login" || args[0] == "levels" || args[0] == "achievements")) {
        out.command = args[0] == "login" ? Command::Login : args[0] == "levels" ? Command::Levels : Command::Achievements;
        out.rest.assign(args.begin() + 1, args.end());
        return out;
    }
    if (!args.empty() && args[0] == "reminders") {
        out.command = Command::Reminders;
        out.rest.assign(args.begin() + 1, args.end());
        // Comparing the whole list refuses a missing word, another word and extra words in one
        // test.
        if (out.rest != std::vector<std::string>{"wait"}) {
            error = "ravik reminders: usage: ravik reminders wait";
            return std::nullopt;
        }
        return out;
    }
    // `sim` takes up the first word, so its options start at index 1. For the windowed game the
    // first word is already an option and i stays 0.
    const bool sim = !args.empty() && args[0] == "sim";
    if (sim) {
        out.command = Command::Sim;
        i = 1;
    }
    // Takes the word after the current option and moves i onto it, so the loop's own ++i lands on
    // the next option. The word is taken whatever it looks like: "--prefs --bot" names a file
    // "--bot". When nothing follows, `error` is set and the caller only has to leave the loop.
    auto value = [&](const std::string& option) -> std::optional<std::string> {
        if (i + 1 >= args.size()) {
            error = "option " + option + " needs a value";
            return std::nullopt;
        }
        return args[++i];
    };
    const std::string who = sim ? "ravik sim: " : "ravik: ";
    // Each break below leaves this loop with `error` set. Tests with `sim` or `!sim` in them let
    // an option of the other command fall through to the unknown-option branch.
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string> v;
        int n = 0;
        if (a == "--prefs") {
            if (!(v = value(a))) break;
            (sim ? out.sim.prefsFile : out.play.prefsFile) = *v;
        } else if (a == "--edition") {
            if (!(v = value(a))) break;
            // RunBenchmark casts this number straight to flow::GameName, so the range has to be
            // held here.
            if (!ParseInt(*v, n) || n < 0 || n > 19) {
                error = "--edition must be a number from 0 to 19, not '" + *v + "'";
                break;
            }
            (sim ? out.sim.edition : out.play.edition) = n;
        } else if (a == "--record") {
            if (!(v = value(a))) break;
            (sim ? out.sim.recordFile : out.play.recordFile) = *v;
        } else if (!sim && a == "--fullscreen") {
            out.play.fullscreen = true;
        } else if (!sim && a == "--screenshot") {
            if (!(v = value(a))) break;
            out.play.screenshotFile = *v;
        } else if (!sim && a == "--script") {
            if (!(v = value(a))) break;
            out.play.scriptFile = *v;
        } else if (!sim && a == "--quit-after") {
            if (!(v = value(a))) break;
            double s = 0;
            // Zero is refused as well as negative numbers; running without a limit is asked for by
            // leaving the option out.
            if (!ParseDouble(*v, s) || s <= 0) {
                error = "--quit-after must be a positive number of seconds, not '" + *v + "'";
                break;
            }
            out.play.quitAfter = s;
        } else if (!sim && a == "--benchmark") {
            if (!(v = value(a))) break;
            // Only the command changes: the loop goes on filling out.play, so --window, --quality
            // and --edition may stand before or after this option.
            out.command = Command::Benchmark;
            out.play.benchmarkReplay = *v;
        } else if (!sim && a == "--window") {
            if (!(v = value(a))) break;
            // "800x600" splits at index 3 into "800" and "600". The missing "x" has to be tested
            // first, as npos + 1 would wrap to 0 and read the whole text as the height.
            // "800x600x2" fails because "600x2" is not a number.
            const std::size_t x = v->find('x');
            int w = 0, h = 0;
            if (x == std::string::npos || !ParseInt(v->substr(0, x), w) || !ParseInt(v->substr(x + 1), h) || w < 64 ||
                h < 64 || w > 16384 || h > 16384) {
                error = "--window must be WIDTHxHEIGHT in pixels (64 to 16384), such as 800x600, not '" + *v + "'";
                break;
            }
            // Both sizes are set together, and neither can be 0, which is left to mean that no
            // size was given. RunBenchmark relies on this when it tests the width alone.
            out.play.windowWidth = w;
            out.play.windowHeight = h;
        } else if (!sim && a == "--quality") {
            if (!(v = value(a))) break;
            if (*v != "low" && *v != "high") {
                error = "--quality must be low or high, not '" + *v + "'";
                break;
            }
            out.play.quality = *v;
        } else if (a == "--level") {
            if (!(v = value(a))) break;
            if (!ParseLevelArgument(*v, n)) {
                error = "--level must be a number from 1 to 14 or \"showcase\", not '" + *v + "'";
                break;
            }
            (sim ? out.sim.level : out.play.level) = n;
        } else if (a == "--user-level") {
            if (!(v = value(a))) break;
            // The empty id needs its own test because all_of is true for no characters. The cast
            // to unsigned char is required: isalnum is undefined for negative values, which a
            // plain char may hold for bytes outside ASCII.
            if (v->empty() || v->size() > 64 ||
                !std::all_of(v->begin(), v->end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; })) {
                error = "--user-level needs a level id (letters, digits, \"-\" or \"_\"), not '" + *v + "'";
                break;
            }
            (sim ? out.sim.userLevel : out.play.userLevel) = *v;
        } else if (sim && a == "--bike") {
            if (!(v = value(a))) break;
            // Only the lower end is checked, since the parser does not know how many bikes the
            // garage holds.
            if (!ParseInt(*v, n) || n < 0) {
                error = "--bike must be a garage position (0 or more), not '" + *v + "'";
                break;
            }
            out.sim.bike = n;
        } else if (a == "--input") {
            if (!(v = value(a))) break;
            // A sim collects its inputs in the order given, to ride them one after another. The
            // window has room for one, so a later --input replaces an earlier one.
            if (sim)
                out.sim.inputFiles.push_back(*v);
            else
                out.play.inputFile = *v;
        } else if (a == "--bot") {
            (sim ? out.sim.bot : out.play.bot) = true;
        } else if (sim && a == "--bot-slips") {
            if (!(v = value(a))) break;
            if (!ParseInt(*v, n) || n < 0) {
                error = "--bot-slips must be a seed (0 or more), not '" + *v + "'";
                break;
            }
            // Slips need the bot, so the seed alone switches it on. That also makes --bot-slips
            // count as the bot in the check for a single source of controls.
            out.sim.bot = true;
            out.sim.botSlips = static_cast<unsigned>(n);
        } else if (sim && a == "--hold") {
            if (!(v = value(a))) break;
            // ParseControls has already written the message when it returns nothing. A second
            // --hold replaces the first and does not add to it.
            auto c = ParseControls(*v, error);
            if (!c) break;
            out.sim.hold = *c;
        } else if (sim && a == "--seconds") {
            if (!(v = value(a))) break;
            double s = 0;
            if (!ParseDouble(*v, s) || s <= 0) {
                error = "--seconds must be a positive number, not '" + *v + "'";
                break;
            }
            out.sim.seconds = s;
        } else if (sim && a == "--trace") {
            if (!(v = value(a))) break;
            double s = 0;
            // Zero is the stored default and means no trace lines, so it cannot be asked for as an
            // interval.
            if (!ParseDouble(*v, s) || s <= 0) {
                error = "--trace must be a positive number of seconds, not '" + *v + "'";
                break;
            }
            out.sim.trace = s;
        } else if (sim && a == "--substeps") {
            if (!(v = value(a))) break;
            if (!ParseInt(*v, n) || n < 1 || n > 16) {
                error = "--substeps must be a number from 1 to 16, not '" + *v + "'";
                break;
            }
            out.sim.subSteps = n;
        } else if (sim && a == "--analytics") {
            if (!(v = value(a))) break;
            out.sim.analyticsFile = *v;
        } else if (sim && a == "--verbose") {
            out.sim.verbose = true;
        } else {
            // Also reached by an option of the other command, such as "ravik --seconds 5" or
            // "ravik sim --fullscreen".
            error = "unknown option '" + a + "' (see ravik --help)";
            break;
        }
    }
    // The loop ends the same way after a break as after the last word, so the message alone tells
    // the two apart. The prefix is added here, which lets the messages above serve both commands.
    if (!error.empty()) {
        error = who + error;
        return std::nullopt;
    }
    // Both halves can be tested without asking for `sim`, because the loop fills only one of the
    // two structs.
    if ((out.sim.level && out.sim.userLevel) || (out.play.level && out.play.userLevel)) {
        error = who + "choose one of --level and --user-level";
        return std::nullopt;
    }
    // Counts kinds of source, not options: two --input are one source, and so are --bot with
    // --bot-slips 7. "--input a --hold left" makes 2 and is refused. None at all is accepted here.
    int sources = (out.sim.inputFiles.empty() ? 0 : 1) + (out.sim.bot ? 1 : 0) + (out.sim.hold ? 1 : 0);
    if (sim && sources > 1) {
        error = who + "choose one of --input, --bot and --hold";
        return std::nullopt;
    }
    // A --level beside --input is allowed and takes the place of the replay's own level. The test
    // looks at the options and not the command, so it holds for a benchmark as well.
    if (!sim && out.play.inputFile && (out.play.bot || out.play.userLevel)) {
        error = who + "--input rides a level of the game: not with --bot or --user-level";
        return std::nullopt;
    }
    // Rides from several --input would have to share one output file. Rides by the bot or with
    // held controls have no input files and pass.
    if (sim && out.sim.recordFile && out.sim.inputFiles.size() > 1) {
        error = who + "--record writes one ride: give one --input with it";
        return std::nullopt;
    }
    return out;
}

// Nothing ties this text to the parser: an option or limit changed in ParseCommandLine, such as
// the 1 to 16 of --substeps, has to be changed here too. Spaces and line breaks are printed as
// they stand, and a closing parenthesis directly followed by a double quote would end the text
// early.
std::string UsageText() {
    return R"(Ravik: a physics trials game.

Usage:
  ravik [--record FILE] [--prefs FILE] [--edition E] [--level N|showcase | --user-level ID]
        [--bot | --input REPLAY] [--fullscreen] [--window WxH] [--quality low|high]
        [--quit-after S] [--screenshot FILE] [--script FILE]
      Opens the game window on the garage. --record writes your controls, step by step, to a
      replay file; --level starts that level (or the showcase of every track object) at once,
      --user-level a level that a player put on the portal; --bot lets the game's bot ride;
      --input rides every ride with the controls of a replay (on its level, bike and edition
      unless given), at 60 frames a second of game time as in sim; --quit-after, --screenshot and --script are for scripted checks (quit after
      S seconds; save the last frame as a PNG; run the steps of a script file: wait, waitfor, key,
      keydown, keyup, click, size, screenshot, quit). --quality low draws a plainer picture for slow graphics
      (lighting per vertex, no multisampling, a plain sky); high draws everything, multisampled
      where the graphics driver is not a software one. The choice is kept in the player's
      settings; until one is made, the driver decides (low on a software rasteriser).
  ravik --benchmark REPLAY [--window WxH] [--quality low|high] [--edition E]
      Plays the replay in the window as fast as frames can be drawn, then prints the frames,
      the frames per second and the frame-time percentiles.
  ravik sim --level N|showcase | --user-level ID [--bike B] [--edition E] [--prefs FILE]
            [--input FILE|FOLDER... | --bot | --bot-slips SEED | --hold CONTROLS] [--seconds S]
            [--record FILE] [--verbose] [--trace S] [--analytics FILE] [--substeps N]
      Rides level N without a window at 60 frames per second of virtual time and prints one JSON
      report: {"level","outcome" (finish, crash, timeout or not_started),"time","distance_to_finish",
      "x","y","cash","fuel"}. CONTROLS is a list such as accelerate,left (also brake, right).
      --input may be given several times, and a folder stands for its .replay files: the replays
      are ridden one after another in this one process, one report line each, each as if alone.
      --bot-slips SEED lets the bot ride with a rider's mistakes: now and then, at moments drawn
      from SEED, it lets go of the throttle or leans the wrong way for a fraction of a second
      (scripts/level-difficulty counts how often that ends in a crash, level by level).
      --substeps N sets the physics sub-steps per step (1 to 16), for tuning the handling.
      Without --prefs a fresh save is used and nothing is written to disk. --record writes the
      controls of the ride (for example the bot's) as a replay; --trace S prints the chassis and
      the controls every S seconds on standard error, for level designers. --analytics appends
      the ride's analytics events to FILE (a sim writes none otherwise).
      --user-level ID downloads that user level with the portal session of your save (or of
      --prefs FILE) and rides it.
  ravik login [--email ADDRESS] [--prefs FILE]
      Logs in to the portal (the password is read without echo) and keeps the session in the save;
      achievements earned as a guest are unlocked.
  ravik levels upload FILE [--name NAME] [--prefs FILE]
  ravik levels list [--prefs FILE]
  ravik levels rate ID RATING [--prefs FILE]
      Puts a level file of your own on the portal (checked first), lists the players' levels, or
      rates one from 1 to 10. Uploading and rating need a login (ravik login).
  ravik achievements [--prefs FILE]
      Lists the game's achievements, ticking those you have unlocked. A sim ride on a save with a
      portal login earns them as the game does.
  ravik prefs dump [--prefs FILE]
  ravik prefs set KEY int|float|text VALUE [--prefs FILE]
  ravik prefs delete KEY [--prefs FILE]
      Shows or edits a save (default: $XDG_DATA_HOME/ravik/prefs.sqlite).
  ravik reminders wait
      Waits for the game's pending reminders and shows each on the desktop when it is due; ends
      when none is left or the game has cleared them. The game starts it when it quits.
  ravik analytics tail [-n N] [--file FILE]
      Prints the last N (default 10) analytics events the game recorded, oldest first
      (default file: $XDG_DATA_HOME/ravik/analytics.jsonl).
)";
}

}  // namespace app
