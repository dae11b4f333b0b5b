#pragma once
// Object trees described in JSON (levels, vehicles, screen templates) turned into templates.
//
// A tree file holds one root object:
//   { "name": "Level1", "tag": "Level", "layer": "Default", "active": true,
//     "position": [x, y, z], "rotation": [ex, ey, ez] (Euler degrees), "scale": [x, y, z],
//     "components": [ { "type": "Booster", "amount": 2.0 }, ... ],
//     "children": [ { ...object... }, ... ] }
// Component types are registered with a ComponentRegistry that knows how to add each type and how
// to read its public fields. Other members of an object (a "shape", a "body", ...) are handed to
// registered object handlers, so the physics and rendering layers can add their own vocabulary.
//
// References between objects inside one tree are written as {"ref": "Child/Grandchild"} (a path
// from the tree's root; "" is the root itself) and resolved after the whole tree is built, before
// any Awake.
//
// Errors name the file and the member ("Level3.json: children[2].components[0].force: expected a
// number"). Structural errors (unknown component type, malformed vectors) fail the load; a field of
// the wrong type found while building is logged and the component keeps its default.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"

namespace engine {

using Json = nlohmann::ordered_json;

class ObjectTreeBuild;

// Reads the members of one JSON object for a component or handler; reports problems with the
// member's full path.
class Fields {
public:
    Fields(const Json& json, std::string path, ObjectTreeBuild* build) : m_json(json), m_path(std::move(path)), m_build(build) {}

    bool Has(const std::string& key) const { return m_json.contains(key); }
    const Json& json() const { return m_json; }
    const std::string& path() const { return m_path; }

    // Each getter leaves `out` unchanged when the member is absent or of the wrong type (logged).
    void Get(const std::string& key, float& out) const;
    void Get(const std::string& key, double& out) const;
    void Get(const std::string& key, int& out) const;
    void Get(const std::string& key, bool& out) const;
    void Get(const std::string& key, std::string& out) const;
    void Get(const std::string& key, Vec3& out) const;
    void Get(const std::string& key, Vec2& out) const;
    void Get(const std::string& key, Color& out) const;
    void Get(const std::string& key, std::vector<std::string>& out) const;
    void Get(const std::string& key, std::vector<int>& out) const;
    void Get(const std::string& key, std::vector<float>& out) const;
    void Get(const std::string& key, std::vector<Vec3>& out) const;
    // A rotation written as Euler degrees [x, y, z].
    void GetRotation(const std::string& key, Quat& out) const;

    // An object of the tree by {"ref": path}; resolved after the build (the setter runs then).
    void GetObject(const std::string& key, std::function<void(GameObject*)> set) const;
    // A component of type T on the referenced object.
    template <class T> void GetRef(const std::string& key, Handle<T>& out) const {
        Handle<T>* target = &out;
        GetObject(key, [target](GameObject* o) { *target = o ? o->GetComponent<T>() : nullptr; });
    }
    template <class T> void GetRef(const std::string& key, T*& out) const {
        T** target = &out;
        GetObject(key, [target](GameObject* o) { *target = o ? o->GetComponent<T>() : nullptr; });
    }
    // A list of references.
    template <class T> void GetRefs(const std::string& key, std::vector<Handle<T>>& out) const {
        std::vector<Handle<T>>* target = &out;
        GetObjects(key, [target](std::vector<GameObject*> objs) {
            target->clear();
            for (GameObject* o : objs)
                if (o) target->push_back(o->GetComponent<T>());
        });
    }
    void GetObjects(const std::string& key, std::function<void(std::vector<GameObject*>)> set) const;

    // Reports a problem with a member (logged with the file and path).
    void Problem(const std::string& key, const std::string& what) const;

private:
    const Json* Member(const std::string& key) const;
    const Json& m_json;
    std::string m_path;
    ObjectTreeBuild* m_build;
};

class ComponentRegistry {
public:
    using Factory = std::function<Component&(GameObject&, const Fields&)>;
    // Registers a component type that JSON can add: `read` fills its fields.
    template <class T> void Register(const std::string& type, std::function<void(T&, const Fields&)> read = {}) {
        m_types[type] = [read](GameObject& obj, const Fields& f) -> Component& {
            T& c = obj.AddComponent<T>();
            if (read) read(c, f);
            return c;
        };
    }
    bool Knows(const std::string& type) const { return m_types.count(type) != 0; }
    Component* Add(GameObject& obj, const std::string& type, const Fields& fields) const;

    // An object member other than the standard ones ("shape", "body", ...). Handlers run in
    // registration order after the object's transform is set and before its components are added.
    using Handler = std::function<void(GameObject&, const Fields&)>;
    void RegisterMember(const std::string& member, Handler handler);
    // Checks a member's value at load time; returns an error text or empty.
    using Checker = std::function<std::string(const Json&)>;
    void RegisterMemberCheck(const std::string& member, Checker checker);

    // Layer names for "layer": "Motorcycle".
    void SetLayerResolver(std::function<int(const std::string&)> resolver) { m_layers = std::move(resolver); }

private:
    friend class ObjectTreeBuild;
    friend std::optional<Template> ParseObjectTree(const std::string&, const std::string&, const std::string&,
                                                   const ComponentRegistry&, std::string&, std::string (*)(const Json&));
    std::map<std::string, Factory> m_types;
    std::vector<std::pair<std::string, Handler>> m_members;
    std::map<std::string, Checker> m_checks;
    std::function<int(const std::string&)> m_layers;
};

// Parses `file` (a path) into a template named `name`. Returns nothing and sets `error` (naming
// the file and member) when the file is missing, not JSON, or structurally wrong. The registry
// must outlive the template.
std::optional<Template> LoadObjectTree(const std::string& name, const std::string& file, const ComponentRegistry& registry,
                                       std::string& error);
// The same from text already read; `file` names it in messages. `rules`, when given, checks what a
// kind of tree must hold (a level's start and finish) on the parsed tree, after the structural
// checks: a non-empty answer fails the load as "<file>: <answer>".
using TreeRules = std::string (*)(const Json& root);
std::optional<Template> ParseObjectTree(const std::string& name, const std::string& file, const std::string& text,
                                        const ComponentRegistry& registry, std::string& error, TreeRules rules = nullptr);

}  // namespace engine
