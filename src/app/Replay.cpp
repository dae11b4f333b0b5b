/*
 * Converts a ride between per-step controls in memory and a text form that stores runs of equal
 * steps. Loading reads the file and passes its text to the parser, which expands each run into one
 * entry per step; saving formats the replay and swaps it in through a temporary file. Failures
 * come back as an empty or false result with a message in the caller's string.
 */
#include "app/Replay.h"
#include "platform/engine/Files.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace app {

namespace {

std::string ControlsText(const Controls& c) {
    std::string s;
    if (c.accelerate) s += 'a';
    if (c.brake) s += 'b';
    if (c.left) s += 'l';
    if (c.right) s += 'r';
    // The dash keeps a second word on the line; ParseControlsText rejects a run without one.
    return s.empty() ? "-" : s;
}

// Order and repeats make no difference: "la" and "al" set the same flags. The dash counts only
// when it stands alone, so "a-" fails.
bool ParseControlsText(const std::string& text, Controls& out) {
    out = {};
    if (text == "-") return true;
    for (char ch : text) {
        switch (ch) {
            case 'a': out.accelerate = true; break;
            case 'b': out.brake = true; break;
            case 'l': out.left = true; break;
            case 'r': out.right = true; break;
            default: return false;
        }
    }
    return !text.empty();
}

// The whole string has to be a number. For "12x" from_chars stops at the x, so p is short of the
// end and the result is false; empty and out-of-range text fail through ec.
bool ToInt(const std::string& s, long long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::optional<Replay> ParseReplay(const std::string& text, const std::string& file, std::string& error) {
    // A ride of an hour at 50 steps per second is 180,000 steps; refuse absurd counts outright.
    constexpr long long kMaxSteps = 10'000'000;
    Replay r;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool header = false, haveLevel = false;
    // Captures lineNo by reference, so the message carries the line being read at the moment of
    // the call.
    auto fail = [&](const std::string& what) {
        error = file + ":" + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Cutting at the hash may leave nothing, in which case the line is skipped below but still
        // counted, so error positions match the file.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string a, b, extra;
        if (!(words >> a)) continue;
        words >> b;
        if (words >> extra) return fail("too many words");
        if (!header) {
            if (a != "ravik-replay") return fail("not a replay (expected 'ravik-replay 1')");
            if (b != "1") return fail("replay version " + b + " is not supported (this build reads version 1)");
            header = true;
            continue;
        }
        long long n = 0;
        // Settings are accepted in any order, even between runs, and a repeated one overwrites the
        // earlier value.
        if (a == "level") {
            if (!ParseLevelArgument(b, r.level)) return fail("level must be 1 to 14 or \"showcase\"");
            haveLevel = true;
            continue;
        }
        if (a == "bike" || a == "edition") {
            if (!ToInt(b, n)) return fail(a + " needs a number");
            if (a == "bike") {
                if (n < 0 || n > 1000) return fail("bike must be a garage position");
                r.bike = static_cast<int>(n);
            } else {
                if (n < 0 || n > 19) return fail("edition must be 0 to 19");
                r.edition = static_cast<int>(n);
            }
            continue;
        }
        // A count of 0 passes and adds no steps.
        if (!ToInt(a, n) || n < 0) return fail("expected a step count or a header line, got '" + a + "'");
        Controls c;
        if (!ParseControlsText(b, c)) return fail("unknown controls '" + b + "' (use a, b, l, r or -)");
        // Compared as a difference: a count near the integer limit would overflow the sum.
        if (n > kMaxSteps - static_cast<long long>(r.steps.size())) return fail("replay is too long");
        // The size never exceeds kMaxSteps, so the difference above can't go negative: with
        // 9,999,990 steps held, a run of 10 fits and 11 is refused.
        r.steps.insert(r.steps.end(), static_cast<std::size_t>(n), c);
    }
    if (!header) {
        lineNo = 1;
        return fail("empty file, not a replay");
    }
    if (!haveLevel) return fail("no 'level' line");
    return r;
}

std::optional<Replay> LoadReplay(const std::string& file, std::string& error) {
    std::optional<std::string> text = engine::ReadTextFile(file, error);
    if (!text) return std::nullopt;
    return ParseReplay(*text, file, error);
}

std::string FormatReplay(const Replay& r) {
    std::ostringstream out;
    out << "ravik-replay 1\n"
        << "# steps and controls held: a = accelerate, b = brake, l = lean back, r = lean forward, - = none\n"
        << "level " << LevelArgument(r.level) << "\n";
    if (r.bike) out << "bike " << *r.bike << "\n";
    if (r.edition) out << "edition " << *r.edition << "\n";
    std::size_t i = 0;
    while (i < r.steps.size()) {
        // Each run holds at least the step at i, so the outer loop moves forward. Steps a, a, a,
        // al, al come out as "3 a" and "2 al".
        std::size_t j = i;
        while (j < r.steps.size() && r.steps[j] == r.steps[i]) ++j;
        out << (j - i) << " " << ControlsText(r.steps[i]) << "\n";
        i = j;
    }
    return out.str();
}

// The text goes to a neighbouring file first, so a write that fails halfway leaves an earlier
// recording under the final name untouched.
bool SaveReplay(const Replay& r, const std::string& file, std::string& error) {
    const std::string tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = file + ": cannot be written";
            return false;
        }
        out << FormatReplay(r);
        // Flushing here brings out errors on buffered text before the rename; the end of the block
        // then closes the stream.
        if (!out.flush()) {
            error = file + ": write failed";
            return false;
        }
    }
    if (std::rename(tmp.c_str(), file.c_str()) != 0) {
        error = file + ": cannot be replaced";
        return false;
    }
    return true;
}

}  // namespace app
