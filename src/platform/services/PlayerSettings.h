#pragma once
// The player's own settings, kept in $XDG_CONFIG_HOME/ravik/settings.json (~/.config/ravik when
// XDG_CONFIG_HOME is unset): the controls, the sound volume, the drawing quality, and the window's
// size and full-screen state. Unlike the deployment settings in the data folder, these belong to
// the player and may be edited by hand:
//
//   {"controls": {"accelerate": ["UpArrow", "W", "Pad.RightTrigger"], ...},
//    "volume": 1.0, "quality": "high", "window": {"width": 1280, "height": 720, "fullscreen": false}}
//
// Every member is optional. A file that cannot be read, or a member of the wrong type or value, is
// reported with the file and the member, and the default stands for what could not be read; the
// game never rewrites a broken file, so the player's own text is not lost. Writes are atomic.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/input/Bindings.h"

namespace services {

struct PlayerSettings {
    input::Bindings controls;
    float volume = 1;              // 0 (silent) to 1, over every sound of the game
    std::string quality;           // "low" or "high"; empty: not chosen, the graphics driver decides
    int windowWidth = 1280, windowHeight = 720;
    bool fullscreen = false;

    nlohmann::ordered_json ToJson() const;
};

// $XDG_CONFIG_HOME/ravik/settings.json, or ~/.config/ravik/settings.json.
std::filesystem::path PlayerSettingsFile();

struct PlayerSettingsLoad {
    PlayerSettings settings;
    bool found = false;     // the file exists
    std::string problem;    // empty, or what could not be read ("FILE: member: what"), one per line
};
PlayerSettingsLoad LoadPlayerSettings(const std::filesystem::path& file);
// Reads settings from text; `file` names it in messages.
PlayerSettingsLoad ParsePlayerSettings(const std::string& text, const std::string& file);

// Writes the whole file atomically; false and `error` when it cannot be written.
bool SavePlayerSettings(const std::filesystem::path& file, const PlayerSettings& settings, std::string& error);

}  // namespace services
