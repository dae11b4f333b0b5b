#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"
#include "UiTestScene.h"

using namespace ui;
using namespace uitest;

namespace {

// A control of the ride screen: start while pressed, stop when released, plus clicks.
struct Journal {
    std::vector<std::string> lines;
    void Bind(Button& b, const std::string& name) {
        b.onPointerDown.AddListener([this, name](const PointerEventData&) { lines.push_back(name + " start"); });
        b.onPointerUp.AddListener([this, name](const PointerEventData&) { lines.push_back(name + " stop"); });
        b.onClick.AddListener([this, name] { lines.push_back(name + " click"); });
    }
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

// Records enter/exit/down of a plain handler component (like the branding logos).
struct Hover : engine::Component, IPointerEnterHandler, IPointerExitHandler, IPointerDownHandler {
    std::vector<std::string>* out = nullptr;
    explicit Hover(std::vector<std::string>* o) : out(o) {}
    void OnPointerEnter(const PointerEventData&) override { out->push_back(gameObject().name() + " enter"); }
    void OnPointerExit(const PointerEventData&) override { out->push_back(gameObject().name() + " exit"); }
    void OnPointerDown(const PointerEventData&) override { out->push_back(gameObject().name() + " down"); }
};

class RideControls : public ::testing::Test {
protected:
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Button& throttle = MakeButton(e, "Throttle", canvas.transform(), {1100, 600}, {160, 160});
    Button& lean = MakeButton(e, "Lean", canvas.transform(), {180, 600}, {160, 160});
    Journal j;

