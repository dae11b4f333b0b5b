#include "Catalog.h"

#include "Common.h"
#include "Json.h"

#include <fstream>
#include <set>
#include <sstream>

namespace standin {
namespace {

std::int64_t DefaultPoints(const std::string& difficulty) {
    if (difficulty == "medium") return 25;
    if (difficulty == "hard") return 50;
    return 10;
}

bool IsIconName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == '.') return false;
    for (char c : name) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

struct Reader {
    const std::string& file;

    [[noreturn]] void Fail(const std::string& where, const std::string& problem) const {
        throw CatalogError("catalog '" + file + "': " + where + " " + problem);
    }

    std::string Text(const Json& object, const char* key, const std::string& where, bool required) const {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) {
            if (required) Fail(where + "." + key, "is missing");
            return {};
        }
        if (!it->is_string()) Fail(where + "." + key, "must be a text");
        return it->get<std::string>();
    }

    AppDefinition App(const Json& entry, const std::string& where) const {
        if (!entry.is_object()) Fail(where, "must be an object");
        AppDefinition app;
        app.name = Text(entry, "name", where, true);
        if (app.name.size() > kMaxNameBytes) Fail(where + ".name", "is longer than 64 bytes");
        if (auto list = entry.find("achievements"); list != entry.end()) {
            if (!list->is_array()) Fail(where + ".achievements", "must be a list");
            std::set<std::string> names;
            for (std::size_t i = 0; i < list->size(); ++i) {
                std::string at = where + ".achievements[" + std::to_string(i) + "]";
                const Json& a = (*list)[i];
                if (!a.is_object()) Fail(at, "must be an object");
                AchievementDefinition def;
                def.name = Text(a, "achievement", at, true);
                def.key = Text(a, "achievementkey", at, true);
                def.description = Text(a, "description", at, false);
                def.difficulty = Text(a, "difficulty", at, false);
                def.icon = Text(a, "icon", at, false);
                if (!def.icon.empty() && !IsIconName(def.icon)) {
                    Fail(at + ".icon", "must be a file name of letters, digits, '.', '_' and '-'");
                }
                if (!names.insert(def.name).second) Fail(at + ".achievement", "repeats '" + def.name + "'");
                def.points = DefaultPoints(def.difficulty);
                if (auto p = a.find("points"); p != a.end()) {
                    if (!p->is_number_integer() || p->get<std::int64_t>() < 0) {
                        Fail(at + ".points", "must be a whole number of at least 0");
                    }
                    def.points = p->get<std::int64_t>();
                }
                if (auto f = a.find("fields"); f != a.end()) {
                    if (!f->is_object()) Fail(at + ".fields", "must be an object");
                    def.fieldsJson = Dump(*f);
                }
                app.achievements.push_back(std::move(def));
            }
        }
        if (auto vars = entry.find("gamevars"); vars != entry.end()) {
            if (!vars->is_object()) Fail(where + ".gamevars", "must be an object of name: text");
            for (const auto& [name, value] : vars->items()) {
                if (!value.is_string()) Fail(where + ".gamevars." + name, "must be a text");
                if (name.empty() || name == "success" || name == "errorcode" || name == "errormessage") {
                    Fail(where + ".gamevars." + name, "is a reserved name");
                }
                app.gameVars[name] = value.get<std::string>();
            }
        }
        return app;
    }
};

}  // namespace

Catalog::Catalog() { m_default.name = kDefaultAppName; }

Catalog Catalog::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CatalogError("catalog '" + path + "': cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    auto root = ParseBody(text.str());
    if (!root || !root->is_object()) throw CatalogError("catalog '" + path + "': is not a JSON object");
    Reader reader{path};
    Catalog catalog;
    catalog.m_fromFile = true;
    if (auto d = root->find("default"); d != root->end()) catalog.m_default = reader.App(*d, "default");
    if (auto apps = root->find("apps"); apps != root->end()) {
        if (!apps->is_array()) reader.Fail("apps", "must be a list");
        std::set<std::string> ids;
        for (std::size_t i = 0; i < apps->size(); ++i) {
            std::string at = "apps[" + std::to_string(i) + "]";
            AppDefinition app = reader.App((*apps)[i], at);
            app.appId = reader.Text((*apps)[i], "appid", at, true);
            if (!IsAppId(app.appId)) reader.Fail(at + ".appid", "must be 24 hexadecimal characters");
            if (!ids.insert(app.appId).second) reader.Fail(at + ".appid", "repeats " + app.appId);
            catalog.m_apps.push_back(std::move(app));
        }
    }
    return catalog;
}

