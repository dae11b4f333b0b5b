/*
 * Checks how JSON text becomes live objects in two steps: ParseObjectTree turns the text into a
 * template, using the component types and layer names in the registry, and Engine::Instantiate
 * then builds the objects, sets the fields and links the references. Faults are reported by the
 * step that meets them. A broken structure makes the parse return nothing and fill the error text,
 * while a wrong field value only writes to the log during Instantiate and leaves the field at its
 * default. The fixture fills the registry before the parse.
 */
#include <gtest/gtest.h>

#include "platform/engine/Log.h"
#include "platform/engine/ObjectData.h"

using namespace engine;

namespace {
struct Pointer : Component {
    float speed = 1;
    Vec3 offset;
    Handle<GameObject> target;
    std::vector<Handle<GameObject>> many;
    // Copy of target taken in Awake: it would stay null if references were linked only afterwards.
    GameObject* seenAtAwake = nullptr;
    void Awake() override { seenAtAwake = target.get(); }
};

struct TreeFixture : ::testing::Test {
    ComponentRegistry registry;
    Engine e;
    void SetUp() override {
        registry.Register<Pointer>("Pointer", [](Pointer& p, const Fields& f) {
            f.Get("speed", p.speed);
            f.Get("offset", p.offset);
            // The setter keeps p by reference, so the component must not move before the object is
            // handed over.
            f.GetObject("target", [&p](GameObject* o) { p.target = o; });
            f.GetObjects("many", [&p](std::vector<GameObject*> v) {
                for (auto* o : v) p.many.emplace_back(o);
            });
        });
        registry.SetLayerResolver([](const std::string& n) { return n == "Ragdoll" ? 9 : -1; });
    }
};
}  // namespace

TEST_F(TreeFixture, BuildsTheTreeAndResolvesReferencesBeforeAwake) {
    std::string error;
    auto t = ParseObjectTree("Thing", "Thing.json", R"({
        "name": "Thing", "tag": "Player", "position": [1, 2, 3],
        "components": [{"type": "Pointer", "speed": 2.5, "offset": [0, 1, 0],
                        "target": {"ref": "Body/Head"}, "many": [{"ref": ""}, {"ref": "Body"}]}],
        "children": [{"name": "Body", "layer": "Ragdoll", "rotation": [0, 0, 90],
                      "children": [{"name": "Head", "position": [1, 0, 0], "active": false}]}]
    })", registry, error);
    ASSERT_TRUE(t) << error;
    GameObject& root = e.Instantiate(*t, {10, 0, 0}, Quat::Identity());
    auto* p = root.GetComponent<Pointer>();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->offset, Vec3(0, 1, 0));
    ASSERT_TRUE(p->target);
    EXPECT_EQ(p->target->name(), "Head");
    EXPECT_EQ(p->seenAtAwake, p->target.get());
    EXPECT_FALSE(p->target->activeSelf());
    ASSERT_EQ(p->many.size(), 2u);
    EXPECT_EQ(p->many[0].get(), &root);
    EXPECT_EQ(root.transform().Find("Body")->gameObject().layer(), 9);
    // Instantiate's position replaces the tree's own [1, 2, 3]: root (10, 0, 0) plus Head's (1, 0,
    // 0) turned to (0, 1, 0) gives (10, 1, 0).
    Vec3 head = p->target->transform().position();
    EXPECT_NEAR(head.x, 10, 1e-4);  // rotated 90 degrees about z: +x of Body points up
    EXPECT_NEAR(head.y, 1, 1e-4);
}

TEST_F(TreeFixture, StructuralErrorsNameTheFileAndMember) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]})",
         "Bad.json: children[0].components[0].type: unknown component type 'Nope'"},
        {R"({"name": "A", "position": [1, 2]})", "Bad.json: position: expected [x, y, z]"},
        {R"({"name": "A", "children": {}})", "Bad.json: children: expected a list"},
        {R"({"name": )", "Bad.json: not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseObjectTree("A", "Bad.json", c.text, registry, error));
        // rfind from position 0 matches only a prefix, so more detail may follow the expected
        // text.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    }
    // A tree nested 30,000 deep (children of children...) is refused before any walk of it could
    // exhaust the stack; brackets inside a text do not count.
    std::string deep = R"({"name": "[[[[{{{{", "children": [)";
    for (int i = 0; i < 30000; ++i) deep += R"({"children": [)";
    // Balances the opening pairs, so depth is the only reason to refuse the text.
    for (int i = 0; i < 30000; ++i) deep += "]}";
    deep += "]}";
    std::string error;
    EXPECT_FALSE(ParseObjectTree("A", "Deep.json", deep, registry, error));
    EXPECT_EQ(error, "Deep.json: nested deeper than 128 levels");
    // 200 brackets exceed the limit of 128 but all lie inside the name. The escaped quote must not
    // end the name for the depth count, or the { after it would be read as structure.
    const std::string shallow = R"({"name": ")" + std::string(200, '[') + R"(\"{"})";
    EXPECT_TRUE(ParseObjectTree("A", "Shallow.json", shallow, registry, error)) << error;
}

TEST_F(TreeFixture, WrongFieldTypesAreLoggedAndKeepTheDefault) {
    std::string error;
    auto t = ParseObjectTree("A", "Odd.json",
                             R"({"name": "A", "components": [{"type": "Pointer", "speed": "fast", "target": {"ref": "Missing"}}]})",
                             registry, error);
    ASSERT_TRUE(t) << error;
    // Capturing starts after the parse, so these messages come from Instantiate.
    Log::Capture log;
    auto* p = e.Instantiate(*t).GetComponent<Pointer>();
    EXPECT_FLOAT_EQ(p->speed, 1.0f);
    EXPECT_FALSE(p->target);
    EXPECT_TRUE(log.Contains("Odd.json: components[0].speed: expected a number"));
    EXPECT_TRUE(log.Contains("Odd.json: components[0].target: no object at 'Missing' in this tree"));
}
