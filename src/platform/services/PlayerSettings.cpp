/*
 * Turns the player's settings into JSON text and back, and finds the file that holds them. Loading
 * starts from a default PlayerSettings and overwrites a field only after its JSON member has
 * passed a type and range check, so one bad member costs only itself. Problems gather as text in
 * the result beside the usable settings. Saving goes through ToJson, whose member names must match
 * those the parser looks up.
 */
#include "platform/services/PlayerSettings.h"

#include <cstdlib>

#include "platform/engine/Files.h"
#include "platform/services/Json.h"

namespace services {

namespace {
// Both limits are inclusive; the message for a bad window size spells them out, so change the two
// together.
constexpr int kMinWindow = 320, kMaxWindow = 16384;
}

nlohmann::ordered_json PlayerSettings::ToJson() const {
    nlohmann::ordered_json j{{"controls", controls.ToJson()}, {"volume", volume}};
    // An unchosen quality is left out, because the parser accepts only "low" and "high" and would
    // report an empty text on the next load.
    if (!quality.empty()) j["quality"] = quality;
    j["window"] = {{"width", windowWidth}, {"height", windowHeight}, {"fullscreen", fullscreen}};
    return j;
}

std::filesystem::path PlayerSettingsFile() {
    namespace fs = std::filesystem;
    // A relative XDG_CONFIG_HOME is ignored like an unset one, so the file does not move with the
    // working directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "ravik" / "settings.json";
    const char* home = std::getenv("HOME");
    // Without a usable HOME the path starts at the working directory.
    return fs::path(home && *home ? home : ".") / ".config" / "ravik" / "settings.json";
}

PlayerSettingsLoad ParsePlayerSettings(const std::string& text, const std::string& file) {
    PlayerSettingsLoad load;
    load.found = true;
    auto problem = [&](const std::string& where, const std::string& what) {
        if (!load.problem.empty()) load.problem += "\n";
        load.problem += file + ": " + where + ": " + what;
    };
    const JsonParseResult parsed = ParseJson(text);
    // Nothing can be read member by member here, so the return comes while load.settings still
    // holds only defaults.
    if (!parsed.ok() || !parsed.value->is_object()) {
        load.problem = file + ": " + (parsed.ok() ? std::string("expected an object") : parsed.error) +
                       "; the default settings are used and the file is left as it is";
        return load;
    }
    const Json& j = *parsed.value;
    PlayerSettings& s = load.settings;
    if (auto it = j.find("controls"); it != j.end()) {
        std::string error;
        if (auto b = input::Bindings::FromJson(*it, error))
            s.controls = *b;
        else
            problem("controls", error);
    }
    if (auto it = j.find("volume"); it != j.end()) {
        // The type test must come first, since get<double>() throws on a JSON value that is not a
        // number.
        if (it->is_number() && it->get<double>() >= 0 && it->get<double>() <= 1)
            s.volume = it->get<float>();
        else
            problem("volume", "expected a number from 0 to 1");
    }
    if (auto it = j.find("quality"); it != j.end()) {
        if (it->is_string() && (*it == "low" || *it == "high"))
            s.quality = it->get<std::string>();
        else
            problem("quality", "expected \"low\" or \"high\"");
    }
    if (auto it = j.find("window"); it != j.end()) {
        if (!it->is_object()) {
            problem("window", "expected an object");
        } else {
            // Each key is paired with the field it fills, so a bad width is reported and the
            // height is still read.
            for (auto [key, out] : {std::pair{"width", &s.windowWidth}, std::pair{"height", &s.windowHeight}}) {
                auto m = it->find(key);
                if (m == it->end()) continue;
                // The range is checked as long long before narrowing to int, so an oversized
                // number cannot wrap into a valid size. 1280.0 is refused too, being a
                // floating-point value in JSON.
                if (m->is_number_integer() && m->get<long long>() >= kMinWindow && m->get<long long>() <= kMaxWindow)
                    *out = m->get<int>();
                else
                    problem(std::string("window.") + key, "expected a whole number of pixels from 320 to 16384");
            }
            if (auto m = it->find("fullscreen"); m != it->end()) {
                if (m->is_boolean())
                    s.fullscreen = m->get<bool>();
                else
                    problem("window.fullscreen", "expected true or false");
            }
        }
    }
    return load;
}

PlayerSettingsLoad LoadPlayerSettings(const std::filesystem::path& file) {
    std::error_code ec;
    // A first start without a file is no problem: found stays false and the problem text empty.
    if (!std::filesystem::exists(file, ec)) return {};
    std::string error;
    std::optional<std::string> text = engine::ReadTextFile(file, error);
    if (!text) {
        PlayerSettingsLoad load;
        load.found = true;
        load.problem = error + "; the default settings are used";
        return load;
    }
    // A settings file is a few hundred bytes; anything huge is not one.
    if (text->size() > 1 << 20) {
        PlayerSettingsLoad load;
        load.found = true;
        load.problem = file.string() + ": larger than 1 MiB, not a settings file; the default settings are used";
        return load;
    }
    return ParsePlayerSettings(*text, file.string());
}

bool SavePlayerSettings(const std::filesystem::path& file, const PlayerSettings& settings, std::string& error) {
    return engine::WriteTextFileAtomically(file, settings.ToJson().dump(2) + "\n", error);
}

}  // namespace services
