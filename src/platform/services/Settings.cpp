/*
 * Builds the deployment settings in layers: the defaults of Settings, then the members of
 * settings.json, then the environment, which wins. Two tables drive the file layer: each entry
 * ties a dotted path to the code that checks and stores its value, and ReadObject walks the JSON
 * and looks each path up. A value that fails its check is never stored, so the layer below shows
 * through and a message joins the error list. Settings::Current keeps the loaded result for the
 * process, and Reload replaces it.
 */
#include "platform/services/Settings.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/engine/Log.h"
#include "platform/services/Json.h"
#include "platform/services/OpenUrl.h"

namespace services {

namespace {

// ---- checks of member values (empty: fine; otherwise what a valid value looks like) ----------

std::string CheckAddress(const std::string& v) {
    // CheckOpenableUrl answers with a reason, empty for a good address; the reason is put in
    // parentheses after the general rule, so the log tells both.
    std::string problem = CheckOpenableUrl(v);
    return problem.empty() ? std::string() : "must be an absolute http:// or https:// address (" + problem + ")";
}

// An address that the portal client extends: with paths ("api/user_data/login") or with a query
// ("?hash=..."). A query or fragment of its own would end up in the middle of what is built.
std::string ServiceBaseProblem(const std::string& v) {
    // The first failing test decides the message, so an address with both a query and a fragment
    // is reported for its query.
    if (std::string problem = CheckOpenableUrl(v); !problem.empty()) return problem;
    if (v.find('?') != std::string::npos) return "it has a query";
    if (v.find('#') != std::string::npos) return "it has a fragment";
    return {};
}

std::string CheckApiBase(const std::string& v) {
    std::string problem = ServiceBaseProblem(v);
    if (problem.empty() && v.back() != '/') problem = "it does not end with \"/\"";
    return problem.empty() ? std::string()
                           : "must be an absolute http:// or https:// address ending with \"/\", with no query or "
                             "fragment, since paths such as \"api/user_data/login\" follow it (" + problem + ")";
}

// Unlike the API base, this address needs no final slash, because a query follows it directly:
// "/v1" becomes "/v1?hash=...".
std::string CheckTallyonHost(const std::string& v) {
    std::string problem = ServiceBaseProblem(v);
    return problem.empty() ? std::string()
                           : "must be an absolute http:// or https:// address with no query or fragment, since "
                             "\"?hash=...\" follows it (" + problem + ")";
}

// The length must match exactly; both a shorter and a longer value fail before any character is
// looked at.
bool AllOf(const std::string& v, std::size_t length, bool (*ok)(char)) {
    return v.size() == length && std::all_of(v.begin(), v.end(), ok);
}

// These tests spell out ASCII ranges, so their answer depends neither on the locale nor on the
// sign of char, as isalnum's could.
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsKeyChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool IsUpperOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }
bool IsDomainChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '.'; }

