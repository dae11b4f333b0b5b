#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

using namespace ui;

namespace {

RectF Bounds(const std::vector<Polygon>& pieces) {
    RectF b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const Polygon& p : pieces)
        for (const Vec2& v : p) {
            b.min.x = std::min(b.min.x, v.x);
            b.min.y = std::min(b.min.y, v.y);
            b.max.x = std::max(b.max.x, v.x);
            b.max.y = std::max(b.max.y, v.y);
        }
    return b;
}

bool Covers(const std::vector<Polygon>& pieces, Vec2 p) {
    for (const Polygon& poly : pieces) {
        bool inside = true;
        for (std::size_t i = 0; i < poly.size(); ++i)
            if (Cross(poly[(i + 1) % poly.size()] - poly[i], p - poly[i]) < 0) inside = false;
        if (inside) return true;
    }
    return false;
}

struct FillCase {
    const char* name;
    FillMethod method;
    int origin;
    float amount;
    bool clockwise;
    float area;             // of a 200 x 100 rectangle
    Vec2 inside, outside;   // a point that must be filled and one that must not
};

}  // namespace

class FillRegionTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillRegionTest, CoversTheExpectedPartOfTheRect) {
    const FillCase& c = GetParam();
    const RectF r{{0, 0}, {200, 100}};
    const auto pieces = FillRegion(ShapeOutline(r, Shape::Rectangle, 0), r, {c.method, c.origin, c.amount, c.clockwise});
    EXPECT_NEAR(Area(pieces), c.area, 0.5f);
    if (c.area > 0) {
        EXPECT_TRUE(Covers(pieces, c.inside));
    }
    EXPECT_FALSE(Covers(pieces, c.outside));
    for (const Polygon& p : pieces) EXPECT_GT(SignedArea(p), 0) << "pieces stay clockwise on screen";
}

INSTANTIATE_TEST_SUITE_P(
    Methods, FillRegionTest,
    ::testing::Values(
        FillCase{"HorizontalFromLeft", FillMethod::Horizontal, FillOrigin::Left, 0.3f, true, 6000, {50, 50}, {70, 50}},
        FillCase{"HorizontalFromRight", FillMethod::Horizontal, FillOrigin::Right, 0.3f, true, 6000, {190, 50}, {100, 50}},
        FillCase{"VerticalFromBottom", FillMethod::Vertical, FillOrigin::Bottom, 0.25f, true, 5000, {100, 90}, {100, 60}},
        FillCase{"VerticalFromTop", FillMethod::Vertical, FillOrigin::Top, 0.25f, true, 5000, {100, 10}, {100, 40}},
        // A quarter turn clockwise from the top: the top-right quarter of the rect.
        FillCase{"Radial360QuarterFromTop", FillMethod::Radial360, FillOrigin::Radial360Top, 0.25f, true, 5000, {150, 25},
                 {50, 25}},
        FillCase{"Radial360HalfCounterClockwise", FillMethod::Radial360, FillOrigin::Radial360Top, 0.5f, false, 10000,
                 {50, 50}, {150, 50}},
        FillCase{"Radial360ThreeQuarters", FillMethod::Radial360, FillOrigin::Radial360Bottom, 0.75f, true, 15000, {50, 25},
                 {150, 75}},
        // About the bottom-left corner, half of the quarter turn from up towards right.
        FillCase{"Radial90HalfFromBottomLeft", FillMethod::Radial90, FillOrigin::BottomLeft, 0.5f, true, 5000, {20, 10},
                 {190, 90}},
        FillCase{"Radial180HalfFromBottom", FillMethod::Radial180, FillOrigin::Radial180Bottom, 0.5f, true, 10000, {50, 50},
                 {150, 50}},
        FillCase{"Empty", FillMethod::Horizontal, FillOrigin::Left, 0.0f, true, 0, {}, {100, 50}},
        FillCase{"Full", FillMethod::Radial360, FillOrigin::Radial360Top, 1.0f, true, 20000, {100, 50}, {-10, 50}},
        FillCase{"AmountAboveOneIsFull", FillMethod::Vertical, FillOrigin::Bottom, 3.0f, true, 20000, {100, 5}, {100, -5}}),
    [](const ::testing::TestParamInfo<FillCase>& i) { return std::string(i.param.name); });

