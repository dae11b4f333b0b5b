// Drawing into a real Dear ImGui draw list (no window: a context with a built font atlas).

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>

#include "platform/gui/GuiShapes.h"
#include "platform/ui/ParticleEmitter.h"
#include "platform/ui/Text.h"
#include "UiTestScene.h"

using namespace ui;
using namespace uitest;

namespace {

class ImGuiFrame : public ::testing::Test {
protected:
    ImGuiContext* ctx = nullptr;
    void SetUp() override {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = {2560, 1440};
        io.DeltaTime = 1.0f / 60;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(ctx); }

    // Runs one ImGui frame in which the UI draws; returns the bounds of what it drew (a shape
    // quad counts with its corners, four vertices).
    static RectF Draw(UiSystem& ui, int* vertices = nullptr) {
        ImGui::NewFrame();
        ImDrawList& dl = *ImGui::GetBackgroundDrawList();
        const int before = dl.VtxBuffer.Size;
        ui.DrawGui(dl);
        RectF b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        auto add = [&](Vec2 p) {
            b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
            b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
        };
        for (int i = before; i < dl.VtxBuffer.Size; ++i) add({dl.VtxBuffer[i].pos.x, dl.VtxBuffer[i].pos.y});
        int shapes = 0;
        for (const ImDrawCmd& cmd : dl.CmdBuffer)
            if (const gui::ShapeQuad* s = gui::ShapeOf(cmd)) {
                ++shapes;
                const float reach = 0.5f * s->outlineWidth;
                const Vec2 hx = s->axisX * (s->halfSize.x + reach), hy = s->axisY * (s->halfSize.y + reach);
                for (const Vec2 corner : {hx + hy, hx - hy, hy - hx, Vec2{} - hx - hy}) add(s->centre + corner);
            }
        if (vertices) *vertices = dl.VtxBuffer.Size - before + 4 * shapes;
        ImGui::Render();
        return b;
    }
};

}  // namespace

TEST_F(ImGuiFrame, ImagesTextAndParticlesLandWhereTheirRectsAre) {
    engine::Engine e;
    e.SetScreenSize(2560, 1440);  // canvas scale 2
    Canvas& canvas = MakeCanvas(e);
    Rect& bar = MakeRect(e, "FuelBar", canvas.transform(), {0, 0}, {150, 50}, {200, 40});
    auto& fill = bar.gameObject().AddComponent<Image>();
    fill.type = Image::Type::Filled;
    fill.fillAmount = 0.25f;
    UiSystem& ui = e.Service<UiSystem>();

    RectF b = Draw(ui);
    // 200 x 40 at (50, 30) in reference units, a quarter filled from the left, doubled on screen
    // (anti-aliasing adds up to a pixel of fringe).
    EXPECT_NEAR(b.min.x, 100, 1.0f);
    EXPECT_NEAR(b.max.x, 200, 1.0f);
    EXPECT_NEAR(b.min.y, 60, 1.0f);
    EXPECT_NEAR(b.max.y, 140, 1.0f);

    fill.fillAmount = 0;
    int vertices = -1;
    Draw(ui, &vertices);
    EXPECT_EQ(vertices, 0) << "an empty gauge draws nothing";

    // A clear image with an outline (a ring button) still draws its outline around the whole rect.
    fill.type = Image::Type::Simple;
    fill.color = engine::Color::Clear();
    fill.outlineWidth = 3;
    b = Draw(ui, &vertices);
    EXPECT_GT(vertices, 0);
    EXPECT_NEAR(b.min.x, 100, 4.0f);
    EXPECT_NEAR(b.max.x, 500, 4.0f);
    fill.outlineWidth = 0;

    // Text centred in a rotated label stays inside the label's turned bounds.
    bar.gameObject().SetActive(false);
    Rect& label = MakeRect(e, "Label", canvas.transform(), {0.5f, 0.5f}, {}, {300, 60});
    auto& text = label.gameObject().AddComponent<Text>("LOADING\n45 %");
    text.alignment = TextAnchor::MiddleCenter;
    text.fontSize = 20;
    b = Draw(ui, &vertices);
    EXPECT_GT(vertices, 0);
    EXPECT_NEAR(b.center().x, 1280, 20) << b.min.x << " " << b.max.x << " " << b.min.y << " " << b.max.y;
    EXPECT_NEAR(b.center().y, 720, 10);
    label.transform().SetLocalEulerAngles({0, 0, 90});
    b = Draw(ui);
    EXPECT_GT(b.height(), b.width()) << "turned a quarter, the lines run up the screen";
    EXPECT_TRUE(RectF({{1280 - 60, 720 - 300}, {1280 + 60, 720 + 300}}).Contains(b.min));

    // Best fit shrinks a long caption until its wrapped lines fit the label.
    label.transform().SetLocalEulerAngles({0, 0, 0});
    label.sizeDelta = {200, 40};
    text.text = "A long caption that has to shrink to fit";
    text.bestFit = true;
    text.minSize = 6;
    text.maxSize = 40;
    b = Draw(ui);
    EXPECT_TRUE(RectF({{1280 - 200 - 2, 720 - 40 - 2}, {1280 + 200 + 2, 720 + 40 + 2}}).Contains(b.min));
    EXPECT_TRUE(RectF({{1280 - 200 - 2, 720 - 40 - 2}, {1280 + 200 + 2, 720 + 40 + 2}}).Contains(b.max));
    EXPECT_GT(b.width(), 200) << "and no smaller than it has to";

    // Clipped by a mask: nothing outside the mask's rectangle.
    label.gameObject().SetActive(false);
    Rect& mask = MakeRect(e, "Mask", canvas.transform(), {0, 0}, {100, 100}, {100, 100});
    mask.gameObject().AddComponent<RectMask>();
    Rect& big = MakeRect(e, "Big", mask.transform(), {0.5f, 0.5f}, {}, {400, 400});
    big.gameObject().AddComponent<Image>();
    Draw(ui);
    ImGui::NewFrame();
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    ui.DrawGui(dl);
    bool sawMaskClip = false;
    for (const ImDrawCmd& cmd : dl.CmdBuffer)
        if ((cmd.ElemCount > 0 || gui::ShapeOf(cmd)) && cmd.ClipRect.x == 100 && cmd.ClipRect.z == 300) sawMaskClip = true;
    EXPECT_TRUE(sawMaskClip);
    ImGui::Render();

    // Screen particles around their emitter, world particles only once a projection is set.
    mask.gameObject().SetActive(false);
    Rect& sparkRect = MakeRect(e, "Sparks", canvas.transform(), {0, 0}, {300, 300}, {10, 10});
    auto& sparks = sparkRect.gameObject().AddComponent<ParticleEmitter>();
    sparks.playOnAwake = false;
    sparks.startSpeed = {0, 0};
    sparks.startSize = {10, 10};
    sparks.Emit(3);
    b = Draw(ui);
    EXPECT_NEAR(b.center().x, 600, 1);
    EXPECT_NEAR(b.width(), 20, 1);

    sparkRect.gameObject().SetActive(false);
    GameObject& exhaust = e.CreateGameObject("Exhaust");
    auto& smoke = exhaust.AddComponent<ParticleEmitter>();
    smoke.playOnAwake = false;
    smoke.startSpeed = {0, 0};
    smoke.Emit(1);
    Draw(ui, &vertices);
    EXPECT_EQ(vertices, 0);
    ui.SetWorldProjection([](const engine::Vec3& w) -> std::optional<ProjectedPoint> {
        return ProjectedPoint{{w.x * 100 + 640, 360 - w.y * 100}, 100};
    });
    b = Draw(ui, &vertices);
    EXPECT_GT(vertices, 0);
    EXPECT_NEAR(b.center().x, 640, 1);
    EXPECT_NEAR(b.width(), 100, 1);
}

