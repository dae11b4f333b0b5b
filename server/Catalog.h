#pragma once
// The catalog: what the operator of the service defines for each app (its name, its achievements,
// its game variables), read from a JSON file given with --catalog. Apps that the catalog does not
// name are registered on first use with the catalog's "default" entry, unless the operator closes
// the catalog (--catalog-apps-only): then only the apps it names are served.
//
//   {"default": {"name": "Ravik", "achievements": [...], "gamevars": {"motd": "..."}},
//    "apps": [{"appid": "<24 hex>", "name": "...", "achievements": [...], "gamevars": {...}}]}
//
// An achievement: {"achievement": name, "achievementkey": key, "description", "difficulty"
// ("easy" | "medium" | "hard" | other), "icon": file name, "points": Kovra points of its first
// unlock (default by difficulty: 10, 25, 50, otherwise 10), "fields": {...}}.

#include "Database.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin {

class CatalogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AchievementDefinition {
    std::string name;
    std::string key;
    std::string description;
    std::string difficulty;
    std::string icon;
    std::int64_t points = 0;
    std::string fieldsJson = "{}";
};

struct AppDefinition {
    std::string appId;  // empty for the default entry
    std::string name;
    std::vector<AchievementDefinition> achievements;
    std::map<std::string, std::string> gameVars;
};

class Catalog {
public:
    static constexpr const char* kDefaultAppName = "Ravik";

    // The built-in catalog: a default entry named kDefaultAppName with no achievements or variables.
    Catalog();
    // Reads a catalog file. Throws CatalogError naming the file and the offending member.
    static Catalog Load(const std::string& path);

    // Writes the named apps into the database and brings every app registered on first use up to
    // date with the default entry. Achievements that an entry no longer lists are retired (hidden,
    // their awards kept); game variables are replaced. The built-in catalog changes nothing, so a
    // start without --catalog keeps what an earlier catalog wrote.
    void Apply(Connection& connection) const;

    // Registers a well-formed app id not seen before with the default entry; false for a malformed
    // id, and for any app the catalog does not name when it is closed.
    bool EnsureApp(Connection& connection, const std::string& appId) const;
    void Close() { m_closed = true; }

    const AppDefinition& Default() const { return m_default; }

private:
    static void Write(Connection& connection, const std::string& appId, const AppDefinition& definition);

    AppDefinition m_default;
    std::vector<AppDefinition> m_apps;
    bool m_fromFile = false;
    bool m_closed = false;
};

// The display name of a registered app; nullopt when the app is unknown.
std::optional<std::string> AppName(Connection& connection, const std::string& appId);

}  // namespace standin
