/*
 * Turns the JSON text of a level or template into a Template that can build its tree of game
 * objects repeatedly. ParseObjectTree parses the text, runs Check and then any extra rules, so
 * building can read the basic members without testing their types again. Each build creates
 * parents before children, while Fields hands JSON members to the registered handlers and
 * component factories. References between objects are queued during this walk and resolved after
 * the last object exists, since they may point forward. Faults found at load come back through
 * error; those found while building go to the log.
 */
#include "platform/engine/ObjectData.h"

#include <fstream>
#include <sstream>

#include "platform/engine/Log.h"
#include "platform/engine/Files.h"
#include "platform/engine/JsonRead.h"
#include "platform/engine/JsonScan.h"

namespace engine {

// Book-keeping of one Instantiate of a JSON tree: the file for messages and the references to
// resolve once every object exists.
class ObjectTreeBuild {
public:
    ObjectTreeBuild(Engine& e, const std::string& file, const ComponentRegistry& registry)
        : m_engine(e), m_file(file), m_registry(registry) {}

    GameObject& BuildObject(const Json& j, const std::string& path, Transform* parent);
    void ResolveReferences(GameObject& root);
    void Problem(const std::string& path, const std::string& what) { Log::Error(m_file + ": " + path + ": " + what); }
    // Queues a reference instead of looking it up, because its target may come later in the file.
    // The path and member serve just for messages; set runs from ResolveReferences.
    void Defer(std::string path, std::string member, std::vector<std::string> targets,
               std::function<void(std::vector<GameObject*>)> set) {
        m_refs.push_back({std::move(path), std::move(member), std::move(targets), std::move(set)});
    }

private:
    struct PendingRef {
        std::string path;
        std::string member;
        std::vector<std::string> targets;
        std::function<void(std::vector<GameObject*>)> set;
    };
    // The engine, file name and registry are borrowed and must outlive this object, which lasts
    // for a single build.
    Engine& m_engine;
    const std::string& m_file;
    const ComponentRegistry& m_registry;
    std::vector<PendingRef> m_refs;
};

namespace {

// The root has an empty path, so its members read "tag" rather than ".tag", while a child's read
// "children[0].tag".
std::string Join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

// Needs exactly n numbers. On failure out may already hold the leading ones, so callers read into
// a local array and copy it after success.
bool ReadVec(const Json& j, int n, float* out) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) return false;
    for (int i = 0; i < n; ++i) {
        if (!j[i].is_number()) return false;
        out[i] = j[i].get<float>();
    }
    return true;
}

// The deepest nesting of arrays and objects in a level or template text. Every later walk of the
// tree (the checks here, the builders, the level rules) recurses, so a deeper text is refused
// before it is parsed; real files stay far below this.
constexpr int kMaxNesting = 128;