// Large text takes the nearest-above face of its weight that has every glyph of it: a title face
// rasterised large holds only a few, and text outside them keeps the full face.
TEST_F(ImGuiFrame, LargeTextTakesTheTitleFaceOnlyWhenItHoldsEveryGlyph) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    auto add = [&](const char* name, float pixels, const ImWchar* ranges) {
        ImFontConfig c;
        c.SizePixels = pixels;
        c.GlyphRanges = ranges;
        std::snprintf(c.Name, sizeof c.Name, "%s", name);
        return atlas.AddFontDefault(&c);
    };
    static const ImWchar kLatin1[] = {0x0020, 0x00FF, 0}, kCapitals[] = {0x0020, 0x005F, 0};
    ImFont* regular = add("Face", 26, kLatin1);
    ImFont* bold = add("Face Bold", 26, kLatin1);
    ImFont* title = add("Face Bold title", 78, kCapitals);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);

    engine::Engine e;
    e.SetScreenSize(1280, 720);
    Canvas& canvas = MakeCanvas(e);
    Rect& label = MakeRect(e, "Title", canvas.transform(), {0.5f, 0.5f}, {}, {900, 100});
    auto& text = label.gameObject().AddComponent<Text>("");
    text.fontSize = 60;
    UiSystem& ui = e.Service<UiSystem>();
    const struct {
        const char* text;
        bool bold;
        const ImFont* face;
    } cases[] = {
        {"RAVIK", true, title},
        {"RAVIK 2", true, title},
        {"Ravik", true, bold},       // lower case is not in the title face
        {"CAF\xC3\x89", true, bold},  // nor is an accented capital
        {"RAVIK", false, regular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        text.text = c.text;
        text.bold = c.bold;
        ImGui::NewFrame();
        ImDrawList& dl = *ImGui::GetBackgroundDrawList();
        const int before = dl.VtxBuffer.Size;
        ui.DrawGui(dl);
        // The first glyph's top-left texture corner names the face it came from.
        const ImFontGlyph* first = c.face->FindGlyphNoFallback(static_cast<ImWchar>(c.text[0]));
        ASSERT_NE(first, nullptr);
        bool found = false;
        for (int i = before; i < dl.VtxBuffer.Size; ++i)
            found = found || (dl.VtxBuffer[i].uv.x == first->U0 && dl.VtxBuffer[i].uv.y == first->V0);
        ImGui::Render();
        EXPECT_TRUE(found);
    }
}
