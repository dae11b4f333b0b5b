#pragma once
// Levels that come from outside the game's data folder: a player's level file uploaded to the
// portal, and levels downloaded from it. They are level files of the game's own format, read by
// the same loader as the built-in levels, after a check that bounds what a hostile text can cost:
// its size, its nesting, the number of values and objects, the size of its numbers and texts,
// and what a finish may pay.
//
// A user level is ridden as level 0 ("Level0"), a slot no built-in level uses: its best time,
// checkpoint and counters are its own, and no built-in level unlocks through it.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/engine/ObjectData.h"

namespace content {

struct UserLevelLimits {
    static constexpr std::size_t MaxBytes = 64 * 1024;       // the level text, UTF-8, as stored
    static constexpr std::size_t MaxFileBytes = 1024 * 1024;  // a level file before it is compacted
    static constexpr int MaxDepth = 24;                       // nested lists and maps
    static constexpr std::size_t MaxValues = 20000;           // every value, at any depth
    static constexpr std::size_t MaxObjects = 2000;           // scene objects (the root and its children)
    static constexpr double MaxMagnitude = 100000;            // of any number
    static constexpr std::size_t MaxTextBytes = 1024;         // of any text or member name
    static constexpr int MaxFinishPayout = 10;                // a finish's totalCheckPoints
};

inline constexpr int kUserLevelNumber = 0;
inline constexpr const char* kUserLevelTemplate = "Level0";

// Checks `text` against the limits and the level rules and reads it as the template "Level0";
// nothing and `error` (naming `label` and what is wrong) otherwise.
std::optional<engine::Template> ParseUserLevel(const std::string& text, const std::string& label, std::string& error);

// A level file (up to MaxFileBytes, laid out as it may be) written compactly, as an upload sends
// it; nothing and `error` when the compact text would not pass ParseUserLevel.
std::optional<std::string> CompactUserLevel(const std::string& text, const std::string& label, std::string& error);

}  // namespace content
