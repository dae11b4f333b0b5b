#pragma once
// Plane geometry of the screen UI: rectangles, 2D affine transforms, convex polygons and the shapes
// an Image draws (rectangles, rounded rectangles, ellipses, partly filled by amount).
//
// Coordinates: screen pixels with the origin at the top-left and y pointing down, as the input
// and Dear ImGui report them. A rect's local space has the same orientation, in reference units
// of its canvas. Angles of radial fills are measured on screen, clockwise from +x (0 = right,
// 90 = down, 180 = left, 270 = up).
//
// Everything here is pure math and works without an ImGui context (the tests use it directly).

#include <vector>

#include "platform/engine/Math.h"

namespace ui {

using engine::Vec2;

inline constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
// z of the 3D cross product; positive when b is clockwise of a on screen (y down).
inline constexpr float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
float Length(Vec2 v);
inline constexpr Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
inline constexpr Vec2 LerpVec(Vec2 a, Vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// An axis-aligned rectangle by its corners (min = top-left).
struct RectF {
    Vec2 min;
    Vec2 max;

    static constexpr RectF FromPosSize(Vec2 pos, Vec2 size) { return {pos, pos + size}; }
    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Vec2 size() const { return max - min; }
    constexpr Vec2 center() const { return (min + max) * 0.5f; }
    // A point at normalised coordinates (0,0 top-left .. 1,1 bottom-right).
    constexpr Vec2 At(Vec2 normalized) const { return {min.x + width() * normalized.x, min.y + height() * normalized.y}; }
    // Inclusive of the edges, so a click on a rect's border counts.
    constexpr bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    constexpr bool empty() const { return !(max.x > min.x && max.y > min.y); }
    RectF Intersect(const RectF& o) const;
    constexpr bool operator==(const RectF&) const = default;
};

// p' = (a x + c y + tx, b x + d y + ty): columns (a, b) and (c, d) are the images of the x and y
// axes.
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr Affine2 Identity() { return {}; }
    static constexpr Affine2 Translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static constexpr Affine2 Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    // A positive angle turns counter-clockwise as seen on screen (the engine's convention for
    // rotations about z), which in y-down coordinates takes +x towards -y.
    static Affine2 Rotate(float degrees);

    constexpr Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    constexpr Vec2 ApplyLinear(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    constexpr Affine2 operator*(const Affine2& o) const {  // this after o
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    constexpr float Determinant() const { return a * d - b * c; }
    // The inverse; the identity for a degenerate (zero-scale) transform, which then hits nothing.
    Affine2 Inverse() const;
    bool Invertible() const;
    // Only scale and translation (no rotation or shear): rectangles stay axis-aligned.
    bool AxisAligned() const { return b == 0 && c == 0; }
    // The geometric mean of the axis scales: how much lengths grow on average.
    float UniformScale() const;
    // Axis-aligned bounds of a transformed rectangle.
    RectF TransformBounds(const RectF& r) const;
};

using Polygon = std::vector<Vec2>;

// Keeps the part of a convex polygon on the side of the line through `point` with direction
// `dir` where Cross(dir, p - point) >= 0 (the clockwise side on screen).
Polygon ClipHalfPlane(const Polygon& poly, Vec2 point, Vec2 dir);
// Shoelace area; positive for clockwise order on screen (y down).
float SignedArea(const Polygon& poly);
float Area(const std::vector<Polygon>& pieces);

enum class Shape { Rectangle, RoundedRectangle, Ellipse };

inline constexpr int kMaxArcSegments = 8;

// The outline of a shape filling `r`, clockwise on screen. `cornerRadius` (rounded rectangles) is
// clamped to half the shorter side; `segmentsPerCorner` controls how smooth arcs are (ellipses use
// four times as many).
Polygon ShapeOutline(const RectF& r, Shape shape, float cornerRadius, int segmentsPerCorner = kMaxArcSegments);

// Segments per quarter turn for the arcs of ShapeOutline(r, shape, cornerRadius) drawn at
// `pixelScale` screen pixels per unit: the fewest that keep every chord within
// kArcTolerancePixels of the true curve, and never more than kMaxArcSegments. A small corner
// needs two or three; each segment saved is three triangles of an anti-aliased fill and six of an
// outline, which a software rasteriser sets up one by one.
inline constexpr float kArcTolerancePixels = 0.3f;
// An outline of `outlineWidth` units reaches half of it beyond the shape, where its arcs are widest.
int ArcSegments(const RectF& r, Shape shape, float cornerRadius, float pixelScale, float outlineWidth = 0);

enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

// Where a fill starts, per method (numbered like the mainstream engines' fill origins):
//   Horizontal: 0 left, 1 right
//   Vertical:   0 bottom, 1 top
//   Radial90:   0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right (the corner it turns about)
//   Radial180:  0 bottom, 1 left, 2 top, 3 right (the edge whose middle it turns about)
//   Radial360:  0 bottom, 1 right, 2 top, 3 left (the direction the sweep starts from)
struct FillOrigin {
    static constexpr int Left = 0, Right = 1;
    static constexpr int Bottom = 0, Top = 1;
    static constexpr int BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3;
    static constexpr int Radial180Bottom = 0, Radial180Left = 1, Radial180Top = 2, Radial180Right = 3;
    static constexpr int Radial360Bottom = 0, Radial360Right = 1, Radial360Top = 2, Radial360Left = 3;
};

struct FillSettings {
    FillMethod method = FillMethod::Horizontal;
    int origin = 0;
    float amount = 1;       // clamped to 0..1
    bool clockwise = true;  // radial fills: direction of the sweep on screen
};

// The filled part of `outline` (a convex polygon, usually ShapeOutline of `r`) as convex pieces in
// the same space. Empty for amount 0; the whole outline for amount 1.
std::vector<Polygon> FillRegion(const Polygon& outline, const RectF& r, const FillSettings& fill);

}  // namespace ui
