/*
 * Builds convex outlines for UI shapes and cuts the filled part out of them, next to the rectangle
 * and transform helpers. ArcSegments gives the segment count that ShapeOutline takes, and
 * FillRegion cuts the resulting outline with ClipHalfPlane, using the rectangle the outline was
 * built from. Clipping keeps the vertex order, so pieces of a clockwise convex outline are
 * clockwise and convex too. No state is kept between calls.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cmath>

namespace ui {

float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

RectF RectF::Intersect(const RectF& o) const {
    RectF r{{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    if (r.max.x < r.min.x) r.max.x = r.min.x;
    if (r.max.y < r.min.y) r.max.y = r.min.y;
    return r;
}

Affine2 Affine2::Rotate(float degrees) {
    const float rad = degrees * engine::kDeg2Rad;
    const float cs = std::cos(rad), sn = std::sin(rad);
    // With b = -sn, Apply sends (1, 0) to (cos, -sin), so 90 degrees turns +x into (0, -1), which
    // is up on screen.
    return {cs, -sn, sn, cs, 0, 0};
}

// Uses the same threshold as Inverse, so a false result here means Inverse falls back to the
// identity. Change both together.
bool Affine2::Invertible() const { return std::fabs(Determinant()) > 1e-12f; }

Affine2 Affine2::Inverse() const {
    const float det = Determinant();
    if (std::fabs(det) <= 1e-12f) return Identity();
    const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The translation is undone after the linear part, so the offset is the inverse matrix applied
    // to (tx, ty) and negated.
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

// Scales of 2 and 8 have determinant 16 and give 4. The absolute value lets mirrored transforms,
// whose determinant is negative, work too.
float Affine2::UniformScale() const { return std::sqrt(std::fabs(Determinant())); }

RectF Affine2::TransformBounds(const RectF& r) const {
    // All four corners are needed because under rotation or shear any of them can become an
    // extreme.
    const Vec2 pts[4] = {Apply(r.min), Apply({r.max.x, r.min.y}), Apply(r.max), Apply({r.min.x, r.max.y})};
    RectF out{pts[0], pts[0]};
    for (const Vec2& p : pts) {
        out.min.x = std::min(out.min.x, p.x);
        out.min.y = std::min(out.min.y, p.y);
        out.max.x = std::max(out.max.x, p.x);
        out.max.y = std::max(out.max.y, p.y);
    }
    return out;
}

Polygon ClipHalfPlane(const Polygon& poly, Vec2 point, Vec2 dir) {
    Polygon out;
    const std::size_t n = poly.size();
    if (n == 0) return out;
    // A line crosses a convex polygon's border at most twice, hence room for two extra points.
    out.reserve(n + 2);
    auto side = [&](Vec2 p) { return Cross(dir, p - point); };
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 cur = poly[i];
        const Vec2 next = poly[(i + 1) % n];
        const float sc = side(cur), sn = side(next);
        // A point exactly on the line counts as inside. If the next one is outside, the crossing
        // below has t = 0 and adds the same point again, which the later pass removes.
        if (sc >= 0) out.push_back(cur);
        if ((sc >= 0) != (sn >= 0)) {
            // The two sides differ in sign here, so the divisor cannot be zero. Distances 3 and -1
            // give t = 0.75, three quarters of the way to next.
            const float t = sc / (sc - sn);
            out.push_back(LerpVec(cur, next, t));
        }
    }
    // Drop consecutive duplicates that clipping through a vertex leaves behind.
    Polygon clean;
    clean.reserve(out.size());
    for (const Vec2& p : out)
        if (clean.empty() || Length(p - clean.back()) > 1e-5f) clean.push_back(p);
    while (clean.size() > 1 && Length(clean.front() - clean.back()) <= 1e-5f) clean.pop_back();
    // Fewer than three points enclose no area, so the result becomes empty and callers need only
    // test empty().
    if (clean.size() < 3) clean.clear();
    return clean;
}

float SignedArea(const Polygon& poly) {
    // Summed in double because the products of large coordinates nearly cancel and float would
    // lose the small difference.
    double sum = 0;
    for (std::size_t i = 0, n = poly.size(); i < n; ++i) {
        const Vec2 p = poly[i], q = poly[(i + 1) % n];
        sum += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return static_cast<float>(sum * 0.5);
}

float Area(const std::vector<Polygon>& pieces) {
    float total = 0;
    // The absolute value keeps pieces of opposite winding from cancelling. Overlapping pieces are
    // counted twice.
    for (const Polygon& p : pieces) total += std::fabs(SignedArea(p));
    return total;
}

namespace {

// Appends segments + 1 points, both ends included. The count must be positive because it is a
// divisor.
void AddArc(Polygon& out, Vec2 center, Vec2 radius, float fromDeg, float toDeg, int segments) {
    for (int i = 0; i <= segments; ++i) {
        const float a = (fromDeg + (toDeg - fromDeg) * static_cast<float>(i) / static_cast<float>(segments)) * engine::kDeg2Rad;
        out.push_back({center.x + radius.x * std::cos(a), center.y + radius.y * std::sin(a)});
    }
}

// A rounded rectangle's corner radius as drawn: at most half the shorter side.
float CornerRadius(const RectF& r, float cornerRadius) {
    return std::clamp(cornerRadius, 0.0f, std::min(r.width(), r.height()) * 0.5f);
}

Vec2 Direction(float degrees) {
    const float a = degrees * engine::kDeg2Rad;
    return {std::cos(a), std::sin(a)};
}

}  // namespace

int ArcSegments(const RectF& r, Shape shape, float cornerRadius, float pixelScale, float outlineWidth) {
    const float w = r.width(), h = r.height();
    // An ellipse is a circle stretched by its half axes, so the longer one bounds the chord error.
    const float radius = shape == Shape::Ellipse ? 0.5f * std::max(w, h)
                         : shape == Shape::RoundedRectangle ? CornerRadius(r, cornerRadius)
                                                            : 0.0f;
    if (radius <= 0) return 1;
    const float pixels = (radius + 0.5f * std::max(outlineWidth, 0.0f)) * pixelScale;
    // Past this test the acos argument below lies between 0 and 1. The negated form also catches
    // NaN.
    if (!(pixels > kArcTolerancePixels)) return 1;
    // A chord over an angle t stands off the arc by pixels * (1 - cos(t / 2)).
    const float maxAngle = 2 * std::acos(1 - kArcTolerancePixels / pixels);
    // A quarter turn divided by the widest allowed angle. For 10 pixels the angle is about 0.49
    // rad, 1.571 / 0.49 is about 3.2, and 4 segments result. The small subtraction stops rounding
    // just above a whole number from costing an extra segment.
    const float needed = std::ceil(0.5f * engine::kPi / maxAngle - 1e-4f);
    // Clamped before the cast, since a huge radius can round maxAngle to 0 and make needed
    // infinite. From roughly 62 pixels up the cap decides, and chords may then exceed the
    // tolerance.
    return static_cast<int>(std::clamp(needed, 1.0f, static_cast<float>(kMaxArcSegments)));
}

Polygon ShapeOutline(const RectF& r, Shape shape, float cornerRadius, int segmentsPerCorner) {
    // AddArc divides by this count, so it must be at least 1.
    segmentsPerCorner = std::max(1, segmentsPerCorner);
    Polygon out;
    if (r.empty()) return out;
    const float w = r.width(), h = r.height();
    if (shape == Shape::Ellipse) {
        const int n = segmentsPerCorner * 4;
        out.reserve(n);
        const Vec2 c = r.center();
        // Stops before n because 360 degrees would repeat the first point.
        for (int i = 0; i < n; ++i) {
            const float a = 360.0f * static_cast<float>(i) / static_cast<float>(n) * engine::kDeg2Rad;
            out.push_back({c.x + w * 0.5f * std::cos(a), c.y + h * 0.5f * std::sin(a)});
        }
        return out;
    }
    const float rad = shape == Shape::RoundedRectangle ? CornerRadius(r, cornerRadius) : 0.0f;
    if (rad <= 0) return {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
    out.reserve(static_cast<std::size_t>(segmentsPerCorner + 1) * 4);
    const Vec2 rr{rad, rad};
    // The arcs follow each other clockwise from the left end of the top-left corner. The straight
    // sides are the gaps between one arc's last point and the next one's first.
    AddArc(out, {r.min.x + rad, r.min.y + rad}, rr, 180, 270, segmentsPerCorner);
    AddArc(out, {r.max.x - rad, r.min.y + rad}, rr, 270, 360, segmentsPerCorner);
    AddArc(out, {r.max.x - rad, r.max.y - rad}, rr, 0, 90, segmentsPerCorner);
    AddArc(out, {r.min.x + rad, r.max.y - rad}, rr, 90, 180, segmentsPerCorner);
    // Where two arcs meet on a side shorter than 2 radii the end and start points coincide.
    Polygon clean;
    for (const Vec2& p : out)
        if (clean.empty() || Length(p - clean.back()) > 1e-5f) clean.push_back(p);
    while (clean.size() > 1 && Length(clean.front() - clean.back()) <= 1e-5f) clean.pop_back();
    return clean;
}

std::vector<Polygon> FillRegion(const Polygon& outline, const RectF& r, const FillSettings& fill) {
    const float amount = std::clamp(fill.amount, 0.0f, 1.0f);
    if (outline.size() < 3 || amount <= 0) return {};
    // A full fill skips the clipping, so a full radial fill stays one piece instead of four
    // wedges.
    if (amount >= 1) return {outline};

    switch (fill.method) {
        case FillMethod::Horizontal: {
            if (fill.origin == FillOrigin::Right) {
                // Cuts are measured on r, not on the outline: a 200 wide rect from x = 0 at amount
                // 0.25 is cut at 150.
                const float cut = r.max.x - r.width() * amount;
                return {ClipHalfPlane(outline, {cut, 0}, {0, -1})};  // keeps x >= cut
            }
            const float cut = r.min.x + r.width() * amount;
            return {ClipHalfPlane(outline, {cut, 0}, {0, 1})};  // keeps x <= cut
        }
        case FillMethod::Vertical: {
            if (fill.origin == FillOrigin::Top) {
                const float cut = r.min.y + r.height() * amount;
                return {ClipHalfPlane(outline, {0, cut}, {-1, 0})};  // keeps y <= cut
            }
            const float cut = r.max.y - r.height() * amount;
            return {ClipHalfPlane(outline, {0, cut}, {1, 0})};  // keeps y >= cut
        }
        default: break;
    }

    // Radial fills: a sector about a centre, cut into wedges of at most 90 degrees so each piece
    // is the intersection of the convex outline with two half-planes.
    const int origin = ((fill.origin % 4) + 4) % 4;
    Vec2 center;
    float from = 0, to = 0;
    if (fill.method == FillMethod::Radial360) {
        center = r.center();
        // Origins 0 to 3 give 90, 0, -90 and -180 degrees: down, right, up, left. From the top, a
        // clockwise quarter runs from -90 to 0.
        const float start = 90.0f - 90.0f * static_cast<float>(origin);
        from = fill.clockwise ? start : start - 360.0f * amount;
        to = fill.clockwise ? start + 360.0f * amount : start;
    } else {
        const float span = fill.method == FillMethod::Radial90 ? 90.0f : 180.0f;
        float lo = 0;
        if (fill.method == FillMethod::Radial90) {
            static constexpr Vec2 kCorners[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
            center = r.At(kCorners[origin]);
            // lo is where the sector inside the rect begins: bottom-left spans 270 to 360, from up
            // to right. Values past 360 are fine for sine and cosine.
            lo = 270.0f + 90.0f * static_cast<float>(origin);
        } else {
            static constexpr Vec2 kEdges[4] = {{0.5f, 1}, {0, 0.5f}, {0.5f, 0}, {1, 0.5f}};
            center = r.At(kEdges[origin]);
            lo = 180.0f + 90.0f * static_cast<float>(origin);
        }
        // A counter-clockwise sweep starts at the far end: half of 270..360 fills 315..360, while
        // clockwise fills 270..315.
        from = fill.clockwise ? lo : lo + span - span * amount;
        to = fill.clockwise ? lo + span * amount : lo + span;
    }

    std::vector<Polygon> pieces;
    // A sweep from 90 to 360 yields three wedges. The tolerance avoids a sliver wedge when
    // rounding leaves a just short of to.
    for (float a = from; a < to - 1e-4f; a += 90.0f) {
        const float b = std::min(a + 90.0f, to);
        Polygon piece = ClipHalfPlane(outline, center, Direction(a));
        const Vec2 db = Direction(b);
        // The first clip keeps what lies clockwise of the start ray. Negating the end direction
        // keeps what lies counter-clockwise of the end ray.
        piece = ClipHalfPlane(piece, center, {-db.x, -db.y});
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    return pieces;
}

}  // namespace ui