    void SetUp() override {
        e.input().SetMultiTouchEnabled(true);
        j.Bind(throttle, "throttle");
        j.Bind(lean, "lean");
        e.Tick(1.0f / 60);
    }
};

}  // namespace

TEST_F(RideControls, PressAndReleaseReachTheSameButtonWhenTheFingerSlidesOff) {
    Frame(e).Touch(0, {1100, 600}, true).Run();
    EXPECT_EQ(j.Take(), (Lines{"throttle start"}));
    EXPECT_TRUE(throttle.isPressed());
    // The finger slides across the screen onto the other button and lifts there.
    Frame(e).Touch(0, {700, 600}, true).Run();
    Frame(e).Touch(0, {180, 600}, true).Run();
    EXPECT_EQ(j.Take(), Lines{}) << "moving over another button neither stops nor starts anything";
    Frame(e).Touch(0, {180, 600}, false).Run();
    EXPECT_EQ(j.Take(), (Lines{"throttle stop"})) << "released over the lean button: the throttle stops, no click";
    EXPECT_FALSE(throttle.isPressed());
    EXPECT_FALSE(lean.isPressed());
    Frame(e).Run();
    EXPECT_EQ(j.Take(), Lines{});
}

TEST_F(RideControls, TwoFingersHoldTwoButtonsAtOnce) {
    Frame(e).Touch(0, {1100, 600}, true).Run();
    Frame(e).Touch(0, {1101, 601}, true).Touch(1, {180, 600}, true).Run();
    EXPECT_EQ(j.Take(), (Lines{"throttle start", "lean start"}));
    EXPECT_TRUE(throttle.isPressed());
    EXPECT_TRUE(lean.isPressed());
    for (int i = 0; i < 10; ++i) Frame(e).Run();
    EXPECT_EQ(j.Take(), Lines{}) << "held buttons stay held";
    Frame(e).Touch(0, {1101, 601}, false).Run();
    EXPECT_EQ(j.Take(), (Lines{"throttle stop", "throttle click"}));
    EXPECT_TRUE(lean.isPressed()) << "lifting one finger leaves the other button held";
    Frame(e).Touch(1, {180, 600}, false).Run();
    EXPECT_EQ(j.Take(), (Lines{"lean stop", "lean click"}));
}

TEST_F(RideControls, ClickOnlyWhenReleasedOverTheButton) {
    // Tapped within one frame: down and up in the same frame still press and click.
    Frame(e).Touch(3, {1100, 600}, true).Touch(3, {1100, 600}, false).Run();
    EXPECT_EQ(j.Take(), (Lines{"throttle start", "throttle stop", "throttle click"}));
    // Pressed, slid off onto empty screen, back on, released: a click (it ended over the button).
    Frame(e).Touch(0, {1100, 600}, true).Run();
    Frame(e).Touch(0, {700, 300}, true).Run();
    Frame(e).Touch(0, {1090, 590}, true).Run();
    Frame(e).Touch(0, {1090, 590}, false).Run();
    EXPECT_EQ(j.Take(), (Lines{"throttle start", "throttle stop", "throttle click"}));
    // The mouse: pressed on the button, released beside it.
    Frame(e).Mouse({1100, 600}).Run();
    Frame(e).Mouse({1100, 600}).MouseButton(true).Run();
    Frame(e).Mouse({900, 600}).Run();
    Frame(e).Mouse({900, 600}).MouseButton(false).Run();
    EXPECT_EQ(j.Take(), (Lines{"throttle start", "throttle stop"}));
    // A non-interactable button neither starts nor clicks.
    throttle.interactable = false;
    Frame(e).Touch(0, {1100, 600}, true).Run();
    Frame(e).Touch(0, {1100, 600}, false).Run();
    EXPECT_EQ(j.Take(), Lines{});
}

TEST_F(RideControls, EveryStartIsMatchedByOneStop) {
    // Focus lost while held: the finger is cancelled, the control stops, nothing clicks.
    Frame(e).Touch(0, {1100, 600}, true).Run();
    e.input().BeginFrame();
    e.input().ReleaseAll();
    e.Tick(1.0f / 60);
    EXPECT_EQ(j.Take(), (Lines{"throttle start", "throttle stop"}));
    Frame(e).Run();

    // The ride screen is hidden while the finger still holds the button: it stops at once and the
    // later release, over the button shown again, neither stops nor clicks it.
    Frame(e).Touch(1, {180, 600}, true).Run();
    lean.gameObject().SetActive(false);
    EXPECT_EQ(j.Take(), (Lines{"lean start", "lean stop"}));
    lean.gameObject().SetActive(true);
    Frame(e).Touch(1, {180, 600}, false).Run();
    EXPECT_EQ(j.Take(), Lines{});
}

TEST_F(RideControls, ScriptedPressesUseTheSameDispatch) {
    EXPECT_TRUE(e.Service<UiSystem>().Press(throttle.gameObject(), 0));
    EXPECT_TRUE(e.Service<UiSystem>().Press(lean.gameObject(), 1));
    EXPECT_EQ(j.Take(), (Lines{"throttle start", "lean start"}));
    e.Service<UiSystem>().MoveTo({640, 100}, 0);
    e.Service<UiSystem>().Release(0);
    EXPECT_TRUE(e.Service<UiSystem>().Release(lean.gameObject(), 1));
    EXPECT_EQ(j.Take(), (Lines{"throttle stop", "lean stop", "lean click"}));
    EXPECT_TRUE(e.Service<UiSystem>().Click(throttle.gameObject()));
    EXPECT_EQ(j.Take(), (Lines{"throttle start", "throttle stop", "throttle click"}));
}

TEST(PointerTargets, TopmostTakesThePressAndInvisibleGroupsBlockOrPass) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Journal j;
    Button& below = MakeButton(e, "Below", canvas.transform(), {640, 360}, {200, 200});
    Button& above = MakeButton(e, "Above", canvas.transform(), {700, 360}, {100, 100});
    j.Bind(below, "below");
    j.Bind(above, "above");
    // A later sibling is drawn on top and hit first; outside it the one below is hit.
    UiSystem& ui = e.Service<UiSystem>();
    e.Tick(1.0f / 60);
    EXPECT_EQ(ui.Raycast({700, 360}), &above.gameObject());
    EXPECT_EQ(ui.Raycast({600, 360}), &below.gameObject());
    EXPECT_EQ(ui.RaycastAll({700, 360}).size(), 2u);

    // A child of the button (its caption) bubbles the press up to the button.
    Rect& caption = MakeRect(e, "Caption", above.transform(), {0.5f, 0.5f}, {}, {80, 30});
    caption.gameObject().AddComponent<Text>("GO");
    EXPECT_TRUE(ui.Click(above.gameObject()));
    EXPECT_EQ(j.Take(), (Lines{"above start", "above stop", "above click"}));