// Either letter case passes here, while the ad unit id below takes lowercase only.
std::string CheckAppId(const std::string& v) {
    return AllOf(v, 24, IsHex) ? std::string() : "must be 24 hexadecimal characters";
}
std::string CheckAdUnitId(const std::string& v) {
    return AllOf(v, 16, IsLowerHex) ? std::string() : "must be 16 lowercase hexadecimal digits";
}
std::string CheckSdkKey(const std::string& v) {
    return AllOf(v, 86, IsKeyChar) ? std::string() : "must be 86 letters, digits or \"-\"";
}
std::string CheckAttributionKey(const std::string& v) {
    return AllOf(v, 32, IsUpperOrDigit) ? std::string() : "must be 32 uppercase letters or digits";
}
// Only the characters are checked, not the structure: a name without a dot must pass, because the
// portal's short name, "marlo" by default, uses this check too.
std::string CheckDomain(const std::string& v) {
    return (!v.empty() && std::all_of(v.begin(), v.end(), IsDomainChar)) ? std::string()
                                                                          : "must be a lowercase domain name";
}
// The underscore is added here and not in IsKeyChar, which the SDK key check shares and which must
// go on refusing it.
std::string CheckAchievementKey(const std::string& v) {
    const bool ok = !v.empty() && v.size() <= 64 && std::all_of(v.begin(), v.end(), [](char c) { return IsKeyChar(c) || c == '_'; });
    return ok ? std::string() : "must be 1 to 64 letters, digits, \"-\" or \"_\"";
}
// The table entry for the diagnostics key stores v[0], so this check also guarantees that there is
// a first character to take.
std::string CheckLetter(const std::string& v) {
    const bool ok = v.size() == 1 && ((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z'));
    return ok ? std::string() : "must be one letter";
}

// ---- the members of settings.json -----------------------------------------------------------

struct Member {
    // Must equal the path ReadObject builds from the nested keys, joined by dots, letter for
    // letter.
    const char* path;  // dotted path in the file
    // Returns an empty text for a good value, else the words that follow the member's name in the
    // message.
    std::string (*check)(const std::string&);
    // Called only after check has returned an empty text, so it stores without testing again.
    void (*assign)(Settings&, const std::string&);
};

// The lambda captures nothing, which lets it convert to the plain function pointer in Member. The
// field may be nested, as in publisherPages.amazon, because it is pasted after "s.".
#define RAVIK_TEXT_MEMBER(path, check, field) \
    Member { path, check, [](Settings& s, const std::string& v) { s.field = v; } }

// The text members that the file may set. An entry here is all the reader needs to accept a new
// one, and its groups follow from the dots in its path. The vector is built on the first call and
// not changed afterwards, so pointers into it stay valid.
const std::vector<Member>& Members() {
    static const std::vector<Member> members = {
        RAVIK_TEXT_MEMBER("portal.api_base", CheckApiBase, portalApiBase),
        RAVIK_TEXT_MEMBER("portal.tracker_endpoint", CheckAddress, trackerEndpoint),
        RAVIK_TEXT_MEMBER("portal.tallyon_host", CheckTallyonHost, tallyonHost),
        RAVIK_TEXT_MEMBER("portal.achievement_images", CheckAddress, achievementImageBase),
        RAVIK_TEXT_MEMBER("portal.app_id", CheckAppId, kovraAppId),
        Member{"portal.diagnostics_key", CheckLetter, [](Settings& s, const std::string& v) { s.diagnosticsKey = v[0]; }},
        RAVIK_TEXT_MEMBER("branding.portal_home", CheckAddress, portalHome),
        RAVIK_TEXT_MEMBER("branding.portal_short_name", CheckDomain, portalShortName),
        RAVIK_TEXT_MEMBER("branding.portal_profile_page", CheckAddress, portalProfilePage),
        RAVIK_TEXT_MEMBER("branding.platform_home", CheckAddress, platformHome),
        RAVIK_TEXT_MEMBER("branding.platform_domain", CheckDomain, platformDomain),
        RAVIK_TEXT_MEMBER("branding.advert_script_host", CheckAddress, advertScriptHost),
        RAVIK_TEXT_MEMBER("store.bundle_page_prefix", CheckAddress, storePagePrefix),
        RAVIK_TEXT_MEMBER("store.store_page", CheckAddress, storePage),
        RAVIK_TEXT_MEMBER("store.social_page", CheckAddress, socialPage),
        RAVIK_TEXT_MEMBER("store.rate_page", CheckAddress, ratePage),
        RAVIK_TEXT_MEMBER("store.studio_page", CheckAddress, studioStorePage),
        RAVIK_TEXT_MEMBER("store.app_store_page", CheckAddress, appStorePage),
        RAVIK_TEXT_MEMBER("store.publisher_pages.google_play", CheckAddress, publisherPages.googlePlay),
        RAVIK_TEXT_MEMBER("store.publisher_pages.amazon", CheckAddress, publisherPages.amazon),
        RAVIK_TEXT_MEMBER("store.publisher_pages.itunes", CheckAddress, publisherPages.iTunes),
        RAVIK_TEXT_MEMBER("store.publisher_pages.web", CheckAddress, publisherPages.web),
        RAVIK_TEXT_MEMBER("store.publisher_pages.windows_phone", CheckAddress, publisherPages.windowsPhone),
        RAVIK_TEXT_MEMBER("achievements.first_finish", CheckAchievementKey, achievementKeys.firstFinish),
        RAVIK_TEXT_MEMBER("achievements.clean_ride", CheckAchievementKey, achievementKeys.cleanRide),
        RAVIK_TEXT_MEMBER("achievements.against_the_clock", CheckAchievementKey, achievementKeys.againstTheClock),
        RAVIK_TEXT_MEMBER("achievements.halfway_there", CheckAchievementKey, achievementKeys.halfwayThere),
        RAVIK_TEXT_MEMBER("achievements.trials_master", CheckAchievementKey, achievementKeys.trialsMaster),
        RAVIK_TEXT_MEMBER("achievements.crash_test_dummy", CheckAchievementKey, achievementKeys.crashTestDummy),
        RAVIK_TEXT_MEMBER("achievements.new_wheels", CheckAchievementKey, achievementKeys.newWheels),
        RAVIK_TEXT_MEMBER("achievements.lucky_spin", CheckAchievementKey, achievementKeys.luckySpin),
        RAVIK_TEXT_MEMBER("ads.rewarded_ad_unit_id", CheckAdUnitId, rewardedAdUnitId),
        RAVIK_TEXT_MEMBER("ads.sdk_key", CheckSdkKey, adSdkKey),
        RAVIK_TEXT_MEMBER("ads.attribution_api_key", CheckAttributionKey, attributionApiKey),
    };
    return members;
}

#undef RAVIK_TEXT_MEMBER

// Members that hold a number or a truth value: the reader checks the JSON type and range itself and
// returns what is wrong (empty: assigned).
struct ValueMember {
    const char* path;
    // Stores the value itself, and must leave the settings untouched whenever it returns a
    // message.
    std::string (*read)(Settings&, const Json&);
};

// Reads a duration with both limits included. The limits are cut to whole numbers in the message,
// so pass whole ones: 1 and 600 give "must be between 1 and 600 seconds".
std::string ReadSeconds(const Json& v, float low, float high, float& out) {
    if (!v.is_number()) return "must be a number of seconds";
    const double d = v.get<double>();
    // Written as a negated "inside" test, so a NaN, for which every comparison is false, would be
    // refused as well.
    if (!(d >= low && d <= high))
        return "must be between " + std::to_string(static_cast<int>(low)) + " and " +
               std::to_string(static_cast<int>(high)) + " seconds";
    out = static_cast<float>(d);
    return {};
}

// The members that are not texts. A path belongs in one table only: ReadObject asks Members first,
// so a duplicate here would not be reached.
const std::vector<ValueMember>& ValueMembers() {
    static const std::vector<ValueMember> members = {
        {"ads.videos_enabled",
         [](Settings& s, const Json& v) -> std::string {
             // The lambda names its return type because a string literal and {} give the compiler
             // no common type to deduce.
             if (!v.is_boolean()) return "must be true or false";
             s.videosEnabled = v.get<bool>();
             return {};
         }},
        {"ads.house_video.length_seconds",
         [](Settings& s, const Json& v) { return ReadSeconds(v, 1, 600, s.houseVideo.lengthSeconds); }},
        {"ads.house_video.load_delay_seconds",
         [](Settings& s, const Json& v) { return ReadSeconds(v, 0, 600, s.houseVideo.loadDelaySeconds); }},
        {"ads.house_video.forced_load_failures",
         [](Settings& s, const Json& v) -> std::string {
             // The integer test comes first, as get would throw on a text. The upper limit keeps
             // the value well within int for the cast below.
             if (!v.is_number_integer() || v.get<long long>() < -1 || v.get<long long>() > 1000000)
                 return "must be a whole number from -1 (every load fails) up";
             s.houseVideo.forcedLoadFailures = static_cast<int>(v.get<long long>());
             return {};
         }},
    };
    return members;
}

// Null means only that the path is no text member; it may still be a value member or a group,
// which ReadObject tries next.
const Member* FindMember(const std::string& path) {
    for (const Member& m : Members()) {
        if (path == m.path) return &m;
    }
    return nullptr;
}

const ValueMember* FindValueMember(const std::string& path) {
    for (const ValueMember& m : ValueMembers()) {
        if (path == m.path) return &m;
    }
    return nullptr;
}

// Tells whether a path is an object on the way to some member. The added dot makes whole names
// count: "store.publisher_pages" is a group, but "ads.sdk" is not, although "ads.sdk_key" begins
// with it.
bool IsGroup(const std::string& path) {
    const std::string prefix = path + ".";
    auto under = [&](const char* member) { return std::string_view(member).starts_with(prefix); };
    return std::any_of(Members().begin(), Members().end(), [&](const Member& m) { return under(m.path); }) ||
           std::any_of(ValueMembers().begin(), ValueMembers().end(), [&](const ValueMember& m) { return under(m.path); });
}

// Walks one JSON object and calls itself for each group. For {"ads": {"house_video":
// {"length_seconds": 700}}} the paths are "ads", "ads.house_video" and
// "ads.house_video.length_seconds"; ReadSeconds refuses 700, one error is added and the default of
// 15 stays. Only groups known to the tables are entered, so foreign nesting in the file cannot
// deepen the recursion.
void ReadObject(const Json& object, const std::string& prefix, const std::string& file, SettingsLoad& load) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        // At the top level the prefix is empty and no dot is added, or no path would match the
        // tables.
        const std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
        const std::string where = file + ": member \"" + path + "\"";
        if (const Member* member = FindMember(path)) {
            // get_ref below throws on a value of another type, so anything but a text has to be
            // turned away first.
            if (!it.value().is_string()) {
                load.errors.push_back(where + " must be a text; using the default");
                continue;
            }
            const std::string& value = it.value().get_ref<const std::string&>();
            if (std::string problem = member->check(value); !problem.empty()) {
                load.errors.push_back(where + " " + problem + "; using the default");
                continue;
            }
            member->assign(load.settings, value);
        } else if (const ValueMember* valueMember = FindValueMember(path)) {
            if (std::string problem = valueMember->read(load.settings, it.value()); !problem.empty())
                load.errors.push_back(where + " " + problem + "; using the default");
        } else if (IsGroup(path)) {
            if (!it.value().is_object()) {
                load.errors.push_back(where + " must be an object; using the defaults of its members");
                // A wrong member skips only itself; the loop goes on, so one load reports every
                // problem in the file.
                continue;
            }
            ReadObject(it.value(), path, file, load);
        } else {
            // An unknown name is reported instead of passed over, so that a misspelt member does
            // not silently leave its default in place.
            load.errors.push_back(file + ": unknown member \"" + path + "\"; ignored");
        }
    }
}

