// The game's level and vehicle files: every one loads without an error and holds what the game
// relies on; broken files are refused with the file and the member named.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "content/Content.h"
#include "flow/CheckPointController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/ObjectData.h"
#include "platform/kits/MessageSign.h"
#include "platform/kits/SplinePath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ConfigurableJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "ride/BodyTrigger.h"
#include "ride/Motorcycle_Controller.h"
#include "track/Animation.h"

using engine::GameObject;
using engine::Log;

namespace {

// The two layers the vehicle test expects: chassis, forks and wheels on the first, each of the
// rider's ragdoll bodies on the second. They are written out here as plain numbers, so a change of
// layers in the vehicle files must be made here too.
constexpr int kMotorcycleLayer = 8;
constexpr int kRagdollLayer = 9;

// Keeps only the Error lines, so warnings don't fail a test. Callers compare the result with an
// empty list instead of asking for a flag, because gtest then prints the text of each unexpected
// error.
std::vector<std::string> Errors(const Log::Capture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.Lines())
        if (line.level == engine::LogLevel::Error) out.push_back(line.text);
    return out;
}

// Visits the root first, then its children depth first, so the check also covers the root itself
// and objects at any depth.
void ForEachObject(GameObject& root, const std::function<void(GameObject&)>& f) {
    f(root);
    for (engine::Transform* c : root.transform().children()) ForEachObject(c->gameObject(), f);
}

// For tests that provoke errors on purpose: the expected messages stay off the terminal, while
// Log::Capture still records them for the checks. The destructor turns stderr back on even when an
// ASSERT leaves the test early. It sets true whatever the state was before.
class Quiet : public ::testing::Test {
protected:
    Quiet() { Log::SetStderrEnabled(false); }
    ~Quiet() override { Log::SetStderrEnabled(true); }
};

// The parameter is the level number that LoadLevelTemplate takes; LevelName turns it into the
// test's name.
class LevelFile : public ::testing::TestWithParam<int> {};

}  // namespace

// Takes a level from its file to a running engine and checks the objects the game looks up by name
// or tag. Pointers that are used further down are checked with ASSERT, since going on with a null
// one would crash the whole test program instead of failing this level.
TEST_P(LevelFile, LoadsCleanlyAndHoldsWhatTheGameNeeds) {
    const int n = GetParam();
    engine::Engine e;
    // Opened before the load, so one check after the frames covers errors from parsing, from
    // instantiation and from the first updates.
    Log::Capture log;
    std::string error;
    auto level = content::LoadLevelTemplate(n, error);
    ASSERT_TRUE(level) << error;
    GameObject& root = e.Instantiate(*level);
    // Components get to run before the log is read, so an error that first shows up in an update
    // counts as well.
    e.RunFrames(2);
    EXPECT_EQ(Errors(log), std::vector<std::string>{});

    EXPECT_EQ(root.tag(), "Level");
    GameObject* start = e.Find("StartPosition");
    ASSERT_NE(start, nullptr);
    GameObject* finish = e.FindWithTag("Finish");
    ASSERT_NE(finish, nullptr);
    auto* trigger = finish->GetComponent<flow::FinishTrigger>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_GT(trigger->totalCheckPoints, 0);
    ASSERT_NE(finish->GetComponent<physics::Collider>(), nullptr);
    EXPECT_TRUE(finish->GetComponent<physics::Collider>()->isTrigger());
    // Courses run towards +x. With the start at x = 0, a finish at 200 fails and one at 201
    // passes.
    EXPECT_GT(finish->transform().position().x, start->transform().position().x + 200) << "a level is a real course";

    GameObject* path = e.Find("CameraSpline");
    ASSERT_NE(path, nullptr);
    ASSERT_NE(path->GetComponent<kits::SplinePath>(), nullptr);
    const auto& points = path->GetComponent<kits::SplinePath>()->points();
    ASSERT_GE(points.size(), 2u);
    // The camera runs beside the track, in front of it (towards -z), over its whole length.
    for (const auto& p : points) EXPECT_NEAR(p.z, -8, 2);
    // Only the end points are compared, which relies on the path being listed from start to
    // finish. The camera may begin up to 5 units past the start: for a start at x = 0, a first
    // point at 4 passes and one at 6 fails. At the far end there is no such slack.
    EXPECT_LE(points.front().x, start->transform().position().x + 5);
    EXPECT_GE(points.back().x, finish->transform().position().x);

    auto checkpoints = e.FindObjectsOfType<flow::CheckPointController>();
    EXPECT_FALSE(checkpoints.empty());
    std::set<std::string> names;
    for (auto* cp : checkpoints) {
        SCOPED_TRACE(cp->gameObject().name());
        // insert() reports false in second when the name is already in the set, so the failure
        // falls on the later of two checkpoints that share a name.
        EXPECT_TRUE(names.insert(cp->gameObject().name()).second) << "checkpoint names are unique";
        EXPECT_NE(cp->GetComponentInChildren<kits::MessageSign>(), nullptr);
        EXPECT_NE(cp->gameObject().tag(), "Ground");
        EXPECT_NE(cp->gameObject().tag(), "Untagged");
    }
    GameObject* sun = e.FindWithTag("Sun");
    ASSERT_NE(sun, nullptr);
    EXPECT_NE(sun->GetComponent<render::Light>(), nullptr);
    bool ground = false;
    // One ground object with a collider is enough; others tagged "Ground" may go without.
    for (GameObject* g : e.FindGameObjectsWithTag("Ground")) ground = ground || g->GetComponent<physics::Collider>();
    EXPECT_TRUE(ground);
}

