/*
 * Builds screens from JSON text and checks both the resulting components and the log. Each test
 * registers the UI component types, parses a template against that registry and then instantiates
 * it in a fresh engine. The first test follows a valid screen through layout, a click and an
 * animator transition. The second feeds in bad member values and expects the objects to be built
 * anyway, with each problem logged by file and path.
 */
#include <gtest/gtest.h>

#include "platform/engine/Log.h"
#include "platform/engine/ObjectData.h"
#include "platform/ui/Ui.h"
#include "UiTestScene.h"

using namespace ui;

TEST(UiRegistry, ScreenTemplateFromJsonBuildsAWorkingScreen) {
    engine::ComponentRegistry registry;
    RegisterUiComponents(registry);
    std::string error;
    auto t = engine::ParseObjectTree("LevelSelect", "LevelSelect.json", R"({
      "name": "LevelSelect",
      "components": [{"type": "Canvas", "referenceResolution": [1280, 720], "matchWidthOrHeight": 1, "sortOrder": 2}],
      "children": [
        {"name": "View",
         "components": [
           {"type": "Rect", "anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [40, 100], "offsetMax": [-40, -100]},
           {"type": "Image", "color": [0, 0, 0, 0.3], "shape": "RoundedRectangle", "cornerRadius": 12},
           {"type": "RectMask"},
           {"type": "ScrollRect", "content": {"ref": "View/Content"}, "vertical": false, "movementType": "Clamped"}],
         "children": [
           {"name": "Content",
            "components": [
              {"type": "Rect", "anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0, 0.5], "sizeDelta": [0, 0]},
              {"type": "HorizontalLayout", "spacing": 12, "padding": [10, 10, 20, 20], "fitWidth": true,
               "childAlignment": "MiddleLeft"}],
            "children": [
              {"name": "Level1", "components": [
                {"type": "Rect", "sizeDelta": [150, 200]},
                {"type": "Image", "imageType": "Filled", "fillMethod": "Radial360", "fillAmount": 0.5},
                {"type": "Button", "pressedColor": [1, 0, 0]},
                {"type": "Animator", "parameters": [{"name": "Start", "kind": "Bool", "default": false}],
                 "states": [
                   {"name": "Idle"},
                   {"name": "Pulse", "loop": true, "tracks": [
                     {"property": "ScaleX", "interpolation": "Smooth", "keys": [[0, 1], [0.5, 1.1], [1, 1]]}]}],
                 "transitions": [{"from": "Idle", "to": "Pulse", "conditions": [{"mode": "If", "parameter": "Start"}]}]}],
               "children": [
                 {"name": "Label", "components": [
                   {"type": "Rect", "stretch": true},
                   {"type": "Text", "text": "1", "fontSize": 48, "alignment": "MiddleCenter", "bold": true}]}]}]}]}]
    })", registry, error);
    // The template is dereferenced below, so a failed parse has to end the test here, with the
    // parser's message as the output.
    ASSERT_TRUE(t) << error;

    engine::Engine e;
    engine::GameObject& root = e.Instantiate(*t);
    e.Tick(1.0f / 60);
    EXPECT_EQ(root.GetComponent<Canvas>()->sortOrder, 2);
    engine::GameObject* view = e.Find("LevelSelect/View");
    ASSERT_TRUE(view);
    auto* scroll = view->GetComponent<ScrollRect>();
    // The reference in the JSON is "View/Content", without the root's name, while Find takes the
    // path from the root object down. The scroll view also names its content ahead of the child's
    // own entry in the text.
    EXPECT_EQ(scroll->content.get(), e.Find("LevelSelect/View/Content")->GetComponent<Rect>());
    EXPECT_EQ(scroll->movementType, ScrollRect::MovementType::Clamped);
    // The view is stretched across the canvas with insets of 40 on each side: 1280 - 40 - 40 =
    // 1200.
    EXPECT_NEAR(view->GetComponent<Rect>()->screenRect().width(), 1200, 0.01f);
    engine::GameObject* level = e.Find("LevelSelect/View/Content/Level1");
    ASSERT_TRUE(level);
    // The view's left inset of 40 plus the row's left padding of 10 puts the first level at 50.
    EXPECT_NEAR(level->GetComponent<Rect>()->screenRect().min.x, 50, 0.01f);
    EXPECT_EQ(level->GetComponent<Image>()->fillMethod, FillMethod::Radial360);
    // The JSON gives three components, so the alpha of 1 is filled in on reading.
    EXPECT_EQ(level->GetComponent<Button>()->pressedColor, (engine::Color{1, 0, 0, 1}));
    auto* label = e.Find("LevelSelect/View/Content/Level1/Label")->GetComponent<Text>();
    EXPECT_EQ(label->alignment, TextAnchor::MiddleCenter);
    EXPECT_TRUE(label->bold);

    // The button works from data, and its animator runs the transitions read from it.
    int clicks = 0;
    level->GetComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    EXPECT_TRUE(e.Service<UiSystem>().Click(*level));
    EXPECT_EQ(clicks, 1);
    auto* anim = level->GetComponent<Animator>();
    // Start defaults to false, so the click and the frame already run have not moved the animator
    // out of its first state.
    EXPECT_TRUE(anim->IsInState("Idle"));
    anim->SetBool("Start", true);
    // Twenty frames are about 0.33 s, two thirds of the way to the 1.1 key at 0.5 s. A straight
    // line would give about 1.067 there, so the 1.05 bound below leaves room for a frame spent on
    // the transition. Running for about a whole second would bring the looping scale back near 1
    // and fail the check.
    e.RunFrames(20, 1.0f / 60);
    EXPECT_TRUE(anim->IsInState("Pulse"));
    EXPECT_GT(level->transform().localScale().x, 1.05f);
}

TEST(UiRegistry, BadMembersAreReportedWithFileAndPath) {
    engine::ComponentRegistry registry;
    RegisterUiComponents(registry);
    std::string error;
    auto t = engine::ParseObjectTree("Broken", "Broken.json", R"({
      "name": "Broken",
      "components": [
        {"type": "Text", "alignment": "Centre", "fontSize": "big"},
        {"type": "Animator", "states": [{"name": "A", "tracks": [{"property": "PositionX", "keys": [[0]]}]}]}]
    })", registry, error);
    // Wrong member values do not fail the parse: the text is well formed and its component types
    // are registered, so a template still comes back.
    ASSERT_TRUE(t) << error;
    // The capture has to exist before Instantiate, since the messages checked below are logged
    // while the components are being created.
    engine::Log::Capture log;
    engine::Engine e;
    engine::GameObject& obj = e.Instantiate(*t);
    // Paths count from zero, in the order of the JSON lists, so components[0] is the Text and
    // components[1] the Animator. "Centre" is not one of the alignment names, and the message
    // lists those that are.
    EXPECT_TRUE(log.ContainsSubstring("Broken.json: components[0].alignment: expected one of UpperLeft"));
    EXPECT_TRUE(log.ContainsSubstring("Broken.json: components[0].fontSize: expected a number"));
    // The single key [0] has a time but no value. The error names the whole keys list, not the
    // entry inside it.
    EXPECT_TRUE(log.ContainsSubstring("Broken.json: components[1].states[0].tracks[0].keys: expected a list of [time, value]"));
    EXPECT_EQ(obj.GetComponent<Text>()->alignment, TextAnchor::UpperLeft) << "the default stays";
    // A bad track does not cost the animator its state: A is still there by name.
    EXPECT_TRUE(obj.GetComponent<Animator>()->HasState("A"));
}