void Catalog::Write(Connection& c, const std::string& appId, const AppDefinition& definition) {
    {
        auto q = c.Prepare("UPDATE apps SET name = ?2 WHERE app_id = ?1");
        q->Bind(1, appId).Bind(2, definition.name).Run();
    }
    {
        auto q = c.Prepare("UPDATE achievements SET retired = 1 WHERE app_id = ?1");
        q->Bind(1, appId).Run();
    }
    int position = 0;
    for (const auto& a : definition.achievements) {
        auto q = c.Prepare(
            "INSERT INTO achievements (app_id, name, achievement_key, description, difficulty, icon, points, fields,"
            " position, retired) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0)"
            " ON CONFLICT (app_id, name) DO UPDATE SET achievement_key = ?3, description = ?4, difficulty = ?5,"
            " icon = ?6, points = ?7, fields = ?8, position = ?9, retired = 0");
        q->Bind(1, appId).Bind(2, a.name).Bind(3, a.key).Bind(4, a.description).Bind(5, a.difficulty);
        q->Bind(6, a.icon).Bind(7, a.points).Bind(8, a.fieldsJson).Bind(9, position++).Run();
    }
    {
        auto q = c.Prepare("DELETE FROM game_vars WHERE app_id = ?1");
        q->Bind(1, appId).Run();
    }
    for (const auto& [name, value] : definition.gameVars) {
        auto q = c.Prepare("INSERT INTO game_vars (app_id, name, value) VALUES (?1, ?2, ?3)");
        q->Bind(1, appId).Bind(2, name).Bind(3, value).Run();
    }
}

void Catalog::Apply(Connection& c) const {
    // Without a catalog file the database keeps what earlier catalogs wrote.
    if (!m_fromFile) return;
    Transaction tx(c);
    for (const auto& app : m_apps) {
        auto q = c.Prepare(
            "INSERT INTO apps (app_id, name, from_catalog, created_at) VALUES (?1, ?2, 1, ?3)"
            " ON CONFLICT (app_id) DO UPDATE SET from_catalog = 1");
        q->Bind(1, app.appId).Bind(2, app.name).Bind(3, NowSeconds()).Run();
    }
    for (const auto& app : m_apps) Write(c, app.appId, app);
    // Apps registered on first use follow the default entry; apps that an earlier catalog named
    // keep what it gave them.
    std::vector<std::string> firstUse;
    {
        auto q = c.Prepare("SELECT app_id FROM apps WHERE from_catalog = 0");
        while (q->Step()) firstUse.push_back(q->Text(0));
    }
    for (const auto& id : firstUse) Write(c, id, m_default);
    tx.Commit();
}

bool Catalog::EnsureApp(Connection& c, const std::string& appId) const {
    if (!IsAppId(appId)) return false;
    {
        auto q = c.Prepare("SELECT from_catalog FROM apps WHERE app_id = ?1");
        q->Bind(1, appId);
        if (q->Step()) return !m_closed || q->Int(0) != 0;
    }
    if (m_closed) return false;
    Transaction tx(c);
    bool inserted = false;
    {
        auto q = c.Prepare(
            "INSERT INTO apps (app_id, name, from_catalog, created_at) VALUES (?1, ?2, 0, ?3)"
            " ON CONFLICT (app_id) DO NOTHING RETURNING app_id");
        q->Bind(1, appId).Bind(2, m_default.name).Bind(3, NowSeconds());
        inserted = q->Step();
    }
    if (inserted) Write(c, appId, m_default);
    tx.Commit();
    return true;
}

std::optional<std::string> AppName(Connection& c, const std::string& appId) {
    auto q = c.Prepare("SELECT name FROM apps WHERE app_id = ?1");
    q->Bind(1, appId);
    if (!q->Step()) return std::nullopt;
    return q->Text(0);
}

}  // namespace standin