namespace {
// gtest accepts only letters, digits and underscores in a parameter's name, and no two parameters
// may share one.
std::string LevelName(const ::testing::TestParamInfo<int>& p) { return content::LevelName(p.param); }
}  // namespace
// The levels are listed by hand. A new one has to be added here, and also to the loop bound and
// the mood count in the LevelContent test below, or it goes untested.
INSTANTIATE_TEST_SUITE_P(AllLevels, LevelFile,
                         ::testing::Values(content::kShowcaseLevel, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14), LevelName);

namespace {
// The track objects each level holds, by type, read from its file.
std::map<std::string, int> TrackObjects(int n) {
    // Only the types named here are counted. Adding a type puts two demands on the content: at
    // least one numbered level must use it, and the showcase must hold it.
    static const std::set<std::string> kTrack{
        "Booster", "FanController", "MineController", "ConveyorController", "FlipperController", "RigidbodyMoveOnTrigger",
        "RestrainRigidbody", "ResetDynamicObject", "ActivateOnTrigger", "ScriptActivate", "PlaySoundOnCollision",
        "ToggleOnOff", "Splash", "AnimationDelay", "AnimationMod", "AnimationReverser", "MoodSetter"};
    std::map<std::string, int> found;
    std::ifstream in(content::LevelFile(n));
    const engine::Json root = engine::Json::parse(in);
    // A std::function, because the lambda has to call itself by name. Missing "components" or
    // "children" members read as empty arrays, so an object without children ends the recursion.
    std::function<void(const engine::Json&)> walk = [&](const engine::Json& o) {
        EXPECT_NE(o.value("tag", ""), "Slot") << "a placeholder is left: " << o.value("name", "");
        for (const auto& c : o.value("components", engine::Json::array()))
            if (kTrack.count(c.value("type", ""))) ++found[c.value("type", "")];
        for (const auto& child : o.value("children", engine::Json::array())) walk(child);
    };
    walk(root);
    // emplace leaves an existing entry alone: a type counted 3 times stays at 3, and one that was
    // never met is entered as 0. Without these zeros an unused type would be absent from the map,
    // and the loops over it would pass without noticing.
    for (const std::string& t : kTrack) found.emplace(t, 0);
    return found;
}
}  // namespace

