#include <gtest/gtest.h>

#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"
#include "UiTestScene.h"

using namespace ui;
using namespace uitest;

namespace {

// The level list: a 1000-unit viewport over a row of 14 buttons, 100 wide with 10 between,
// no padding: content 1530 wide, 530 hidden.
class LevelList : public ::testing::Test {
protected:
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& view = MakeRect(e, "ScrollView", canvas.transform(), {0.5f, 0.5f}, {0, 0}, {1000, 200});
    Rect& content = MakeRect(e, "Content", view.transform(), {0, 0}, {0, 0}, {0, 200});
    ScrollRect* scroll = nullptr;
    std::vector<Button*> buttons;
    std::vector<int> clicked;

    void SetUp() override {
        view.gameObject().AddComponent<Image>().color.a = 0.1f;  // takes drags anywhere in the view
        view.gameObject().AddComponent<RectMask>();
        content.pivot = {0, 0};
        auto& row = content.gameObject().AddComponent<HorizontalLayout>();
        row.spacing = 10;
        row.fitWidth = true;
        scroll = &view.gameObject().AddComponent<ScrollRect>();
        scroll->content = &content;
        scroll->vertical = false;
        for (int n = 1; n <= 14; ++n) {
            Button& b = MakeButton(e, "Level" + std::to_string(n), content.transform(), {}, {100, 150});
            b.onClick.AddListener([this, n] { clicked.push_back(n); });
            buttons.push_back(&b);
        }
        e.Tick(1.0f / 60);
    }
    float ContentLeft() { return content.screenRect().min.x - view.screenRect().min.x; }
};

}  // namespace

TEST_F(LevelList, SettingTheNormalisedPositionMovesTheContent) {
    EXPECT_NEAR(content.size().x, 1530, 0.01f);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0, 1e-4);
    for (float pos : {0.4f, 1.0f, 0.0f, 0.9f}) {
        SCOPED_TRACE(pos);
        scroll->SetHorizontalNormalizedPosition(pos);
        EXPECT_NEAR(scroll->horizontalNormalizedPosition(), pos, 1e-4);
        EXPECT_NEAR(ContentLeft(), -530 * pos, 0.01f);
        e.RunFrames(30);
        EXPECT_NEAR(scroll->horizontalNormalizedPosition(), pos, 1e-4) << "inside the range it stays put";
    }
}

TEST_F(LevelList, PositionsBeyondTheEndAreAppliedAsGiven) {
    scroll->SetHorizontalNormalizedPosition(1.4f);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 1.4f, 1e-4);
    EXPECT_NEAR(ContentLeft(), -530 * 1.4f, 0.01f) << "the content moves past its end";
    // The default elastic view springs back to the end.
    e.RunSeconds(2);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 1.0f, 1e-3);

    scroll->movementType = ScrollRect::MovementType::Unrestricted;
    scroll->SetHorizontalNormalizedPosition(1.4f);
    e.RunSeconds(2);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 1.4f, 1e-4) << "unrestricted views stay beyond the end";

    scroll->movementType = ScrollRect::MovementType::Clamped;
    e.Tick(1.0f / 60);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 1.0f, 1e-4) << "clamped views snap back at once";
}

TEST_F(LevelList, DraggingScrollsAndCancelsTheButtonUnderTheFinger) {
    // Press on level 2 and drag 200 to the left: the list follows from where the drag began (once
    // the finger had moved past the threshold, 20 in), and the button is not clicked.
    const Vec2 start = buttons[1]->GetComponent<Rect>()->screenCenter();
    Frame(e).Touch(0, start, true).Run();
    EXPECT_TRUE(buttons[1]->isPressed());
    for (int i = 1; i <= 10; ++i) Frame(e).Touch(0, start - Vec2{20.0f * i, 0}, true).Run();
    EXPECT_FALSE(buttons[1]->isPressed()) << "the drag took the press over";
    EXPECT_NEAR(ContentLeft(), -180, 0.01f);
    Frame(e).Touch(0, start - Vec2{200, 0}, false).Run();
    e.RunSeconds(3);
    EXPECT_TRUE(clicked.empty());
    EXPECT_LT(ContentLeft(), -180) << "the list coasts on after the finger lifts";
    EXPECT_GE(ContentLeft(), -530.01f) << "and stays within its ends";

    // A tap without moving still clicks a level.
    const Vec2 at = buttons[9]->GetComponent<Rect>()->screenCenter();
    Frame(e).Touch(1, at, true).Run();
    Frame(e).Touch(1, at, false).Run();
    EXPECT_EQ(clicked, std::vector<int>{10});

    // Buttons scrolled out of the view are clipped away and cannot be pressed there.
    scroll->SetHorizontalNormalizedPosition(0);
    e.Tick(1.0f / 60);
    UiSystem& ui = e.Service<UiSystem>();
    EXPECT_FALSE(ui.Press(buttons[13]->gameObject()));
}