    // A fully transparent full-screen panel still blocks...
    Rect& overlay = MakeRect(e, "Overlay", canvas.transform(), {0, 0}, {}, {});
    overlay.Stretch();
    overlay.gameObject().AddComponent<Image>();
    auto& group = overlay.gameObject().AddComponent<CanvasGroup>();
    group.alpha = 0;
    {
        engine::Log::Capture log;
        EXPECT_FALSE(ui.Click(below.gameObject()));
        EXPECT_TRUE(log.ContainsSubstring("'Overlay' is on top"));
    }
    ui.PressAt({560, 360});
    ui.Release();
    EXPECT_EQ(j.Take(), Lines{});
    // ...until it stops blocking raycasts, and an inactive one blocks nothing either.
    group.blocksRaycasts = false;
    EXPECT_TRUE(ui.Click(below.gameObject()));
    EXPECT_EQ(j.Take(), (Lines{"below start", "below stop", "below click"}));
    group.blocksRaycasts = true;
    overlay.gameObject().SetActive(false);
    EXPECT_TRUE(ui.Click(below.gameObject()));
    EXPECT_EQ(j.Take(), (Lines{"below start", "below stop", "below click"}));

    // A non-interactable group greys its buttons out but still takes the press.
    auto& panelGroup = above.gameObject().AddComponent<CanvasGroup>();
    panelGroup.interactable = false;
    EXPECT_TRUE(ui.Click(above.gameObject()));
    EXPECT_EQ(j.Take(), Lines{});
    EXPECT_EQ(above.currentState(), Button::State::Disabled);
}

TEST(PointerTargets, HigherSortOrderCanvasIsOnTop) {
    engine::Engine e;
    Canvas& top = MakeCanvas(e, "Popup", 5);
    Canvas& bottom = MakeCanvas(e, "Screen", 0);
    Button& a = MakeButton(e, "PopupButton", top.transform(), {640, 360});
    Button& b = MakeButton(e, "ScreenButton", bottom.transform(), {640, 360});
    e.Tick(1.0f / 60);
    EXPECT_EQ(e.Service<UiSystem>().Raycast({640, 360}), &a.gameObject());
    top.SetEnabled(false);
    e.Tick(1.0f / 60);
    EXPECT_EQ(e.Service<UiSystem>().Raycast({640, 360}), &b.gameObject());
}

TEST(PointerTargets, HoverEntersAndLeavesTheChainOfObjects) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    std::vector<std::string> log;
    Rect& panel = MakeRect(e, "Panel", canvas.transform(), {0, 0}, {300, 300}, {400, 400});
    panel.gameObject().AddComponent<Image>();
    panel.gameObject().AddComponent<Hover>(&log);
    Rect& logo = MakeRect(e, "Logo", panel.transform(), {0.5f, 0.5f}, {}, {100, 100});
    logo.gameObject().AddComponent<Image>();
    logo.gameObject().AddComponent<Hover>(&log);
    e.Tick(1.0f / 60);
    Frame(e).Run();
    EXPECT_TRUE(log.empty()) << "a mouse that never reported anything hovers nothing";

    Frame(e).Mouse({150, 150}).Run();
    EXPECT_EQ(log, (Lines{"Panel enter"}));
    Frame(e).Mouse({300, 300}).Run();
    EXPECT_EQ(log, (Lines{"Panel enter", "Logo enter"})) << "the panel stays entered";
    Frame(e).Mouse({300, 300}).MouseButton(true).Run();
    Frame(e).Mouse({150, 150}).MouseButton(false).Run();
    Frame(e).Mouse({900, 650}).Run();
    EXPECT_EQ(log, (Lines{"Panel enter", "Logo enter", "Logo down", "Logo exit", "Panel exit"}));
}

TEST(PointerTargets, AHandlerMaySwitchTheSceneAway) {
    // Outside a frame a scene switch destroys the old scene at once, the pressed button included.
    engine::Engine e;
    int clicks = 0;
    e.RegisterScene(0, {"with button", {[&clicks](engine::Engine& en) {
                            Canvas& canvas = MakeCanvas(en);
                            Button& b = MakeButton(en, "Play", canvas.transform(), {640, 360}, {200, 100});
                            b.onPointerUp.AddListener([&en](const PointerEventData&) { en.LoadScene(1); });
                            b.onClick.AddListener([&clicks] { ++clicks; });
                        }}});
    e.RegisterScene(1, {"empty", {}});
    e.LoadScene(0);
    e.Tick(1.0f / 60);
    engine::GameObject* play = e.Find("Play");
    ASSERT_NE(play, nullptr);
    e.Service<UiSystem>().Click(*play);
    EXPECT_EQ(e.activeSceneIndex(), 1);
    EXPECT_EQ(e.Find("Play"), nullptr);
    EXPECT_EQ(clicks, 0);  // the button was gone before its click
    e.Tick(1.0f / 60);
}