// Adds up the track objects of the 14 numbered levels, where a type may be missing from one level
// as long as another has it. The showcase gets the stricter check: it must hold every type by
// itself.
TEST(LevelContent, TheLevelsTogetherUseEveryTrackObjectEachWithItsOwnMood) {
    std::map<std::string, int> all;
    // A mood is four numbers, and the set drops equal ones. Two levels may share three of the
    // numbers as long as the fourth differs.
    std::set<std::vector<float>> moods;
    for (int n = 1; n <= 14; ++n) {
        SCOPED_TRACE(n);
        for (const auto& [type, count] : TrackObjects(n)) all[type] += count;
        EXPECT_EQ(TrackObjects(n)["MoodSetter"], 1) << "one owner of the lighting mood";
        std::ifstream in(content::LevelFile(n));
        const engine::Json level = engine::Json::parse(in);
        // Only direct children of the root are searched, while TrackObjects walks the whole tree.
        // A MoodSetter placed deeper would pass the count of one above but add no mood, and the
        // total would fall short of 14. A field left out of the file counts as its default, so
        // leaving out ambientIntensity and writing 1 give the same mood.
        for (const auto& c : level["children"])
            for (const auto& comp : c.value("components", engine::Json::array()))
                if (comp.value("type", "") == "MoodSetter")
                    moods.insert({comp.value("ambientIntensity", 1.0f), comp.value("sunIntensity", 1.0f),
                                  comp.value("skyExposure", 1.3f), comp.value("atmosphereThickness", 1.0f)});
    }
    for (const auto& [type, count] : all) EXPECT_GT(count, 0) << type << " is used by no level";
    EXPECT_EQ(moods.size(), 14u) << "every level has a mood of its own";
    for (const auto& [type, count] : TrackObjects(content::kShowcaseLevel))
        EXPECT_GE(count, 1) << "the showcase shows " << type;
}

// The parameter is a vehicle's name, passed as it is to LoadVehicleTemplate.
class VehicleFile : public ::testing::TestWithParam<std::string> {};

// Loads one vehicle, places it, then follows the controller's own references to the chassis,
// wheels, rider and anchors. The parts are reached through those references and not by object
// name, so a file may name its parts freely but must wire them up.
TEST_P(VehicleFile, LoadsCleanlyWithBikeAndRagdoll) {
    engine::Engine e;
    Log::Capture log;
    std::string error;
    auto vehicle = content::LoadVehicleTemplate(GetParam(), error);
    ASSERT_TRUE(vehicle) << error;
    GameObject& root = e.Instantiate(*vehicle);
    // No frame has run yet, so this covers parsing and instantiation only, and the checks below
    // see the vehicle as the file sets it up.
    EXPECT_EQ(Errors(log), std::vector<std::string>{});

    EXPECT_EQ(root.tag(), "Player");
    auto* bike = root.GetComponent<ride::Motorcycle_Controller>();
    ASSERT_NE(bike, nullptr);
    // All seven references are checked before the first of them is used, as the rest of the test
    // dereferences them without asking again.
    for (auto* body : {bike->body.get(), bike->rider.get(), bike->spine.get(), bike->frontFork.get(),
                       bike->frontWheel.get(), bike->rearFork.get(), bike->rearWheel.get()})
        ASSERT_NE(body, nullptr);
    EXPECT_GT(bike->speed, 0);
    EXPECT_GT(bike->groundedWeightFactor, 0);
    EXPECT_TRUE(bike->_IdleAudio);
    EXPECT_TRUE(bike->_ThrottleAudio);
    EXPECT_TRUE(bike->dirtParticle);
    EXPECT_TRUE(bike->exhaustParticle);

    // Every part of the vehicle is tagged "Player", so the rider never crashes on its own bike.
    ForEachObject(root, [](GameObject& o) { EXPECT_EQ(o.tag(), "Player") << o.name(); });
    // The rider's bodies are left out on purpose. They are held to the opposite further down: the
    // other layer, and kinematic.
    for (auto* body : {bike->body.get(), bike->frontFork.get(), bike->frontWheel.get(), bike->rearFork.get(),
                       bike->rearWheel.get()}) {
        EXPECT_EQ(body->gameObject().layer(), kMotorcycleLayer) << body->gameObject().name();
        EXPECT_FALSE(body->isKinematic());
    }
    for (auto* wheel : {bike->frontWheel.get(), bike->rearWheel.get()}) {
        auto* reporter = wheel->GetComponent<ride::SendCollisionToParent>();
        ASSERT_NE(reporter, nullptr);
        // The reporter's flag must agree with the controller's reference. A file that swaps its
        // two wheels fails here for both of them.
        EXPECT_EQ(reporter->isFront, wheel == bike->frontWheel.get());
    }

    // The rider: a ragdoll of at least ten bodies on the chassis, each with a solid collider and a
    // trigger that reports to BodyTrigger; held on the vehicle by the anchors.
    EXPECT_TRUE(bike->rider->transform().IsChildOf(bike->body->transform()));
    auto parts = bike->rider->GetComponentsInChildren<physics::Rigidbody>(true);
    EXPECT_GE(parts.size(), 10u);
    for (auto* part : parts) {
        SCOPED_TRACE(part->gameObject().name());
        EXPECT_EQ(part->gameObject().layer(), kRagdollLayer);
        EXPECT_TRUE(part->isKinematic()) << "rides rigidly until a crash";
        int solid = 0, triggers = 0;
        // The conditional yields one of the two counters itself, not a copy, so the increment
        // lands on the counter that was picked.
        for (auto* c : part->gameObject().GetComponents<physics::Collider>()) (c->isTrigger() ? triggers : solid)++;
        EXPECT_GE(solid, 1);
        EXPECT_GE(triggers, 1);
        EXPECT_NE(part->GetComponent<ride::BodyTrigger>(), nullptr);
    }
    // Needed because the loop below would pass without checking anything if the list were empty.
    ASSERT_FALSE(bike->_Anchors.empty());
    for (auto& anchor : bike->_Anchors) {
        ASSERT_TRUE(anchor);
        EXPECT_NE(anchor->connectedBody(), nullptr);
        EXPECT_TRUE(anchor->transform().IsChildOf(bike->rider->transform()));
    }
}

