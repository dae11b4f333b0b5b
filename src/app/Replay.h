#pragma once
// Replays: the controls a rider held at every physics step of a ride, so the same ride can be
// played again headless (`ravik sim --input FILE`) and give the same result on the same build.
//
// File format (text, one item per line, '#' starts a comment):
//   ravik-replay 1
//   level 1           (1 to 14, or "showcase")
//   bike 0            (optional: garage position)
//   edition 3         (optional)
//   120 a             (then runs: a number of steps and the controls held during them:
//   30 al              a = accelerate, b = brake, l = lean back, r = lean forward, - = none)
// Step 0 is the first physics step of the vehicle's ride.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace app {

struct Replay {
    int level = 1;
    std::optional<int> bike;
    std::optional<int> edition;
    std::vector<Controls> steps;

    // The controls at step i; nothing held past the end.
    Controls At(std::size_t i) const { return i < steps.size() ? steps[i] : Controls{}; }
};

// Nothing and `error` ("FILE:LINE: what") when the text is not a replay.
std::optional<Replay> ParseReplay(const std::string& text, const std::string& file, std::string& error);
std::optional<Replay> LoadReplay(const std::string& file, std::string& error);
std::string FormatReplay(const Replay& replay);
bool SaveReplay(const Replay& replay, const std::string& file, std::string& error);

}  // namespace app
