// Deployment settings: the shipped file, defaults, the environment, and bad files.

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/engine/Log.h"
#include "platform/services/Settings.h"
#include "services/TempDir.h"

using services::LoadSettings;
using services::Settings;

namespace {

// An environment made of the given variables only.
services::EnvironmentLookup Env(std::map<std::string, std::string> vars = {}) {
    // The map is captured by copy, so the lookup stays valid after Env returns. A name that is not
    // in it gives nullopt, which keeps "not set" apart from "set to an empty text".
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Searches for a part of any message, so tests do not depend on the order in which errors are
// reported.
bool AnyErrorHas(const services::SettingsLoad& load, const std::string& part) {
    for (const auto& e : load.errors) {
        if (e.find(part) != std::string::npos) return true;
    }
    return false;
}

// 86 characters long, the length the error text for RAVIK_AD_SDK_KEY asks for, so it is accepted
// both from a file and from the environment.
const std::string kSdkKey(86, 'K');

}  // namespace

TEST(Settings, ShippedFileReadsCleanlyAndMatchesTheDefaults) {
    const auto file = std::filesystem::path(RAVIK_SOURCE_DIR) / "data" / "settings.json";
    // The empty environment keeps variables set on the machine from changing the result.
    auto load = LoadSettings(file, Env());
    for (const auto& e : load.errors) ADD_FAILURE() << e;
    // Compares the whole struct, so a default changed in the code but not in the shipped file, or
    // the other way round, fails here.
    EXPECT_EQ(load.settings, Settings{});

    // By default the portal client talks to a local stand-in service.
    const Settings& s = load.settings;
    EXPECT_EQ(s.portalApiBase, "http://127.0.0.1:8765/");
    EXPECT_EQ(s.trackerEndpoint, "http://127.0.0.1:8765/log");
    EXPECT_EQ(s.tallyonHost, "http://127.0.0.1:8765/v1");
    EXPECT_EQ(s.achievementImageBase, "http://127.0.0.1:8765/achievements/");
    EXPECT_EQ(s.kovraAppId.size(), 24u);
}

TEST(Settings, DataDirFollowsTheEnvironmentThenFindsTheDataFolder) {
    const char* old = std::getenv("RAVIK_DATA_DIR");
    const std::string saved = old ? old : "";
    setenv("RAVIK_DATA_DIR", "/some/where/data", 1);
    // The variable's value is given back as it stands.
    EXPECT_EQ(engine::DataDir(), std::filesystem::path("/some/where/data"));
    unsetenv("RAVIK_DATA_DIR");
    // Without the variable the folder is searched for, and where it lies depends on the checkout,
    // so the test looks for settings.json in it instead of a fixed path.
    EXPECT_TRUE(std::filesystem::exists(engine::DataDir() / "settings.json")) << engine::DataDir();
    // Put back before the reload below, which therefore runs with the environment the test was
    // started in.
    if (old) setenv("RAVIK_DATA_DIR", saved.c_str(), 1);

    // The process's settings come from there, without complaints.
    engine::Log::Capture log;
    // The capture has to exist before this call, or lines logged during the reload would be
    // missed.
    const Settings& current = Settings::Reload();
    // Equal addresses show that Reload hands out the very object Current returns, not a copy of
    // it.
    EXPECT_EQ(&current, &Settings::Current());
    for (const auto& line : log.Lines()) {
        // Only lines of level Error fail the test; other levels may appear.
        if (line.level == engine::LogLevel::Error) ADD_FAILURE() << line.text;
    }
}

TEST(Settings, MissingOrMalformedFileGivesDefaultsAndNamesTheFile) {
    servicestest::TempDir dir;
    struct Case {
        std::string name;
        std::optional<std::string> text;  // nothing: no file at all
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {"absent.json", std::nullopt, "settings file not found"},
        {"broken.json", "{\"portal\": {\"api_base\": \"http://x/\",}", "parse error at line 1"},
        {"empty.json", "", "parse error at line 1, column 1"},
        {"array.json", "[1,2]", "must hold a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the absent case only a path is made and nothing is written; the other cases create
        // the file and get its path back.
        const auto file = c.text ? dir.Write(c.name, *c.text) : dir.Path() / c.name;
        auto load = LoadSettings(file, Env());
        // An ASSERT, because the lines below read errors[0].
        ASSERT_EQ(load.errors.size(), 1u);
        EXPECT_EQ(load.errors[0].rfind(file.string() + ": ", 0), 0u) << load.errors[0];
        EXPECT_NE(load.errors[0].find(c.errorPart), std::string::npos) << load.errors[0];
        EXPECT_NE(load.errors[0].find("using the built-in defaults"), std::string::npos);
        // In broken.json the api_base member stands before the syntax error, yet it must not be
        // taken over: a file that does not parse counts for nothing.
        EXPECT_EQ(load.settings, Settings{});
    }
}

TEST(Settings, BadMembersAreNamedAndFallBackOneByOne) {
    servicestest::TempDir dir;
    // Mixes wrong types, wrong formats and unknown names with good members in the same objects.
    // The raw text is closed and reopened around kSdkKey to splice the key in.
    const auto file = dir.Write("settings.json", R"({
        "portal": {"api_base": 5, "app_id": "xyz", "tracker_endpoint": "https://track.example/log",
                   "diagnostics_key": "Q", "extra": true},
        "store": {"rate_page": "ftp://store.example/", "social_page": "https://social.example/me",
                  "publisher_pages": "none"},
        "ads": {"rewarded_ad_unit_id": "ABCDEF0123456789", "sdk_key": ")" + kSdkKey + R"("},
        "colour": "blue"
    })");
    auto load = LoadSettings(file, Env());
    const std::string f = file.string() + ": ";
    for (const std::string& expected : {
             f + "member \"portal.api_base\" must be a text; using the default",
             f + "member \"portal.app_id\" must be 24 hexadecimal characters; using the default",
             f + "unknown member \"portal.extra\"; ignored",
             f + "member \"store.publisher_pages\" must be an object; using the defaults of its members",
             f + "member \"ads.rewarded_ad_unit_id\" must be 16 lowercase hexadecimal digits; using the default",
             f + "unknown member \"colour\"; ignored",
         }) {
        EXPECT_TRUE(AnyErrorHas(load, expected)) << expected;
    }
    EXPECT_TRUE(AnyErrorHas(load, f + "member \"store.rate_page\" must be an absolute http:// or https:// address"));
    // The six messages in the list plus the one for rate_page make seven, so the good members
    // caused no complaint.
    EXPECT_EQ(load.errors.size(), 7u);

    const Settings defaults;
    EXPECT_EQ(load.settings.portalApiBase, defaults.portalApiBase);
    EXPECT_EQ(load.settings.kovraAppId, defaults.kovraAppId);
    EXPECT_EQ(load.settings.ratePage, defaults.ratePage);
    EXPECT_EQ(load.settings.publisherPages, defaults.publisherPages);
    // Good members survive next to bad ones: this one shares the portal object with api_base and
    // app_id, which both fell back.
    EXPECT_EQ(load.settings.trackerEndpoint, "https://track.example/log");
    EXPECT_EQ(load.settings.socialPage, "https://social.example/me");
    EXPECT_EQ(load.settings.diagnosticsKey, 'Q');
    EXPECT_EQ(load.settings.adSdkKey, kSdkKey);
}

TEST(Settings, ServiceAddressesThatTheClientExtendsAreCheckedWhole) {
    struct Case {
        const char* member;
        const char* value;
        const char* problem;  // nullptr: accepted
    };
    // The two members follow different rules: api_base has to end with a slash, while tallyon_host
    // is accepted without one. Neither may carry a query or a fragment.
    const Case cases[] = {
        {"api_base", "https://api.example/v2/", nullptr},
        {"api_base", "https://api.example/v2", "it does not end with \"/\""},
        {"api_base", "https://api.example/?client=1", "it has a query"},
        {"api_base", "https://api.example/#top", "it has a fragment"},
        {"tallyon_host", "https://score.example/v1", nullptr},
        {"tallyon_host", "https://score.example/v1?x=1", "it has a query"},
        {"tallyon_host", "https://score.example/v1#x", "it has a fragment"},
        {"tallyon_host", "score.example/v1", "not an absolute http:// or https:// address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.value);
        servicestest::TempDir dir;
        // Builds an object with a single portal member, so one bad value can give one error at
        // most.
        const auto file =
            dir.Write("settings.json", std::string(R"({"portal": {")") + c.member + R"(": ")" + c.value + R"("}})");
        auto load = LoadSettings(file, Env());
        // Both branches name members of load, so the reference binds to the chosen member itself
        // and stays valid as long as load does.
        const std::string& read = std::string(c.member) == "api_base" ? load.settings.portalApiBase : load.settings.tallyonHost;
        if (!c.problem) {
            EXPECT_TRUE(load.errors.empty());
            EXPECT_EQ(read, c.value);
            continue;
        }
        ASSERT_EQ(load.errors.size(), 1u);
        EXPECT_NE(load.errors[0].find(std::string("member \"portal.") + c.member + "\" must be"), std::string::npos)
            << load.errors[0];
        // The reason stands in parentheses; looking for them too makes sure that it is the whole
        // reason and not part of a longer one.
        EXPECT_NE(load.errors[0].find(std::string("(") + c.problem + ")"), std::string::npos) << load.errors[0];
        EXPECT_NE(load.errors[0].find("; using the default"), std::string::npos);
        EXPECT_EQ(read, std::string(c.member) == "api_base" ? Settings{}.portalApiBase : Settings{}.tallyonHost);
    }
}

TEST(Settings, PortalUrlFromTheEnvironmentReplacesEveryServiceAddress) {
    servicestest::TempDir dir;
    // The file sets addresses of its own, so the test can tell a replaced value from one that was
    // kept.
    const auto file = dir.Write("settings.json", R"({"portal": {"api_base": "https://api.example/",
        "tracker_endpoint": "https://track.example/log", "tallyon_host": "https://score.example/v1"}})");
    struct Case {
        std::string base;
        std::string api;  // empty: the variable is refused and the file's values stay
    };
    // The first base has no final slash and gains one, the second already has it and stays the
    // same, and the last two are refused for their scheme and their query.
    for (const Case& c : {Case{"http://127.0.0.1:40001", "http://127.0.0.1:40001/"},
                          Case{"https://staging.example/portal/", "https://staging.example/portal/"},
                          Case{"ftp://staging.example", ""}, Case{"http://staging.example/?x=1", ""}}) {
        SCOPED_TRACE(c.base);
        auto load = LoadSettings(file, Env({{"RAVIK_PORTAL_URL", c.base}}));
        const Settings& s = load.settings;
        if (c.api.empty()) {
            ASSERT_EQ(load.errors.size(), 1u);
            // An unusable address is quoted back in the message, unlike the secret keys in the
            // next test.
            EXPECT_EQ(load.errors[0].rfind("RAVIK_PORTAL_URL \"" + c.base + "\" is not a usable", 0), 0u) << load.errors[0];
            // A refused variable changes none of the file's addresses.
            EXPECT_EQ(s.portalApiBase, "https://api.example/");
            EXPECT_EQ(s.trackerEndpoint, "https://track.example/log");
            EXPECT_EQ(s.tallyonHost, "https://score.example/v1");
            continue;
        }
        EXPECT_TRUE(load.errors.empty());
        EXPECT_EQ(s.portalApiBase, c.api);
        // The other addresses are built on the base after its slash is in place, so "log" never
        // runs into the port or the path.
        EXPECT_EQ(s.trackerEndpoint, c.api + "log");
        EXPECT_EQ(s.tallyonHost, c.api + "v1");
        // The file does not set this one, so here the variable replaces a built-in default.
        EXPECT_EQ(s.achievementImageBase, c.api + "achievements/");
    }
}

TEST(Settings, SecretsMayComeFromTheEnvironmentAndAreNeverRepeated) {
    servicestest::TempDir dir;
    const auto file = dir.Write("settings.json", "{}");
    const std::string attribution = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    auto good = LoadSettings(file, Env({{"RAVIK_AD_SDK_KEY", kSdkKey}, {"RAVIK_ATTRIBUTION_API_KEY", attribution}}));
    EXPECT_TRUE(good.errors.empty());
    EXPECT_EQ(good.settings.adSdkKey, kSdkKey);
    EXPECT_EQ(good.settings.attributionApiKey, attribution);

    // All 20 characters are of an allowed kind, so only the length is wrong.
    const std::string badKey = "s3cr3t-but-too-short";
    auto bad = LoadSettings(file, Env({{"RAVIK_AD_SDK_KEY", badKey}}));
    ASSERT_EQ(bad.errors.size(), 1u);
    // The message gives the variable's name and the rule but not the value, so a mistyped secret
    // does not spread through the error list.
    EXPECT_EQ(bad.errors[0], "environment variable RAVIK_AD_SDK_KEY must be 86 letters, digits or \"-\"; ignored");
    EXPECT_EQ(bad.errors[0].find(badKey), std::string::npos);
    EXPECT_EQ(bad.settings.adSdkKey, Settings{}.adSdkKey);
}

TEST(Settings, VideoSettingsAreReadAndBrokenOnesFallBack) {
    servicestest::TempDir dir;
    // Includes values at the edge: a delay of 0 is the lowest one allowed, and the failure count
    // may be negative.
    const auto good = dir.Write("good.json", R"({"ads": {"videos_enabled": false,
        "house_video": {"length_seconds": 3.5, "load_delay_seconds": 0, "forced_load_failures": -1}}})");
    auto load = LoadSettings(good, Env());
    EXPECT_TRUE(load.errors.empty());
    EXPECT_FALSE(load.settings.videosEnabled);
    EXPECT_FLOAT_EQ(load.settings.houseVideo.lengthSeconds, 3.5f);
    EXPECT_FLOAT_EQ(load.settings.houseVideo.loadDelaySeconds, 0);
    EXPECT_EQ(load.settings.houseVideo.forcedLoadFailures, -1);

    // Each member is wrong in its own way: a text for a flag, a length of 0 below the minimum of
    // 1, a negative delay, and a count that is not whole.
    const auto bad = dir.Write("bad.json", R"({"ads": {"videos_enabled": "yes",
        "house_video": {"length_seconds": 0, "load_delay_seconds": -2, "forced_load_failures": 1.5}}})");
    load = LoadSettings(bad, Env());
    const std::string f = bad.string() + ": member \"ads.";
    for (const std::string& expected : {f + "videos_enabled\" must be true or false; using the default",
                                        f + "house_video.length_seconds\" must be between 1 and 600 seconds",
                                        f + "house_video.load_delay_seconds\" must be between 0 and 600 seconds",
                                        f + "house_video.forced_load_failures\" must be a whole number"})
        EXPECT_TRUE(AnyErrorHas(load, expected)) << expected;
    // One error for each bad member: a bad value inside house_video does not hide the others.
    EXPECT_EQ(load.errors.size(), 4u);
    EXPECT_EQ(load.settings.houseVideo, Settings::HouseVideo{});
    // True is the default here, not a reading of the text "yes".
    EXPECT_TRUE(load.settings.videosEnabled);
}