namespace {
// The vehicle's name becomes the test's name unchanged, so it may hold only letters, digits and
// underscores.
std::string VehicleName(const ::testing::TestParamInfo<std::string>& p) { return p.param; }
}  // namespace
// Takes whatever VehicleNames() returns, so unlike the levels there is no list to extend here.
INSTANTIATE_TEST_SUITE_P(AllVehicles, VehicleFile, ::testing::ValuesIn(content::VehicleNames()), VehicleName);

TEST(VehicleFiles, BothFamiliesHaveFourGarageBikes) {
    const auto names = content::VehicleNames();
    int motorbikes = 0, quads = 0;
    for (const auto& n : names) {
        // rfind with position 0 can match only at the very start, which makes this a prefix test:
        // "Moto_A" counts, "Old_Moto_A" doesn't. A name with neither prefix is counted in neither
        // family.
        if (n.rfind("Moto_", 0) == 0) ++motorbikes;
        if (n.rfind("Quad_", 0) == 0) ++quads;
    }
    EXPECT_GE(motorbikes, 4);
    EXPECT_GE(quads, 4);
}

// ---- broken files ---------------------------------------------------------------------------------

namespace {
// A minimal level that keeps every rule; the cases below break one thing each.
std::string Level(const std::string& extraChildren, const std::string& finishExtra = "",
                  const std::string& start = R"({"name": "StartPosition"},)") {
    // The fixed children take the indices 0 to 3 (StartPosition, Finish, CP, CameraSpline), so the
    // first extra child is children[4], the index the expected messages carry. The parts are
    // joined as plain text and bring their own commas: extraChildren and finishExtra start with
    // one, start ends with one. An empty start drops that object and moves the others down by one.
    return R"({"name": "L", "tag": "Level", "children": [)" + start + R"(
        {"name": "Finish", "tag": "Finish", "shape": {"type": "box"}, "trigger": true)" + finishExtra +
           R"(, "components": [{"type": "FinishTrigger", "totalCheckPoints": 1}]},
        {"name": "CP", "tag": "CheckPoint", "shape": {"type": "box"}, "trigger": true,
         "components": [{"type": "CheckPointController"}], "children": [{"name": "Sign", "components": [{"type": "MessageSign"}]}]},
        {"name": "CameraSpline", "components": [{"type": "SplinePath", "points": [[0, 3, -8], [10, 3, -8]]}]})" +
           extraChildren + "]}";
}
}  // namespace

