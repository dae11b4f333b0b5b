/*
 * Turns the editions file into parallel tables, one vector per member, where index i is the
 * edition with GameName value i. LoadEditions reads the text and ParseEditions checks it entry by
 * entry; the first problem fills the error and ends the parse with no tables. ApplyTo then copies
 * the finished tables into the menu manager, so a refused file never reaches it half read.
 */
#include "flow/Editions.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "flow/GameName.h"
#include "flow/MenuManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Files.h"

namespace flow {

namespace {

using Json = nlohmann::json;

// Reads one member of an entry; false with `error` set when it is missing (and required) or of the
// wrong type.
bool ReadString(const Json& entry, const char* key, bool required, const std::string& where, std::string& out,
                std::string& error) {
    // An absent optional member leaves `out` as the caller had it, which for ParseEditions is an
    // empty string. A member that is present but null is not a string, so it is refused even when
    // optional.
    auto it = entry.find(key);
    if (it == entry.end()) {
        if (!required) return true;
        error = where + "." + key + ": missing (expected a string)";
        return false;
    }
    if (!it->is_string()) {
        error = where + "." + key + ": expected a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::optional<EditionTables> ParseEditions(const std::string& text, const std::string& file, std::string& error) {
    // The false turns exceptions off: bad text gives a discarded value, which has to be tested
    // before anything else is done with the document.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = file + ": not valid JSON";
        return std::nullopt;
    }
    if (!doc.is_object() || !doc.contains("editions")) {
        error = file + ": editions: missing (expected an array of " + std::to_string(kGameNameCount) + " entries)";
        return std::nullopt;
    }
    const Json& list = doc["editions"];
    // The count must match exactly, because the loop below indexes the list up to kGameNameCount
    // and the position alone decides which edition an entry belongs to.
    if (!list.is_array() || list.size() != static_cast<std::size_t>(kGameNameCount)) {
        error = file + ": editions: expected an array of " + std::to_string(kGameNameCount) + " entries, one per edition";
        return std::nullopt;
    }
    EditionTables t;
    for (int i = 0; i < kGameNameCount; ++i) {
        const Json& entry = list[static_cast<std::size_t>(i)];
        const std::string where = file + ": editions[" + std::to_string(i) + "]";
        if (!entry.is_object()) {
            error = where + ": expected an object";
            return std::nullopt;
        }
        std::string name;
        if (!ReadString(entry, "name", false, where, name, error)) return std::nullopt;
        const std::string_view expected = GameNameText(static_cast<GameName>(i));
        // This catches entries that were reordered: \"RavikQuadTrials\" at position 0 is refused
        // because value 0 is BrenkMotoTrials. An empty name is treated like an absent one and
        // skips the check.
        if (!name.empty() && name != expected) {
            error = where + ".name: \"" + name + "\" is not edition " + std::to_string(i) + " (\"" + std::string(expected) + "\")";
            return std::nullopt;
        }
        std::string title, gc, sub, kovra, bundle, banner, interstitial, rewarded, second;
        // The chain stops at the first member that fails, so the error describes that member and
        // is not overwritten by a later one.
        if (!ReadString(entry, "title", false, where, title, error) ||
            !ReadString(entry, "subTitle", true, where, sub, error) ||
            !ReadString(entry, "moreGamesBundleId", true, where, bundle, error) ||
            !ReadString(entry, "gcName", false, where, gc, error) ||
            !ReadString(entry, "kovraId", false, where, kovra, error) ||
            !ReadString(entry, "bannerAdUnitId", false, where, banner, error) ||
            !ReadString(entry, "interstitialAdUnitId", false, where, interstitial, error) ||
            !ReadString(entry, "rewardedAdUnitId", false, where, rewarded, error) ||
            !ReadString(entry, "secondNetworkAdUnitId", false, where, second, error))
            return std::nullopt;
        auto version = entry.find("gameVersion");
        if (version == entry.end()) {
            error = where + ".gameVersion: missing (expected an integer)";
            return std::nullopt;
        }
        // A number written with a fraction, such as 1.0, is parsed as floating point and is
        // refused here.
        if (!version->is_number_integer()) {
            error = where + ".gameVersion: expected an integer";
            return std::nullopt;
        }
        // Appending starts only after the whole entry has passed, and each entry adds one element
        // to every table, empty strings included. That keeps the tables equally long, so one index
        // is valid in all of them.
        t.titles.push_back(title);
        t.gcNames.push_back(gc);
        t.subTitles.push_back(sub);
        t.kovraIds.push_back(kovra);
        t.moreGamesBundleIds.push_back(bundle);
        t.gameVersions.push_back(version->get<int>());
        t.bannerAdUnitIds.push_back(banner);
        t.interstitialAdUnitIds.push_back(interstitial);
        t.rewardedAdUnitIds.push_back(rewarded);
        t.secondNetworkAdUnitIds.push_back(second);
    }
    return t;
}

std::optional<EditionTables> LoadEditions(const std::filesystem::path& file, std::string& error) {
    std::optional<std::string> text = engine::ReadTextFile(file, error);
    // The reader has been given `error` to fill, so it is passed on unchanged.
    if (!text) return std::nullopt;
    return ParseEditions(*text, file.string(), error);
}

std::filesystem::path DefaultEditionsFile() { return engine::DataDir() / "editions.json"; }

// Each assignment replaces the manager's whole table, so applying a second set leaves nothing of
// the first.
void EditionTables::ApplyTo(MenuManager& manager) const {
    manager._GCNames = gcNames;
    manager._SubTitles = subTitles;
    manager._KovraIds = kovraIds;
    manager._MoreGamesBundleID = moreGamesBundleIds;
    manager._GameVersions = gameVersions;
    manager._BannerAdUnitIds = bannerAdUnitIds;
    manager._InterstitialAdUnitIds = interstitialAdUnitIds;
    manager._RewardedAdUnitIds = rewardedAdUnitIds;
    manager._SecondNetworkAdUnitIds = secondNetworkAdUnitIds;
}

}  // namespace flow
