/*
 * Turns the JSON object trees of the data folder into engine templates for levels, vehicles and
 * effects. A loader set up by InstallContent gets a resource name, finds the file, reads its text
 * and hands it to engine::ParseObjectTree with the shared component registry; levels and vehicles
 * also pass a rule checker, which refuses a file by returning a message. Failures come back as an
 * empty optional with the reason in `error`. Which vehicles and effects have a loader is settled
 * when InstallContent runs, while a file's contents are read each time its loader is called.
 */
#include "content/Content.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "content/ContentDetail.h"
#include "economy/Registration.h"
#include "flow/Registration.h"
#include "platform/engine/Files.h"
#include "platform/engine/Log.h"
#include "ride/Registration.h"

namespace content {

using detail::Where;
using engine::Json;

namespace {

// The caller gets the only pointer to the new registry; Registry() calls this once and keeps the
// result. A new subsystem with components of its own has to be added to this list before its types
// can be read from files.
engine::ComponentRegistry* MakeRegistry() {
    auto* r = new engine::ComponentRegistry();
    detail::RegisterMembers(*r);
    detail::RegisterPlatformComponents(*r);
    detail::RegisterJointsAndEffects(*r);
    detail::RegisterTrackComponents(*r);
    ride::RegisterComponents(*r);
    flow::RegisterComponents(*r);
    economy::RegisterComponents(*r);
    r->SetLayerResolver(LayerFromName);
    return r;
}

// The file's text, or nothing (the caller names the file in its own terms).
std::optional<std::string> ReadText(const std::filesystem::path& file) {
    // The reader's own message is dropped on purpose: the load functions build one from the file
    // label and the level, vehicle or effect asked for.
    std::string ignored;
    return engine::ReadTextFile(file, ignored);
}

// A missing or non-array "components" member counts as having none. Entries that are not objects
// are skipped before value() is called, since value() works only on objects.
bool HasComponent(const Json& obj, const std::string& type) {
    auto it = obj.find("components");
    if (it == obj.end() || !it->is_array()) return false;
    return std::any_of(it->begin(), it->end(), [&](const Json& c) { return c.is_object() && c.value("type", "") == type; });
}

// Gives the first match when a type occurs twice. The pointer leads into `obj`, so it is valid
// only while that tree lives unchanged.
const Json* Component(const Json& obj, const std::string& type) {
    auto it = obj.find("components");
    if (it == obj.end() || !it->is_array()) return nullptr;
    for (const Json& c : *it)
        if (c.is_object() && c.value("type", "") == type) return &c;
    return nullptr;
}

// An object without a name is called "Object", so unnamed objects all share one name; only a value
// that is not an object gives an empty string.
std::string NameOf(const Json& obj) { return obj.is_object() ? obj.value("name", std::string("Object")) : std::string(); }

// Visits every object of a tree with its member path ("children[3].children[0]").
template <class F>
void Walk(const Json& obj, const std::string& path, F&& visit) {
    // Parents are visited before their children, and the visitor has no way to stop the walk. One
    // that is done early must return at once on the remaining calls.
    visit(obj, path);
    auto it = obj.find("children");
    if (it == obj.end() || !it->is_array()) return;
    for (std::size_t i = 0; i < it->size(); ++i) {
        // The dot is added only below the first level: the root's path is empty, so its second
        // child is "children[1]" and not ".children[1]".
        const std::string child = (path.empty() ? "" : path + ".") + "children[" + std::to_string(i) + "]";
        Walk((*it)[i], child, visit);
    }
}


// The rules every level keeps; an empty result when it keeps them.
std::string CheckLevelRules(const Json& root) {
    // One walk does two jobs: it checks the rules of single objects, keeping the first error, and
    // it notes which required objects were seen. What the level as a whole must hold can be judged
    // only after the walk.
    bool start = false, finish = false, spline = false;
    int checkpoints = 0;
    std::string error;
    std::set<std::string> checkpointNames;
    Walk(root, "", [&](const Json& obj, const std::string& path) {
        // Walk carries on after an error, so without this test a later object could overwrite the
        // first message.
        if (!error.empty()) return;
        const std::string name = NameOf(obj);
        if (name == "StartPosition") start = true;
        // Several objects may carry the tag, but each of them must pass both tests below; one good
        // finish does not excuse a broken one.
        if (obj.value("tag", "") == "Finish") {
            if (!HasComponent(obj, "FinishTrigger")) {
                error = Where(path, obj) + ": an object tagged \"Finish\" needs a FinishTrigger";
                return;
            }
            if (!obj.value("trigger", false)) {
                error = Where(path, obj) + ": the finish volume must be a trigger (\"trigger\": true)";
                return;
            }
            finish = true;
        }
        if (name == "CameraSpline") {
            const Json* sp = Component(obj, "SplinePath");
            // The order of the tests matters: `sp` must be non-null and "points" present before
            // operator[] is used, because on a const Json a missing key is undefined behaviour,
            // not an insertion.
            if (!sp || !sp->contains("points") || !(*sp)["points"].is_array() || (*sp)["points"].size() < 2) {
                error = Where(path, obj) + ": the camera path needs a SplinePath with at least two points";
                return;
            }
            spline = true;
        }
        if (HasComponent(obj, "CheckPointController")) {
            ++checkpoints;
            // insert() reports false for a name already in the set. Two checkpoints without a name
            // clash as well, since NameOf calls both "Object". Other objects may share a
            // checkpoint's name, as only checkpoints enter the set.
            if (!checkpointNames.insert(name).second) {
                error = Where(path, obj) + ": checkpoint names must be unique in a level";
                return;
            }
            if (!obj.value("trigger", false)) {
                error = Where(path, obj) + ": a checkpoint must be a trigger volume (\"trigger\": true)";
                return;
            }
            // The default makes a checkpoint with no tag at all fail in the same way as one tagged
            // "Untagged".
            const std::string tag = obj.value("tag", std::string("Untagged"));
            if (tag == "Untagged" || tag == "Ground") {
                // The rider crashes on untagged and "Ground" objects; a gate would end every ride.
                error = Where(path, obj) + ": a checkpoint must not be tagged \"" + tag + "\" (the rider crashes on it)";
                return;
            }
            bool sign = false;
            // This inner walk starts at the checkpoint itself and goes to any depth, so a sign on
            // a grandchild counts too.
            Walk(obj, path, [&](const Json& o, const std::string&) { sign = sign || HasComponent(o, "MessageSign"); });
            if (!sign) {
                error = Where(path, obj) + ": a checkpoint needs a MessageSign among its children";
                return;
            }
        }
    });
    // The object error has to be returned first: once it is set the visitor skips the remaining
    // objects, so the flags below may be false for things the level does contain.
    if (!error.empty()) return error;
    if (!start) return "no object named \"StartPosition\"";
    if (!finish) return "no object tagged \"Finish\"";
    if (!spline) return "no object named \"CameraSpline\"";
    if (checkpoints == 0) return "no checkpoint (an object with a CheckPointController)";
    return detail::CheckTrackObjects(root);
}

// Looks at the root only. The controller is tested before the tag, so a root lacking both is
// reported for the controller.
std::string CheckVehicleRules(const Json& root) {
    if (!HasComponent(root, "Motorcycle_Controller")) return "root (\"" + NameOf(root) + "\"): needs a Motorcycle_Controller";
    if (root.value("tag", "") != "Player") return "root (\"" + NameOf(root) + "\"): a vehicle must be tagged \"Player\"";
    return {};
}

std::string FileLabel(const std::filesystem::path& p) {
    // Messages name the file as the data folder knows it ("levels/Level3.json").
    return p.parent_path().filename().string() + "/" + p.filename().string();
}

}  // namespace

// For the path "children[2]" and an object named "Plank" the result is: children[2] ("Plank"). An
// empty path stands for the root.
std::string detail::Where(const std::string& path, const Json& obj) {
    return (path.empty() ? std::string("root") : path) + " (\"" + NameOf(obj) + "\")";
}

// The static is set up on the first call, and the language makes that happen once even if several
// threads arrive together.
const engine::ComponentRegistry& Registry() {
    // Never destroyed: templates made from files refer to it for as long as the process runs.
    static const engine::ComponentRegistry* registry = MakeRegistry();
    return *registry;
}

// The match is exact, including case, so "ragdoll" gives -1. The numbers have gaps (nothing is
// named for 3, 6 or 7), which is why each name carries its number instead of relying on its
// position.
int LayerFromName(const std::string& name) {
    // The physics world's default layer names.
    static const std::pair<const char*, int> kLayers[] = {{"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2},
                                                          {"Water", 4},   {"UI", 5},            {"Motorcycle", 8},
                                                          {"Ragdoll", 9}};
    for (const auto& [n, layer] : kLayers)
        if (name == n) return layer;
    return -1;
}

std::filesystem::path LevelFile(int number) { return engine::DataDir() / "levels" / (LevelName(number) + ".json"); }

std::filesystem::path VehicleFile(const std::string& name) { return engine::DataDir() / "vehicles" / (name + ".json"); }

std::vector<std::string> VehicleNames() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code form, a folder that is missing or cannot be opened gives an empty list
    // instead of an exception from the constructor.
    for (const auto& entry : std::filesystem::directory_iterator(engine::DataDir() / "vehicles", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting keeps the list, and the order in which loaders are
    // registered, the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<engine::Template> ParseLevel(const std::string& name, const std::string& file, const std::string& text,
                                           std::string& error) {
    return engine::ParseObjectTree(name, file, text, Registry(), error, CheckLevelRules);
}

std::optional<engine::Template> ParseVehicle(const std::string& name, const std::string& file, const std::string& text,
                                             std::string& error) {
    return engine::ParseObjectTree(name, file, text, Registry(), error, CheckVehicleRules);
}

// Any read failure gets the same message. For number 7 it is "levels/Level7.json: cannot be read
// (no level 7)".
std::optional<engine::Template> LoadLevelTemplate(int number, std::string& error) {
    const std::filesystem::path file = LevelFile(number);
    std::optional<std::string> text = ReadText(file);
    if (!text) {
        error = FileLabel(file) + ": cannot be read (" +
                (number == kShowcaseLevel ? std::string("no showcase level") : "no level " + std::to_string(number)) + ")";
        return std::nullopt;
    }
    return ParseLevel(LevelName(number), FileLabel(file), *text, error);
}

std::string LevelName(int number) { return number == kShowcaseLevel ? "LevelShowcase" : "Level" + std::to_string(number); }

std::vector<std::string> EffectNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(engine::DataDir() / "effects", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<engine::Template> LoadEffectTemplate(const std::string& name, std::string& error) {
    const std::filesystem::path file = detail::EffectTemplateFile(name);
    std::optional<std::string> text = ReadText(file);
    if (!text) {
        error = FileLabel(file) + ": cannot be read (no effect '" + name + "')";
        return std::nullopt;
    }
    // No rule checker is passed for effects, so what the parser itself demands is all that an
    // effect file has to meet.
    return engine::ParseObjectTree(name, FileLabel(file), *text, Registry(), error);
}

std::optional<engine::Template> LoadVehicleTemplate(const std::string& name, std::string& error) {
    const std::filesystem::path file = VehicleFile(name);
    std::optional<std::string> text = ReadText(file);
    if (!text) {
        error = FileLabel(file) + ": cannot be read (no vehicle '" + name + "')";
        return std::nullopt;
    }
    return ParseVehicle(name, FileLabel(file), *text, error);
}

// A loader's key need not be the whole resource name: the one for "Level" serves "Level12". The
// vehicle and effect loaders therefore compare the full name, so that "Moto_Scout2" handed to the
// "Moto_Scout" loader is an error and not the wrong vehicle.
void InstallContent(engine::Engine& engine) {
    engine.resources().RegisterLoader("Level", [](const std::string& name, std::string& error) -> std::optional<engine::Template> {
        // "Level" has five characters, so "Level12" leaves "12" and plain "Level" leaves nothing.
        // The name must be at least that long, because substr throws when its start lies past the
        // end.
        const std::string digits = name.substr(5);
        // This must come before the digit test, which would refuse "Showcase".
        if (name == LevelName(kShowcaseLevel)) return LoadLevelTemplate(kShowcaseLevel, error);
        // These tests keep std::stoi below from throwing: there is at least one character, each is
        // a digit, and four digits reach 9999 at most, well inside an int. A minus sign is
        // refused, so "Level-1" is no way to the showcase level.
        if (digits.empty() || digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            error = "'" + name + "' is not a level name (\"Level\" and a number)";
            return std::nullopt;
        }
        return LoadLevelTemplate(std::stoi(digits), error);
    });
    // Each lambda copies its vehicle name, because it runs long after the loop variable is gone. A
    // file added later has no loader until this function runs again.
    for (const std::string& vehicle : VehicleNames())
        engine.resources().RegisterLoader(vehicle, [vehicle](const std::string& name, std::string& error) -> std::optional<engine::Template> {
            if (name != vehicle) {
                error = "no vehicle named '" + name + "'";
                return std::nullopt;
            }
            return LoadVehicleTemplate(name, error);
        });
    for (const std::string& effect : EffectNames())
        engine.resources().RegisterLoader(effect, [effect](const std::string& name, std::string& error) -> std::optional<engine::Template> {
            if (name != effect) {
                error = "no effect named '" + name + "'";
                return std::nullopt;
            }
            return LoadEffectTemplate(name, error);
        });
}

}  // namespace content