// Parses each broken text and compares the start of the error. In these cases, mistakes in shapes,
// bodies, animations and materials are reported with the path alone, while a component's fields
// and needs also carry the object's name. Changing the wording of a message means changing it
// here.
TEST_F(Quiet, BrokenLevelsAreRefusedNamingFileAndMember) {
    struct Case {
        std::string text;
        const char* expected;
    };
    // Most cases add one faulty fifth child to the good level. The two near the end that differ
    // drop the start object and cut the JSON off in the middle. The "../levels/Level1" case shows
    // that an effect's name can't lead to another data folder: it is refused like an unknown name.
    const Case cases[] = {
        {Level(R"(, {"name": "Box", "shape": {"type": "cube"}})"),
         "Bad.json: children[4].shape: type: expected one of \"box\", \"ramp\""},
        {Level(R"(, {"name": "Ramp", "shape": {"type": "ramp", "size": [1, 2]}})"),
         "Bad.json: children[4].shape: size: expected [x, y, z]"},
        {Level(R"(, {"name": "G", "shape": {"type": "ground", "points": [[0, 0], [5, 1], [3, 0]]}})"),
         "Bad.json: children[4].shape: points[2]: x must not go back"},
        {Level(R"(, {"name": "P", "body": "floating"})"), "Bad.json: children[4].body: expected \"static\", \"kinematic\" or \"dynamic\""},
        {Level(R"(, {"name": "P", "body": {"kind": "dynamic", "mass": "heavy"}})"), "Bad.json: children[4].body: mass: expected a number"},
        {Level(R"(, {"name": "M", "shape": {"type": "box"}, "animations": {"clip": "Go", "clips": [{"name": "Move", "keys": [{"time": 0}]}]}})"),
         "Bad.json: children[4].animations: clip: no clip named 'Go'"},
        {Level(R"(, {"name": "M", "animations": {"clips": [{"name": "Move", "keys": [{"time": -1}]}]}})"),
         "Bad.json: children[4].animations: clips[0].keys[0].time: must not be negative"},
        {Level(R"(, {"name": "C", "color": [1, 0]})"), "Bad.json: children[4].color: expected [r, g, b]"},
        {Level(R"(, {"name": "X", "components": [{"type": "Booster9000"}]})"),
         "Bad.json: children[4].components[0].type: unknown component type 'Booster9000'"},
        {Level(R"(, {"name": "Pad", "tag": "Booster", "shape": {"type": "box"}, "trigger": true, "components": [{"type": "Booster", "_Amount": "fast"}]})"),
         "Bad.json: children[4] (\"Pad\"): components[0] (Booster)._Amount: expected a number"},
        {Level(R"(, {"name": "Fan", "tag": "Fan", "shape": {"type": "box"}, "components": [{"type": "FanController"}]})"),
         "Bad.json: children[4] (\"Fan\"): components[0] (FanController): needs a trigger volume"},
        {Level(R"(, {"name": "Pad", "tag": "Ground", "shape": {"type": "box"}, "trigger": true, "components": [{"type": "Booster"}]})"),
         "Bad.json: children[4] (\"Pad\"): components[0] (Booster): its trigger volume must not be tagged \"Ground\""},
        {Level(R"(, {"name": "Lift", "components": [{"type": "TweenPosition", "duration": 2}]})"),
         "Bad.json: children[4] (\"Lift\"): components[0] (TweenPosition).positions: a tween needs at least two positions"},
        {Level(R"(, {"name": "Lift", "components": [{"type": "TweenPosition", "positions": [[0, 0, 0]]}]})"),
         "Bad.json: children[4] (\"Lift\"): components[0] (TweenPosition).positions: a tween needs at least two positions"},
        {Level(R"(, {"name": "Call", "tag": "Switch", "shape": {"type": "box"}, "trigger": true, "components": [{"type": "ScriptActivate"}]})"),
         "Bad.json: children[4] (\"Call\"): components[0] (ScriptActivate): needs a TweenPosition on its object or a parent"},
        {Level(R"(, {"name": "Mood", "components": [{"type": "MoodSetter"}]})"),
         "Bad.json: children[4] (\"Mood\"): components[0] (MoodSetter): the level has no object tagged \"Sun\" with a Light"},
        {Level(R"(, {"name": "Mine", "tag": "Mine", "shape": {"type": "box"}, "trigger": true, "components": [{"type": "MineController", "_Explosion": "Nuke"}]})"),
         "Bad.json: children[4] (\"Mine\"): components[0] (MineController)._Explosion: no effect \"Nuke\" in data/effects"},
        {Level(R"(, {"name": "Bell", "components": [{"type": "PlaySoundOnCollision", "_AudioToPlay": ["gong"]}]})"),
         "Bad.json: children[4] (\"Bell\"): components[0] (PlaySoundOnCollision)._AudioToPlay: no sound \"gong\" in data/audio"},
        {Level(R"(, {"name": "Mine", "tag": "Mine", "shape": {"type": "box"}, "trigger": true, "components": [{"type": "MineController", "_Explosion": "../levels/Level1"}]})"),
         "Bad.json: children[4] (\"Mine\"): components[0] (MineController)._Explosion: no effect \"../levels/Level1\" in data/effects"},
        {Level(R"(, {"name": "Steam", "components": [{"type": "ToggleOnOff", "_ParticleSystem": "Jet"}]})"),
         "Bad.json: children[4] (\"Steam\"): components[0] (ToggleOnOff)._ParticleSystem: expected {\"ref\": \"path\"}"},
        {Level(R"(, {"name": "Box", "shape": {"type": "box"}, "material": {"texture": "marble"}})"),
         "Bad.json: children[4].material: texture: unknown texture \"marble\""},
        {Level("", "", ""), "Bad.json: no object named \"StartPosition\""},
        {Level(R"(, {"name": "Finish2", "tag": "Finish", "shape": {"type": "box"}, "trigger": true})"),
         "Bad.json: children[4] (\"Finish2\"): an object tagged \"Finish\" needs a FinishTrigger"},
        {R"({"name": "L", "children": [{"name": )", "Bad.json: not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(content::ParseLevel("L", "Bad.json", c.text, error));
        // Only the beginning has to match, so a message may go on after the expected part, for
        // instance with details from the JSON parser.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    }
    std::string error;
    // The same base text with nothing added must load. Otherwise the cases above could be failing
    // because of the base and not because of the one thing each breaks.
    EXPECT_TRUE(content::ParseLevel("L", "Good.json", Level(""), error)) << error;
}

// The two failures differ: "Level99" has the form of a level name, so the file is looked for and
// not found, while "LevelOne" is turned down for its name. Both return null. The last load shows
// that a good name still works after them.
TEST_F(Quiet, AMissingOrBrokenLevelLogsAndPlacesNothing) {
    engine::Engine e;
    content::InstallContent(e);
    Log::Capture log;
    EXPECT_EQ(e.resources().Load("Level99"), nullptr);
    // The extra text is printed only on failure. It asks for an empty log first, because back() on
    // an empty list is undefined.
    EXPECT_TRUE(log.ContainsSubstring("levels/Level99.json: cannot be read")) << (log.Lines().empty() ? "" : log.Lines().back().text);
    EXPECT_EQ(e.resources().Load("LevelOne"), nullptr);
    EXPECT_TRUE(log.ContainsSubstring("'LevelOne' is not a level name"));
    ASSERT_NE(e.resources().Load("Level1"), nullptr);
}

// Breaks one rule at a time: first the tag without the controller, then the controller without the
// tag. Here the whole message is compared, not just its beginning.
TEST_F(Quiet, AVehicleNeedsItsControllerAndTag) {
    std::string error;
    EXPECT_FALSE(content::ParseVehicle("V", "V.json", R"({"name": "V", "tag": "Player"})", error));
    EXPECT_EQ(error, "V.json: root (\"V\"): needs a Motorcycle_Controller");
    EXPECT_FALSE(content::ParseVehicle("V", "V.json", R"({"name": "V", "components": [{"type": "Motorcycle_Controller"}]})", error));
    EXPECT_EQ(error, "V.json: root (\"V\"): a vehicle must be tagged \"Player\"");
}

// Unlike the refused Booster amount above, this wrong type doesn't stop the level: parsing
// succeeds and the error is logged when the object is instantiated. That is why the capture is
// opened before Instantiate, and why the message still has to name the file and path.
TEST_F(Quiet, AComponentFieldOfTheWrongTypeIsLoggedWithFileAndPath) {
    std::string error;
    auto t = content::ParseLevel("L", "Odd.json",
                                Level(R"(, {"name": "Lamp", "components": [{"type": "Light", "intensity": "bright"}]})"), error);
    ASSERT_TRUE(t) << error;
    engine::Engine e;
    Log::Capture log;
    e.Instantiate(*t);
    EXPECT_TRUE(log.Contains("Odd.json: children[4].components[0].intensity: expected a number"));
}

// ---- shapes and moving platforms ------------------------------------------------------------------

TEST(Shapes, MakeARendererAndAColliderOfTheSameForm) {
    std::string error;
    auto t = content::ParseLevel("L", "Shapes.json", Level(R"(,
        {"name": "Ramp", "tag": "Ground", "position": [10, 0.5, 0], "shape": {"type": "ramp", "size": [6, 1, 6]}},
        {"name": "Ghost", "shape": {"type": "sphere", "radius": 2, "collider": false}},
        {"name": "Lift", "shape": {"type": "box", "size": [4, 0.5, 6]}, "body": "kinematic", "color": [1, 0, 0]})"),
                                error);
    ASSERT_TRUE(t) << error;
    engine::Engine e;
    e.Instantiate(*t);
    GameObject* ramp = e.Find("Ramp");
    ASSERT_NE(ramp, nullptr);
    ASSERT_NE(ramp->GetComponent<physics::Collider>(), nullptr);
    // The ramp's collider is the wedge: its top edge is at +x, 1 above its base.
    const physics::Bounds b = ramp->GetComponent<physics::Collider>()->bounds();
    // Position is the shape's centre: 10 less and plus half the width of 6 gives 7 and 13, and 0.5
    // plus half the height of 1 puts the top at 1.
    EXPECT_NEAR(b.min().x, 7, 1e-3);
    EXPECT_NEAR(b.max().x, 13, 1e-3);
    EXPECT_NEAR(b.max().y, 1, 1e-3);
    EXPECT_EQ(e.Find("Ghost")->GetComponent<physics::Collider>(), nullptr);
    auto* lift = e.Find("Lift")->GetComponent<physics::Rigidbody>();
    ASSERT_NE(lift, nullptr);
    EXPECT_TRUE(lift->isKinematic());
}

// A block set into the track, as deep as it, must not share the plane of the track's front wall.
TEST(Shapes, TheDrawnTrackStandsInsideWhatIsSetIntoIt) {
    std::string error;
    auto t = content::ParseLevel("L", "Inset.json", Level(R"(,
        {"name": "Track", "tag": "Ground", "shape": {"type": "ground", "points": [[-10, 0], [10, 0]], "depth": 6}},
        {"name": "Block", "tag": "Ground", "position": [0, 0.5, 0], "shape": {"type": "box", "size": [2, 2, 6]}})"),
                                error);
    ASSERT_TRUE(t) << error;
    engine::Engine e;
    e.Instantiate(*t);
    auto* track = e.Find("Track")->GetComponent<render::MeshRenderer>();
    auto* block = e.Find("Block")->GetComponent<render::MeshRenderer>();
    ASSERT_NE(track, nullptr);
    ASSERT_NE(block, nullptr);
    const render::Bounds& drawn = track->mesh->bounds();
    // The mesh's own size is scaled by the renderer's, and half of that is taken from the centre.
    // For the block, 6 deep and centred on z = 0, this gives -3. The drawn track must then begin
    // between -2.995 and -2.95, and end before 2.995 at the back. Negating blockFront for the back
    // wall works only while the block is centred on z = 0.
    const float blockFront = block->center.z - block->size.z * block->mesh->bounds().size().z / 2;
    EXPECT_GT(drawn.min.z, blockFront + 0.005f);
    EXPECT_LT(drawn.max.z, -blockFront - 0.005f) << "the back wall too";
    EXPECT_LT(drawn.min.z, blockFront + 0.05f) << "by a hair";
    // The riding surface keeps the full depth and its apron.
    const physics::Bounds ride = e.Find("Track")->GetComponent<physics::Collider>()->bounds();
    // The collider reaches 3 units further forward than the block's face at -3, so pulling in the
    // drawn walls must not touch it.
    EXPECT_NEAR(ride.min().z, -6, 1e-3);
}

// The clip climbs from y = 1 to y = 5 in 2 seconds, which is 2 units a second. The tolerance of
// 0.15 therefore allows a timing error of 0.075 seconds, a few steps' worth.
TEST(Animation, PlaysClipsOnKinematicBodiesInFixedSteps) {
    std::string error;
    auto t = content::ParseLevel("L", "Lift.json", Level(R"(,
        {"name": "Lift", "position": [0, 1, 0], "shape": {"type": "box", "size": [4, 0.5, 6]}, "body": "kinematic",
         "animations": {"clip": "Up", "clips": [{"name": "Up", "length": 2, "wrap": "pingpong",
                        "keys": [{"time": 0, "position": [0, 1, 0]}, {"time": 2, "position": [0, 5, 0]}]}]}})"),
                                error);
    ASSERT_TRUE(t) << error;
    engine::Engine e;
    e.Instantiate(*t);
    GameObject* lift = e.Find("Lift");
    auto* anim = lift->GetComponent<track::Animation>();
    ASSERT_NE(anim, nullptr);
    // Nothing has called Play yet: the clip named in the file's "clip" member starts by itself.
    EXPECT_TRUE(anim->IsPlaying("Up"));
    e.RunSeconds(1.0f);
    // After 1 second: 1 + 2 * 1 = 3, halfway up.
    EXPECT_NEAR(lift->transform().position().y, 3, 0.15);
    e.RunSeconds(2.0f);  // at 3 s it is on the way back down, at the middle again
    EXPECT_NEAR(lift->transform().position().y, 3, 0.15);

    // Stopped, it stays where it is; played backwards from the end it comes down from the top.
    anim->Stop();
    // Read after Stop and compared almost exactly, since even a small drift would mean that the
    // clip still moves the body.
    const float frozen = lift->transform().position().y;
    e.RunSeconds(0.5f);
    EXPECT_FLOAT_EQ(lift->transform().position().y, frozen);
    track::Animation::State* up = anim->GetState("Up");
    ASSERT_NE(up, nullptr);
    // Speed and time are set before Play, and the result depends on Play keeping both. Half a
    // second back from the end at 2 is clip time 1.5, so y = 1 + 2 * 1.5 = 4. Started from time 0,
    // the lift would be near the bottom instead.
    up->speed = -1;
    up->time = up->length;
    anim->Play("Up");
    e.RunSeconds(0.5f);
    EXPECT_NEAR(lift->transform().position().y, 4, 0.15);
}

TEST(Animation, WrapModes) {
    using W = track::Animation::WrapMode;
    struct Case {
        W wrap;
        float time, expected;
    };
    // All times are wrapped to a clip of length 2. Once and ClampForever hold the nearer end. Loop
    // counts a negative time back from the end, so -0.5 becomes 1.5, where a bare fmod would leave
    // it negative. PingPong repeats every 4: 3 is on the way back at 4 - 3 = 1, and 4.5 is 0.5
    // into the next round.
    const Case cases[] = {
        {W::Once, 3, 2},     {W::ClampForever, -1, 0}, {W::Loop, 2.5f, 0.5f},
        {W::Loop, -0.5f, 1.5f}, {W::PingPong, 3, 1},   {W::PingPong, 4.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(track::Animation::WrapTime(c.wrap, c.time, 2), c.expected, 1e-5);
    }
}