TEST(Image, FilledRoundedShapeKeepsItsCorners) {
    Image img;
    img.shape = Shape::RoundedRectangle;
    img.cornerRadius = 20;
    img.type = Image::Type::Filled;
    img.fillMethod = FillMethod::Horizontal;
    img.fillAmount = 0.5f;
    const RectF r{{0, 0}, {200, 100}};
    const auto region = img.DrawnRegion(r);
    const float cornerCut = (4 - engine::kPi) * 20 * 20 / 4;  // the area a rounded corner leaves out
    EXPECT_NEAR(Area(region), 10000 - 2 * cornerCut, 15);
    EXPECT_NEAR(Bounds(region).max.x, 100, 1e-3);
    EXPECT_FALSE(Covers(region, {1, 1})) << "the top-left corner is rounded off";

    img.type = Image::Type::Simple;
    EXPECT_NEAR(Area(img.DrawnRegion(r)), 20000 - 4 * cornerCut, 30);
}

// Arcs are cut as coarsely as the screen allows: every chord within the tolerance of the true
// circle, one segment fewer would not be, and large shapes keep the full smoothness.
TEST(ArcSegments, FewestThatKeepChordsOnTheCurve) {
    // The farthest a chord of `segments` per quarter turn strays from a circle of `pixels` radius.
    auto stray = [](float pixels, int segments) {
        const Polygon circle = ShapeOutline({{0, 0}, {2 * pixels, 2 * pixels}}, Shape::Ellipse, 0, segments);
        float worst = 0;
        for (std::size_t i = 0; i < circle.size(); ++i) {
            const Vec2 mid = (circle[i] + circle[(i + 1) % circle.size()]) * 0.5f;
            worst = std::max(worst, pixels - Length(mid - Vec2{pixels, pixels}));
        }
        return worst;
    };
    for (const float pixels : {1.0f, 2.5f, 4.0f, 9.0f, 16.0f, 30.0f, 45.0f}) {
        SCOPED_TRACE(pixels);
        // The same circle in units at two screen scales.
        const int n = ArcSegments({{0, 0}, {pixels, pixels}}, Shape::Ellipse, 0, 2.0f);
        EXPECT_EQ(ArcSegments({{0, 0}, {4 * pixels, 4 * pixels}}, Shape::Ellipse, 0, 0.5f), n);
        EXPECT_LE(stray(pixels, n), kArcTolerancePixels + 1e-4f);
        if (n > 1) {
            EXPECT_GT(stray(pixels, n - 1), kArcTolerancePixels);
        }
    }
    EXPECT_EQ(ArcSegments({{0, 0}, {400, 400}}, Shape::Ellipse, 0, 1), kMaxArcSegments);
    // A rounded rectangle's corners count, clamped to half its shorter side, and so does an outline.
    EXPECT_EQ(ArcSegments({{0, 0}, {400, 8}}, Shape::RoundedRectangle, 100, 1),
              ArcSegments({{0, 0}, {8, 8}}, Shape::Ellipse, 0, 1));
    EXPECT_LT(ArcSegments({{0, 0}, {400, 400}}, Shape::RoundedRectangle, 4, 1),
              ArcSegments({{0, 0}, {400, 400}}, Shape::RoundedRectangle, 4, 1, 30));
    EXPECT_EQ(ArcSegments({{0, 0}, {400, 400}}, Shape::Rectangle, 50, 1), 1);
}

TEST(Affine2, RotationIsCounterClockwiseOnScreenAndInverts) {
    const Affine2 r = Affine2::Rotate(90);
    const Vec2 right = r.Apply({1, 0});
    EXPECT_NEAR(right.x, 0, 1e-6);
    EXPECT_NEAR(right.y, -1, 1e-6) << "+x turns up the screen";
    const Affine2 m = Affine2::Translate({30, 40}) * r * Affine2::Scale({2, 3});
    const Vec2 p{5, -7};
    const Vec2 back = m.Inverse().Apply(m.Apply(p));
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
    EXPECT_NEAR(m.UniformScale(), std::sqrt(6.0f), 1e-5);
}
