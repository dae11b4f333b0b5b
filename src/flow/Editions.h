#pragma once
// The per-edition tables (subtitle, version, store id, ...) read from data/editions.json, one entry
// per GameName value in order:
//
//   { "editions": [
//       { "name": "BrenkMotoTrials",            (optional; when present it must match the GameName)
//         "title": "Brenk Moto Trials",         (optional)
//         "subTitle": "Motorbike Trials",       (required)
//         "gameVersion": 1,                     (required; 1 hides the edition badge)
//         "moreGamesBundleId": "com.ravik.x",   (required; store id opened by "more games")
//         "gcName": "...", "kovraId": "...",    (optional strings)
//         "bannerAdUnitId": "...", "interstitialAdUnitId": "...",
//         "rewardedAdUnitId": "...", "secondNetworkAdUnitId": "..." },   (optional strings)
//       ... 20 entries ... ] }
//
// A file that is missing, not JSON, or has a wrong member is refused whole, with an error naming the
// file and the member ("editions.json: editions[3].gameVersion: expected an integer").

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace flow {

class MenuManager;

struct EditionTables {
    std::vector<std::string> titles;  // for the title screens; the manager has no field for it
    std::vector<std::string> gcNames;
    std::vector<std::string> subTitles;
    std::vector<std::string> kovraIds;
    std::vector<std::string> moreGamesBundleIds;
    std::vector<int> gameVersions;
    std::vector<std::string> bannerAdUnitIds;
    std::vector<std::string> interstitialAdUnitIds;
    std::vector<std::string> rewardedAdUnitIds;
    std::vector<std::string> secondNetworkAdUnitIds;

    // Copies every table into the manager's per-edition fields.
    void ApplyTo(MenuManager& manager) const;
};

// Parses the text of an editions file; `file` names it in errors.
std::optional<EditionTables> ParseEditions(const std::string& text, const std::string& file, std::string& error);
std::optional<EditionTables> LoadEditions(const std::filesystem::path& file, std::string& error);
// data/editions.json of the data folder.
std::filesystem::path DefaultEditionsFile();

}  // namespace flow
