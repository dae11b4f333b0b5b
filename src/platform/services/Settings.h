#pragma once
// Deployment settings: the service addresses, the store, social and portal links, the ad unit id,
// the SDK keys and the portal app id, read from settings.json in the data folder.
//
// Every member has a built-in default equal to the shipped data/settings.json, which points the
// portal client at a local kovra-standin on 127.0.0.1:8765. A missing or malformed file, or a
// member of the wrong type or form, is reported (file and member named) and the default is used
// for what could not be read.
//
// Environment:
//   RAVIK_DATA_DIR              the data folder (see engine::DataDir)
//   RAVIK_PORTAL_URL            base address of one portal service; replaces the API base ("/"),
//                               the tracker ("/log"), the score service ("/v1") and the
//                               achievement images ("/achievements/")
//   RAVIK_AD_SDK_KEY            the ad-mediation SDK key, instead of the file's
//   RAVIK_ATTRIBUTION_API_KEY   the install-attribution API key, instead of the file's

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace services {

struct Settings {
    // ---- portal client ("portal") -----------------------------------------------------------
    std::string portalApiBase = "http://127.0.0.1:8765/";          // api_base: paths such as "api/user_data/login" follow
    std::string trackerEndpoint = "http://127.0.0.1:8765/log";     // tracker_endpoint
    std::string tallyonHost = "http://127.0.0.1:8765/v1";          // tallyon_host: "?hash=..." follows
    std::string achievementImageBase = "http://127.0.0.1:8765/achievements/";  // achievement_images: app id, "/", icon follow
    std::string kovraAppId = "5e1f0c3a9b7d42e68a1c0f3b";         // app_id: 24 hexadecimal characters
    char diagnosticsKey = 'D';                                     // diagnostics_key: letter of the diagnostics chord

    // ---- branding and portal links ("branding") ---------------------------------------------
    std::string portalHome = "https://marlo.example/";              // portal_home: the games portal's home
    std::string portalShortName = "marlo";                          // portal_short_name: as spelled in its domain
    std::string portalProfilePage = "https://marlo.example/profile/";  // portal_profile_page: a player id follows
    std::string platformHome = "https://kovra.example/";            // platform_home
    std::string platformDomain = "kovra.example";                   // platform_domain
    std::string advertScriptHost = "https://cdn.kovra.example/";    // advert_script_host

    // ---- store and social pages ("store") ---------------------------------------------------
    std::string storePagePrefix = "https://play.google.com/store/apps/details?id=";  // bundle_page_prefix: a bundle id follows
    std::string storePage = "https://play.google.com/store/apps/developer?id=Ravik+Games";  // store_page: the fixed store page
    std::string socialPage = "https://social.ravik.example/ravikgames";  // social_page: the studio's social page
    std::string ratePage = "https://play.google.com/store/apps/details?id=com.ravik.trials";  // rate_page: the game's page
    std::string studioStorePage = "https://play.google.com/store/apps/developer?id=Ravik+Games";  // studio_page
    std::string appStorePage = "https://apps.apple.com/developer/ravik-games/id0000000000";  // app_store_page
    struct PublisherPages {                                          // publisher_pages: the publisher in each store
        std::string googlePlay = "https://play.google.com/store/apps/developer?id=Ravik+Games";  // google_play
        std::string amazon = "https://www.amazon.com/s?i=mobile-apps&k=Ravik+Games";            // amazon
        std::string iTunes = "https://apps.apple.com/developer/ravik-games/id0000000000";       // itunes
        std::string web = "https://ravik.example/games";                                         // web
        std::string windowsPhone = "https://apps.microsoft.com/search/publisher?name=Ravik+Games";  // windows_phone
        bool operator==(const PublisherPages&) const = default;
    } publisherPages;

    // ---- the game's achievements ("achievements"): each one's key at the score service -------
    struct AchievementKeys {
        std::string firstFinish = "7c1d2e9a4b";      // first_finish: any level finished
        std::string cleanRide = "3f8a0b6c2d";        // clean_ride: a level finished from its start
        std::string againstTheClock = "5a9c3e1b7f";  // against_the_clock: level 1 under the target time
        std::string halfwayThere = "9e4b7a1f5c";     // halfway_there: level 8 unlocked
        std::string trialsMaster = "b2d6c8e0a7";     // trials_master: every level finished
        std::string crashTestDummy = "d4e8f2a6c0";   // crash_test_dummy: ten crashes
        std::string newWheels = "e1c5a9d3b7";        // new_wheels: a bike bought
        std::string luckySpin = "f6b0d4a8e2";        // lucky_spin: a prize of the wheel of fortune
        bool operator==(const AchievementKeys&) const = default;
    } achievementKeys;

    // ---- ads and analytics ("ads"); placeholders until the game is published ---------------
    std::string rewardedAdUnitId = "0000000000000000";  // rewarded_ad_unit_id: 16 lowercase hex digits
    // sdk_key: 86 letters, digits or "-"
    std::string adSdkKey = "placeholder-ad-sdk-key-000000000000000000000000000000000000000000000000000000000000000";
    std::string attributionApiKey = "PLACEHOLDER000000000000000000000";  // attribution_api_key: 32 of A-Z, 0-9
    bool videosEnabled = true;  // videos_enabled: false turns rewarded videos off (no provider at all)
    struct HouseVideo {         // house_video: our own rewarded-video provider
        float lengthSeconds = 15;     // length_seconds: how long a video runs (1 to 600)
        float loadDelaySeconds = 2;   // load_delay_seconds: how long a load takes (0 to 600)
        // forced_load_failures: the first N loads fail, -1: every load fails (to see the retries)
        int forcedLoadFailures = 0;
        bool operator==(const HouseVideo&) const = default;
    } houseVideo;

    bool operator==(const Settings&) const = default;

    // The settings of this process: read on first use from engine::DataDir()/settings.json and the
    // environment, problems written to the log once.
    static const Settings& Current();
    // Reads them again (tests, or after the environment changed).
    static const Settings& Reload();
};

// Looks up an environment variable; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
std::optional<std::string> SystemEnvironment(const std::string& name);

struct SettingsLoad {
    Settings settings;
    // Each problem found, e.g. "/path/settings.json: member \"portal.app_id\" must be 24
    // hexadecimal characters; using the default".
    std::vector<std::string> errors;
};

// Reads `file` and then the environment; never throws.
SettingsLoad LoadSettings(const std::filesystem::path& file, const EnvironmentLookup& environment = SystemEnvironment);

// The data folder: $RAVIK_DATA_DIR when set; else a "data" folder next to the executable or one

}  // namespace services