// Each early return leaves the settings as they came in and adds exactly one error; only a
// document that is a JSON object reaches ReadObject.
void ReadFile(const std::filesystem::path& file, SettingsLoad& load) {
    const std::string name = file.string();
    std::error_code ec;
    // The error_code overload reports a failure as false instead of throwing. A folder of that
    // name also counts as not found.
    if (!std::filesystem::is_regular_file(file, ec)) {
        load.errors.push_back(name + ": settings file not found; using the built-in defaults");
        return;
    }
    std::string unused;
    std::optional<std::string> text = engine::ReadTextFile(file, unused);
    if (!text) {
        load.errors.push_back(name + ": settings file could not be read; using the built-in defaults");
        return;
    }
    JsonParseResult parsed = ParseJson(*text);
    if (!parsed) {
        load.errors.push_back(name + ": " + parsed.error + "; using the built-in defaults");
        return;
    }
    if (!parsed.value->is_object()) {
        load.errors.push_back(name + ": must hold a JSON object; using the built-in defaults");
        return;
    }
    ReadObject(*parsed.value, "", name, load);
}

// Applies the variables on top of what the file gave, so it has to run after ReadFile. An unset,
// empty or refused variable leaves the file's value or the default.
void ReadEnvironment(const EnvironmentLookup& env, SettingsLoad& load) {
    if (auto base = env("RAVIK_PORTAL_URL"); base && !base->empty()) {
        std::string b = *base;
        while (!b.empty() && b.back() == '/') b.pop_back();
        std::string problem = CheckOpenableUrl(b);
        if (problem.empty() && b.find_first_of("?#") != std::string::npos) problem = "has a query or fragment";
        if (!problem.empty()) {
            load.errors.push_back("RAVIK_PORTAL_URL \"" + *base +
                                  "\" is not a usable http:// or https:// base address (" + problem + "); ignored");
        } else {
            // The four addresses change together or not at all, so the client does not end up
            // split between two services. The slash added here meets the rule CheckApiBase sets
            // for the file's value.
            load.settings.portalApiBase = b + "/";
            load.settings.trackerEndpoint = b + "/log";
            load.settings.tallyonHost = b + "/v1";
            load.settings.achievementImageBase = b + "/achievements/";
        }
    }
    // Pairs a variable with the check its file member uses and a pointer to the field, so both
    // sources obey the same form.
    struct Secret {
        const char* variable;
        std::string (*check)(const std::string&);
        std::string Settings::*field;
    };
    for (const Secret& s : {Secret{"RAVIK_AD_SDK_KEY", CheckSdkKey, &Settings::adSdkKey},
                            Secret{"RAVIK_ATTRIBUTION_API_KEY", CheckAttributionKey, &Settings::attributionApiKey}}) {
        auto value = env(s.variable);
        // An empty variable counts as unset, so exporting it blank does not wipe the key from the
        // file.
        if (!value || value->empty()) continue;
        // The value is a secret: the message describes it but never repeats it.
        if (std::string problem = s.check(*value); !problem.empty()) {
            load.errors.push_back(std::string("environment variable ") + s.variable + " " + problem + "; ignored");
            continue;
        }
        load.settings.*s.field = *value;
    }
}

