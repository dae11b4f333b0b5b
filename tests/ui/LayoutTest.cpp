/*
 * Checks where rects end up on screen, from the canvas scale through anchors and parent transforms
 * to the layout groups. Tests build a small tree under a canvas, tick the engine once so layout
 * runs, and then read screen rects, which are in pixels with y growing downwards; sizes and
 * offsets set on a Rect are in canvas units. A change made after a tick needs another tick before
 * the rects are read again. The two scale tests need no engine and ask a bare Canvas directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/LayoutGroup.h"
#include "UiTestScene.h"

using namespace ui;
using namespace uitest;

namespace {

struct ScreenCase {
    int width, height;
    float scale;  // expected pixels per reference unit (1280 x 720 reference, match 0.5)
};

void ExpectRect(const RectF& got, const RectF& want, float tol = 0.01f) {
    EXPECT_NEAR(got.min.x, want.min.x, tol);
    EXPECT_NEAR(got.min.y, want.min.y, tol);
    EXPECT_NEAR(got.max.x, want.max.x, tol);
    EXPECT_NEAR(got.max.y, want.max.y, tol);
}

}  // namespace

class AnchoredLayout : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(AnchoredLayout, RectsFollowTheScaledCanvas) {
    const ScreenCase& c = GetParam();
    engine::Engine e;
    e.SetScreenSize(c.width, c.height);
    Canvas& canvas = MakeCanvas(e);
    // Bottom-right corner, 20 in from the right and 10 up from the bottom.
    Rect& corner = MakeRect(e, "Corner", canvas.transform(), {1, 1}, {-20, -10}, {100, 50});
    // With the pivot on the same corner as the anchor, the offset of -20, -10 places the rect's
    // bottom-right corner; a centred pivot would push half of the rect further out.
    corner.pivot = {1, 1};
    // Fills the screen with a margin of 10 all round.
    Rect& panel = MakeRect(e, "Panel", canvas.transform(), {0, 0}, {0, 0}, {0, 0});
    panel.SetAnchors({0, 0}, {1, 1});
    panel.SetOffsets({10, 10}, {-10, -10});
    // Centred in the corner rect.
    Rect& dot = MakeRect(e, "Dot", corner.transform(), {0.5f, 0.5f}, {0, 0}, {20, 20});
    e.Tick(1.0f / 60);

    // Expected pixel positions are unit distances times s, measured from the screen edge the rect
    // is anchored to. The corner's left edge is 20 + 100 = 120 units from the right, so at scale 2
    // on a 2560 wide screen it lies at 2320.
    const float s = c.scale, W = static_cast<float>(c.width), H = static_cast<float>(c.height);
    EXPECT_NEAR(canvas.scale(), s, 1e-3);
    ExpectRect(corner.screenRect(), {{W - 120 * s, H - 60 * s}, {W - 20 * s, H - 10 * s}}, 0.05f);
    ExpectRect(panel.screenRect(), {{10 * s, 10 * s}, {W - 10 * s, H - 10 * s}}, 0.05f);
    // size() is in canvas units, so the screen width is divided by the scale first: 2560 / 2 - 20
    // = 1260.
    EXPECT_NEAR(panel.size().x, W / s - 20, 0.01f);
    const Vec2 mid = dot.screenCenter();
    // The middle of the corner rect is 20 + 50 units from the right and 10 + 25 from the bottom.
    EXPECT_NEAR(mid.x, W - 70 * s, 0.05f);
    EXPECT_NEAR(mid.y, H - 35 * s, 0.05f);
    EXPECT_NEAR(dot.screenRect().width(), 20 * s, 0.05f);
}

// A match of 0.5 gives the geometric mean of the two ratios: for 2400 x 1080 that is sqrt(1.875 *
// 1.5) = 1.67705.
INSTANTIATE_TEST_SUITE_P(Screens, AnchoredLayout,
                         ::testing::Values(ScreenCase{1280, 720, 1.0f}, ScreenCase{2560, 1440, 2.0f},
                                           ScreenCase{1920, 1080, 1.5f},
                                           // 4:3: halfway (in log scale) between matching width (1) and height (1.422)
                                           ScreenCase{1280, 1024, 1.19257f},
                                           ScreenCase{2400, 1080, 1.67705f}));

TEST(Canvas, MatchWidthOrHeightPicksTheAxis) {
    Canvas c;
    c.matchWidthOrHeight = 0;
    // The width ratio is 2560 / 1280 = 2 and the height ratio 720 / 720 = 1, so the two ends of
    // the match setting give different answers.
    EXPECT_FLOAT_EQ(c.ScaleFor({2560, 720}), 2.0f);
    c.matchWidthOrHeight = 1;
    EXPECT_FLOAT_EQ(c.ScaleFor({2560, 720}), 1.0f);
    c.scaleMode = Canvas::ScaleMode::ConstantPixelSize;
    c.scaleFactor = 3;
    EXPECT_FLOAT_EQ(c.ScaleFor({2560, 720}), 3.0f);
}

TEST(Canvas, ShrinkToFitKeepsTheWholeReferenceOnEveryShapeOfScreen) {
    Canvas c;
    c.scaleMode = Canvas::ScaleMode::ShrinkToFit;
    struct Case {
        float width, height, scale;
    };
    // 4:3 to 21:9, small to large: the smaller ratio wins, so 1280 x 720 units always fit.
    for (const Case& k : {Case{800, 600, 0.625f}, Case{1280, 720, 1}, Case{1920, 1080, 1.5f}, Case{1024, 768, 0.8f},
                          Case{2560, 1080, 1.5f}, Case{3440, 1440, 2}}) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
        const float s = c.ScaleFor({k.width, k.height});
        EXPECT_FLOAT_EQ(s, k.scale);
        // One axis fits exactly and the other has room to spare: 800 x 600 at 0.625 shows 1280 x
        // 960 units. The slack absorbs float rounding on the exact axis.
        EXPECT_GE(k.width / s, 1280 - 1e-3f);
        EXPECT_GE(k.height / s, 720 - 1e-3f);
    }
}

TEST(RectLayout, ParentRotationAndScaleCarryChildrenAndHitTests) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& parent = MakeRect(e, "Parent", canvas.transform(), {0.5f, 0.5f}, {0, 0}, {100, 100});
    parent.transform().SetLocalScale({2, 2, 1});
    parent.transform().SetLocalEulerAngles({0, 0, 90});
    Rect& child = MakeRect(e, "Child", parent.transform(), {0.5f, 0.5f}, {50, 0}, {20, 10});
    e.Tick(1.0f / 60);

    // 50 to the right of the parent's centre, doubled and turned a quarter counter-clockwise: up.
    const Vec2 c = child.screenCenter();
    EXPECT_NEAR(c.x, 640, 0.01f);
    EXPECT_NEAR(c.y, 360 - 100, 0.01f);
    // The child is 20 wide along the parent's x, which now runs up the screen: 40 px tall, 20 wide.
    EXPECT_NEAR(child.screenRect().height(), 40, 0.01f);
    EXPECT_NEAR(child.screenRect().width(), 20, 0.01f);
    // The turned child covers x 630 to 650 and y 240 to 280. Both points would give the opposite
    // answer if the hit test scaled the child but ignored the rotation, as it would then be 40
    // wide and 20 tall.
    EXPECT_TRUE(child.ContainsScreenPoint({640, 260 + 19}));
    EXPECT_FALSE(child.ContainsScreenPoint({640 + 15, 260}));
}

TEST(LayoutGroups, HorizontalLayoutPlacesCreatedChildrenInOrder) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& container = MakeRect(e, "Container", canvas.transform(), {0, 0.5f}, {0, 0}, {0, 120});
    // The left-hand pivot holds the container's left edge at x = 0 while fitWidth widens it; with
    // a centred pivot the buttons' expected positions would shift.
    container.pivot = {0, 0.5f};
    auto& row = container.gameObject().AddComponent<HorizontalLayout>();
    row.spacing = 10;
    row.padding = {20, 30, 5, 5};
    row.childAlignment = TextAnchor::MiddleLeft;
    row.fitWidth = true;

    // Buttons made from a template at run time, parented without keeping their own position.
    const engine::Template buttonTemplate("LevelButton", [](engine::Engine& en) -> GameObject& {
        GameObject& b = en.CreateGameObject("LevelButton");
        auto& r = b.AddComponent<Rect>();
        r.sizeDelta = {80, 100};
        // A deliberately far-off position, which the row has to overwrite for the checks below to
        // hold.
        r.anchoredPosition = {999, 999};
        b.AddComponent<Image>();
        b.AddComponent<Button>();
        return b;
    });
    std::vector<Rect*> buttons;
    for (int n = 1; n <= 14; ++n) {
        GameObject& b = e.Instantiate(buttonTemplate, &container.transform());
        b.SetName("Level" + std::to_string(n));
        buttons.push_back(b.GetComponent<Rect>());
    }
    e.Tick(1.0f / 60);

    // Left padding, 14 widths, 13 gaps and right padding add up to 1300; there is no gap after the
    // last button.
    EXPECT_NEAR(container.size().x, 20 + 14 * 80 + 13 * 10 + 30, 0.01f) << "the container grows with its children";
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        const RectF r = buttons[i]->screenRect();
        // Each step is a button's width plus the spacing, 80 + 10.
        EXPECT_NEAR(r.min.x, 20 + i * 90.0f, 0.01f);
        EXPECT_NEAR(r.width(), 80, 0.01f);
        EXPECT_NEAR(r.center().y, 360, 0.01f);
    }

    // A hidden child leaves no gap.
    buttons[1]->gameObject().SetActive(false);
    e.Tick(1.0f / 60);
    // The third button takes the second slot, so the hidden one gives up both its width and its
    // spacing.
    EXPECT_NEAR(buttons[2]->screenRect().min.x, 20 + 90, 0.01f);
}

TEST(LayoutGroups, VerticalLayoutExpandsAcrossAndCentres) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    // The default pivot is the centre, so the column covers x 100 to 300 and y 0 to 400.
    Rect& column = MakeRect(e, "Column", canvas.transform(), {0, 0}, {200, 200}, {200, 400});
    auto& v = column.gameObject().AddComponent<VerticalLayout>();
    v.spacing = 4;
    v.padding = {10, 10, 0, 0};
    // Expanding replaces the children's width of 50 with the column's 200 less 10 of padding on
    // each side; their heights stay as set and go into the 104 total.
    v.expandCrossAxis = true;
    v.childAlignment = TextAnchor::MiddleCenter;
    Rect& a = MakeRect(e, "A", column.transform(), {0, 0}, {}, {50, 40});
    Rect& b = MakeRect(e, "B", column.transform(), {0, 0}, {}, {50, 60});
    e.Tick(1.0f / 60);
    // 104 tall block centred in 400: starts 148 below the column's top (column top is 0).
    EXPECT_NEAR(a.screenRect().min.y, 148, 0.01f);
    EXPECT_NEAR(b.screenRect().min.y, 148 + 44, 0.01f);
    EXPECT_NEAR(a.screenRect().width(), 180, 0.01f);
    EXPECT_NEAR(a.screenRect().min.x, 110, 0.01f);
}

TEST(LayoutGroups, GridFillsRowsWithFixedColumns) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& area = MakeRect(e, "Grid", canvas.transform(), {0, 0}, {0, 0}, {0, 0});
    // Keeps the grid's top-left corner at the screen's origin as it grows from zero size, so cell
    // positions can be read as plain offsets.
    area.pivot = {0, 0};
    auto& g = area.gameObject().AddComponent<GridLayout>();
    g.cellSize = {50, 30};
    g.spacing = {5, 5};
    g.constraint = GridLayout::Constraint::FixedColumnCount;
    g.constraintCount = 3;
    g.fitWidth = g.fitHeight = true;
    std::vector<Rect*> cells;
    // Anchor and size are unlike what the grid wants, to show that it sets both place and size
    // itself.
    for (int i = 0; i < 7; ++i) cells.push_back(&MakeRect(e, "Cell", area.transform(), {0.5f, 0.5f}, {}, {1, 1}));
    e.Tick(1.0f / 60);
    // Seven cells in three columns need three rows: 3 * 50 + 2 * 5 = 160 wide and 3 * 30 + 2 * 5 =
    // 100 tall.
    EXPECT_NEAR(area.size().x, 160, 0.01f);
    EXPECT_NEAR(area.size().y, 100, 0.01f);
    // Cells run row by row, so index 4 is row 1, column 1, at (50 + 5, 30 + 5), and index 6 starts
    // row 2 at y = 2 * 35.
    EXPECT_NEAR(cells[4]->screenRect().min.x, 55, 0.01f);
    EXPECT_NEAR(cells[4]->screenRect().min.y, 35, 0.01f);
    EXPECT_NEAR(cells[6]->screenRect().min.y, 70, 0.01f);
    EXPECT_NEAR(cells[6]->screenRect().width(), 50, 0.01f);
}