// Structural checks made once at load time, so a broken file fails before anything is built.
std::string Check(const Json& j, const std::string& path, const ComponentRegistry& registry,
                  const std::map<std::string, ComponentRegistry::Checker>& checks,
                  const std::map<std::string, ComponentRegistry::Factory>& types) {
    // Returns the first fault as "path: what", or an empty text if there is none. At the root the
    // path is empty, so this message starts with ": ", which ParseObjectTree strips.
    if (!j.is_object()) return path + ": expected an object";
    // An explicit null fails here, although Fields treats null as absent. BuildObject converts
    // these members with no test of its own and depends on this.
    if (j.contains("name") && !j["name"].is_string()) return Join(path, "name") + ": expected a text";
    if (j.contains("tag") && !j["tag"].is_string()) return Join(path, "tag") + ": expected a text";
    if (j.contains("active") && !j["active"].is_boolean()) return Join(path, "active") + ": expected true or false";
    // Only the type is checked; a name that matches no layer is reported during building.
    if (j.contains("layer") && !j["layer"].is_string() && !j["layer"].is_number_integer())
        return Join(path, "layer") + ": expected a layer name or number";
    for (const char* key : {"position", "rotation", "scale"}) {
        float v[3];
        if (j.contains(key) && !ReadVec(j[key], 3, v)) return Join(path, key) + ": expected [x, y, z]";
    }
    // Members without a registered checker are not examined or reported here.
    for (auto& [member, checker] : checks) {
        if (!j.contains(member)) continue;
        std::string err = checker(j[member]);
        if (!err.empty()) return Join(path, member) + ": " + err;
    }
    if (j.contains("components")) {
        const Json& comps = j["components"];
        if (!comps.is_array()) return Join(path, "components") + ": expected a list";
        for (std::size_t i = 0; i < comps.size(); ++i) {
            std::string cp = Join(path, "components[" + std::to_string(i) + "]");
            // The order of the tests matters: "type" may be read only once the entry is known to
            // be an object that contains it.
            if (!comps[i].is_object() || !comps[i].contains("type") || !comps[i]["type"].is_string())
                return cp + ": expected an object with a \"type\"";
            std::string type = comps[i]["type"].get<std::string>();
            // Catching this at load means a misspelt type stops the whole file instead of leaving
            // an object short of a component.
            if (!types.count(type))
                return cp + ".type: unknown component type '" + type + "' (object \"" + j.value("name", std::string()) + "\")";
        }
    }
    if (j.contains("children")) {
        const Json& kids = j["children"];
        if (!kids.is_array()) return Join(path, "children") + ": expected a list";
        for (std::size_t i = 0; i < kids.size(); ++i) {
            // The recursion is bounded because ParseObjectTree limits the text's nesting before
            // Check sees it.
            std::string err = Check(kids[i], Join(path, "children[" + std::to_string(i) + "]"), registry, checks, types);
            if (!err.empty()) return err;
        }
    }
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fields

const Json* Fields::Member(const std::string& key) const {
    // Treats a missing member and an explicit null alike, so either one leaves the caller's
    // default in place.
    if (!m_json.is_object()) return nullptr;
    auto it = m_json.find(key);
    if (it == m_json.end() || it->is_null()) return nullptr;
    return &*it;
}

void Fields::Problem(const std::string& key, const std::string& what) const {
    // Without a build there is no file name to put in front, so the message starts at the member
    // path.
    if (m_build)
        m_build->Problem(Join(m_path, key), what);
    else
        Log::Error(Join(m_path, key) + ": " + what);
}

// The Get overloads share one contract: out changes only when the member is present and has the
// right type. Callers preset it to their default; a wrong type is logged and the default stays.
void Fields::Get(const std::string& key, float& out) const {
    if (const Json* j = Member(key)) {
        if (j->is_number())
            out = j->get<float>();
        else
            Problem(key, "expected a number");
    }
}

void Fields::Get(const std::string& key, double& out) const {
    if (const Json* j = Member(key)) {
        if (j->is_number())
            out = j->get<double>();
        else
            Problem(key, "expected a number");
    }
}

void Fields::Get(const std::string& key, int& out) const {
    if (const Json* j = Member(key)) {
        // A value such as 2.5 is refused rather than cut to 2.
        if (j->is_number_integer())
            out = j->get<int>();
        else
            Problem(key, "expected a whole number");
    }
}

void Fields::Get(const std::string& key, bool& out) const {
    if (const Json* j = Member(key)) {
        if (j->is_boolean())
            out = j->get<bool>();
        else
            Problem(key, "expected true or false");
    }
}

void Fields::Get(const std::string& key, std::string& out) const {
    if (const Json* j = Member(key)) {
        if (j->is_string())
            out = j->get<std::string>();
        else
            Problem(key, "expected a text");
    }
}

void Fields::Get(const std::string& key, Vec3& out) const {
    if (const Json* j = Member(key)) {
        float v[3];
        if (ReadVec(*j, 3, v))
            out = {v[0], v[1], v[2]};
        else
            Problem(key, "expected [x, y, z]");
    }
}

void Fields::Get(const std::string& key, Vec2& out) const {
    if (const Json* j = Member(key)) {
        float v[2];
        if (ReadVec(*j, 2, v))
            out = {v[0], v[1]};
        else
            Problem(key, "expected [x, y]");
    }
}

void Fields::Get(const std::string& key, Color& out) const {
    if (const Json* j = Member(key)) {
        // Alpha starts at 1 for the three-number form. With [1, 0, 0] the first ReadVec fails on
        // the length before writing anything, the second fills three entries, and the result is
        // (1, 0, 0, 1).
        float v[4] = {0, 0, 0, 1};
        if (ReadVec(*j, 4, v) || ReadVec(*j, 3, v))
            out = {v[0], v[1], v[2], v[3]};
        else
            Problem(key, "expected [r, g, b] or [r, g, b, a]");
    }
}

void Fields::Get(const std::string& key, std::vector<std::string>& out) const {
    if (const Json* j = Member(key)) {
        if (!j->is_array()) return Problem(key, "expected a list of texts");
        // The list is gathered aside and moved into out after the last entry passes, so one bad
        // entry leaves the caller's default whole. An empty list is valid and replaces the default
        // with nothing.
        std::vector<std::string> v;
        for (auto& e : *j) {
            if (!e.is_string()) return Problem(key, "expected a list of texts");
            v.push_back(e.get<std::string>());
        }
        out = std::move(v);
    }
}

void Fields::Get(const std::string& key, std::vector<int>& out) const {
    if (const Json* j = Member(key)) {
        if (!j->is_array()) return Problem(key, "expected a list of whole numbers");
        std::vector<int> v;
        for (auto& e : *j) {
            if (!e.is_number_integer()) return Problem(key, "expected a list of whole numbers");
            v.push_back(e.get<int>());
        }
        out = std::move(v);
    }
}

void Fields::Get(const std::string& key, std::vector<float>& out) const {
    if (const Json* j = Member(key)) {
        if (!j->is_array()) return Problem(key, "expected a list of numbers");
        std::vector<float> v;
        for (auto& e : *j) {
            if (!e.is_number()) return Problem(key, "expected a list of numbers");
            v.push_back(e.get<float>());
        }
        out = std::move(v);
    }
}

void Fields::Get(const std::string& key, std::vector<Vec3>& out) const {
    if (const Json* j = Member(key)) {
        if (!j->is_array()) return Problem(key, "expected a list of [x, y, z]");
        std::vector<Vec3> v;
        for (auto& e : *j) {
            // Each inner list must hold exactly three numbers; a single short one rejects the
            // outer list too.
            float p[3];
            if (!ReadVec(e, 3, p)) return Problem(key, "expected a list of [x, y, z]");
            v.push_back({p[0], p[1], p[2]});
        }
        out = std::move(v);
    }
}

void Fields::GetRotation(const std::string& key, Quat& out) const {
    if (const Json* j = Member(key)) {
        float v[3];
        // The file holds degrees, which Euler applies z first, then x, then y; out receives the
        // finished quaternion.
        if (ReadVec(*j, 3, v))
            out = Quat::Euler(v[0], v[1], v[2]);
        else
            Problem(key, "expected Euler angles [x, y, z]");
    }
}

// Does not call set now. It runs after the whole tree is built, with null if the path leads
// nowhere, and it does not run at all if the member is absent or malformed. Anything set captures
// must still be alive then.
void Fields::GetObject(const std::string& key, std::function<void(GameObject*)> set) const {
    const Json* j = Member(key);
    if (!j) return;
    if (!j->is_object() || !j->contains("ref") || !(*j)["ref"].is_string())
        return Problem(key, "expected a reference {\"ref\": \"path\"}");
    // Paths are looked up from the root of the tree being built, so Fields made without a build
    // has nothing to search.
    if (!m_build) return Problem(key, "references are only resolved inside an object tree");
    // One target yields one result, which the wrapper unpacks from the list for the single-object
    // setter.
    m_build->Defer(m_path, key, {(*j)["ref"].get<std::string>()},
                   [set](std::vector<GameObject*> v) { set(v.empty() ? nullptr : v[0]); });
}

// Works like GetObject for a list. The setter receives one entry per reference in file order, with
// null where nothing was found, so positions still match the file. One malformed entry drops the
// whole list.
void Fields::GetObjects(const std::string& key, std::function<void(std::vector<GameObject*>)> set) const {
    const Json* j = Member(key);
    if (!j) return;
    if (!j->is_array()) return Problem(key, "expected a list of references");
    std::vector<std::string> targets;
    for (auto& e : *j) {
        if (!e.is_object() || !e.contains("ref") || !e["ref"].is_string())
            return Problem(key, "expected a list of references {\"ref\": \"path\"}");
        targets.push_back(e["ref"].get<std::string>());
    }
    if (!m_build) return Problem(key, "references are only resolved inside an object tree");
    m_build->Defer(m_path, key, std::move(targets), std::move(set));
}

// ---------------------------------------------------------------------------------------------
// Registry

Component* ComponentRegistry::Add(GameObject& obj, const std::string& type, const Fields& fields) const {
    // Returns null only for an unregistered type, after logging it. Trees that passed Check do not
    // get that far unless the registry has changed since.
    auto it = m_types.find(type);
    if (it == m_types.end()) {
        fields.Problem("type", "unknown component type '" + type + "'");
        return nullptr;
    }
    return &it->second(obj, fields);
}

void ComponentRegistry::RegisterMember(const std::string& member, Handler handler) {
    // Appends, so handlers run in the order they were registered, and two handlers for the same
    // member both run.
    m_members.emplace_back(member, std::move(handler));
}

void ComponentRegistry::RegisterMemberCheck(const std::string& member, Checker checker) {
    // Keyed by member, so a later check replaces an earlier one, unlike handlers.
    m_checks[member] = std::move(checker);
}

// ---------------------------------------------------------------------------------------------
// Building

GameObject& ObjectTreeBuild::BuildObject(const Json& j, const std::string& path, Transform* parent) {
    // The conversions in this function have no type tests because Check has already refused wrong
    // types. JSON that skipped Check must not be passed in.
    std::string name = j.contains("name") ? j["name"].get<std::string>() : std::string("Object");
    // The object is created under its parent at once, so the position, rotation and scale set
    // below are local to that parent.
    GameObject& obj = m_engine.CreateGameObject(name, parent);
    if (j.contains("tag")) obj.SetTag(j["tag"].get<std::string>());
    if (j.contains("layer")) {
        const Json& l = j["layer"];
        if (l.is_number_integer()) {
            obj.SetLayer(l.get<int>());
        } else if (m_registry.m_layers) {
            int layer = m_registry.m_layers(l.get<std::string>());
            // A negative number from the lookup means an unknown name. The fault is logged and the
            // object keeps the layer it was created with, so building goes on.
            if (layer < 0)
                Problem(Join(path, "layer"), "unknown layer '" + l.get<std::string>() + "'");
            else
                obj.SetLayer(layer);
        }
    }
    Fields self(j, path, this);
    // One variable serves position, rotation and scale in turn. That works because Check
    // guarantees three numbers for each one present; a Get that failed would leave the previous
    // member's values in v.
    Vec3 v;
    if (j.contains("position")) {
        self.Get("position", v);
        obj.transform().SetLocalPosition(v);
    }
    if (j.contains("rotation")) {
        self.Get("rotation", v);
        obj.transform().SetLocalRotation(Quat::Euler(v));
    }
    if (j.contains("scale")) {
        self.Get("scale", v);
        obj.transform().SetLocalScale(v);
    }
    // Handlers run once the transform is set but before the listed components are added. They
    // receive the whole object's JSON, not just their own member, so they can read neighbouring
    // members too.
    for (auto& [member, handler] : m_registry.m_members)
        if (j.contains(member)) handler(obj, Fields(j, path, this));
    if (j.contains("components")) {
        const Json& comps = j["components"];
        for (std::size_t i = 0; i < comps.size(); ++i) {
            // The index goes into the path so that a fault in the second component reads
            // "components[1].key".
            Fields f(comps[i], Join(path, "components[" + std::to_string(i) + "]"), this);
            m_registry.Add(obj, comps[i]["type"].get<std::string>(), f);
        }
    }
    // Children come after this object's components, so a factory cannot yet find the children
    // listed in the file. It has to ask for them through GetObject or GetObjects.
    if (j.contains("children")) {
        const Json& kids = j["children"];
        for (std::size_t i = 0; i < kids.size(); ++i)
            BuildObject(kids[i], Join(path, "children[" + std::to_string(i) + "]"), &obj.transform());
    }
    // Switched off last, so components and children are attached while the object itself has not
    // been deactivated. Children therefore reach this step before their parent does.
    if (j.contains("active") && !j["active"].get<bool>()) obj.SetActive(false);
    return obj;
}

void ObjectTreeBuild::ResolveReferences(GameObject& root) {
    // Setters must not queue further references, since adding to m_refs would invalidate this
    // loop.
    for (auto& r : m_refs) {
        std::vector<GameObject*> found;
        for (const std::string& target : r.targets) {
            GameObject* o = nullptr;
            // An empty path names the root itself; other paths are searched from the root, not
            // from the object that holds the reference.
            if (target.empty()) {
                o = &root;
            } else if (Transform* t = root.transform().Find(target)) {
                o = &t->gameObject();
            }
            // A missing target is logged but null is still stored, so the setter runs and the list
            // keeps its length.
            if (!o) Problem(Join(r.path, r.member), "no object at '" + target + "' in this tree");
            found.push_back(o);
        }
        r.set(std::move(found));
    }
    m_refs.clear();
}

std::optional<Template> ParseObjectTree(const std::string& name, const std::string& file, const std::string& text,
                                        const ComponentRegistry& registry, std::string& error, TreeRules rules) {
    // Shared ownership lets the builder below keep the parsed tree after this function returns,
    // and lets its copies use the same one.
    auto json = std::make_shared<Json>();
    // Our own files go through the quick reader; whatever it hands back, the full parser reads and
    // names the fault of.
    if (std::optional<Json> plain = ReadPlainJson(text, kMaxNesting)) {
        *json = std::move(*plain);
    } else {
        // Has to come before Json::parse, as a check afterwards would come too late to limit the
        // parser. 128 open brackets pass and the 129th is refused.
        if (FindExcessNesting(text, kMaxNesting) != std::string_view::npos) {
            error = file + ": nested deeper than " + std::to_string(kMaxNesting) + " levels";
            return std::nullopt;
        }
        try {
            *json = Json::parse(text);
        } catch (const std::exception& e) {
            error = file + ": not valid JSON: " + e.what();
            return std::nullopt;
        }
    }
    std::string err = Check(*json, "", registry, registry.m_checks, registry.m_types);
    if (!err.empty()) {
        // A fault at the root arrives as ": expected an object". Dropping its first two characters
        // gives "a.json: expected an object" instead of a doubled colon.
        error = file + ": " + (err.rfind(": ", 0) == 0 ? err.substr(2) : err);
        return std::nullopt;
    }
    // The extra rules are optional and run after Check, so they can rely on the basic structure. A
    // non-empty text from them rejects the file.
    if (rules) {
        if (const std::string broken = rules(*json); !broken.empty()) {
            error = file + ": " + broken;
            return std::nullopt;
        }
    }
    // The registry is held by pointer, so it must outlive the returned Template. The file name is
    // copied because the parameter may be gone by the time an object is built.
    const ComponentRegistry* reg = &registry;
    std::string fileName = file;
    return Template(name, [json, reg, fileName](Engine& e) -> GameObject& {
        // Each call gets its own build with an empty reference queue, while the JSON is only read,
        // so the next call starts from the same tree.
        ObjectTreeBuild build(e, fileName, *reg);
        GameObject& root = build.BuildObject(*json, "", nullptr);
        // Must follow the outermost BuildObject: any earlier, a reference to an object further
        // down the file would not be found.
        build.ResolveReferences(root);
        return root;
    });
}

std::optional<Template> LoadObjectTree(const std::string& name, const std::string& file, const ComponentRegistry& registry,
                                       std::string& error) {
    std::optional<std::string> text = ReadTextFile(file, error);
    // ReadTextFile was given the caller's error text, so a failed read adds nothing here.
    if (!text) return std::nullopt;
    return ParseObjectTree(name, file, *text, registry, error);
}

}  // namespace engine