// The one slot that Current and Reload share, empty until the first load. As a static inside a
// function it is created on first use, so it is ready even for a caller that runs during static
// initialisation.
std::optional<Settings>& CurrentSlot() {
    static std::optional<Settings> current;
    return current;
}

}  // namespace

std::optional<std::string> SystemEnvironment(const std::string& name) {
    // The text is copied at once, because a later change to the environment may invalidate the
    // pointer getenv returns. A variable set to nothing yields an empty string, not nullopt.
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

SettingsLoad LoadSettings(const std::filesystem::path& file, const EnvironmentLookup& environment) {
    SettingsLoad load;
    // The order sets the precedence: the later step overwrites the earlier one. Both add to the
    // same error list, so the file's problems come before the environment's.
    ReadFile(file, load);
    ReadEnvironment(environment, load);
    return load;
}

const Settings& Settings::Current() {
    // Only the first call loads and logs; later calls return the stored settings without looking
    // at the file again.
    if (!CurrentSlot()) Reload();
    return *CurrentSlot();
}

const Settings& Settings::Reload() {
    // The environment argument is left to its default, so the process's real variables apply.
    SettingsLoad load = LoadSettings(engine::DataDir() / "settings.json");
    for (const std::string& e : load.errors) engine::Log::Error("Settings: " + e);
    // Assigning into a filled slot reuses the same Settings object, so references handed out
    // earlier remain valid and show the new values. Pointers into its strings, such as c_str(),
    // must not be kept across a Reload, and no other thread may be reading the settings meanwhile.
    CurrentSlot() = std::move(load.settings);
    return *CurrentSlot();
}

}  // namespace services
