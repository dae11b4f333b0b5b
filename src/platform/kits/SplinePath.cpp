#include "platform/kits/SplinePath.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"

namespace kits {

using engine::Vec3;

namespace {
// One centripetal Catmull-Rom segment from p1 to p2 (Barry-Goldman pyramid), u in [0, 1].
Vec3 Segment(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float u) {
    auto knot = [](Vec3 a, Vec3 b) { return std::max(std::sqrt((b - a).Length()), 1e-4f); };
    const float t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
    const float t = t1 + (t2 - t1) * u;
    Vec3 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
    Vec3 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
    Vec3 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
    Vec3 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
    Vec3 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
    return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}
}  // namespace

Vec3 SplinePath::LocalPosition(float t) const {
    const int n = static_cast<int>(m_points.size());
    if (n == 0) return {};
    if (n == 1) return m_points[0];
    t = engine::Clamp01(t);
    const int segments = n - 1;
    float f = t * static_cast<float>(segments);
    int i = std::min(static_cast<int>(f), segments - 1);
    float u = f - static_cast<float>(i);
    // End points are mirrored so the curve starts and ends on its first and last point.
    Vec3 p1 = m_points[i], p2 = m_points[i + 1];
    Vec3 p0 = i > 0 ? m_points[i - 1] : p1 * 2.0f - p2;
    Vec3 p3 = i + 2 < n ? m_points[i + 2] : p2 * 2.0f - p1;
    return Segment(p0, p1, p2, p3, u);
}

Vec3 SplinePath::GetPosition(float t) const { return transform().TransformPoint(LocalPosition(t)); }

float SplinePath::GetClosestParam(Vec3 worldPoint, int iterations, float start, float end, float step) const {
    if (end < start) std::swap(start, end);
    start = engine::Clamp01(start);
    end = engine::Clamp01(end);
    if (step <= 0) step = 0.01f;
    const Vec3 local = transform().InverseTransformPoint(worldPoint);
    // Compare in local space scaled back to world units so a scaled path still finds the true closest point.
    const Vec3 scale = transform().lossyScale();
    auto dist2 = [&](float t) { return engine::Scale(LocalPosition(t) - local, scale).SqrLength(); };

    auto scan = [&](float lo, float hi, float s, float& best, float& bestD) {
        const int count = static_cast<int>(std::floor((hi - lo) / s + 1e-4f));
        for (int k = 0; k <= count; ++k) {
            float t = lo + s * static_cast<float>(k);
            float d = dist2(t);
            if (d < bestD) {
                bestD = d;
                best = t;
            }
        }
        float d = dist2(hi);  // the range end is always a candidate
        if (d < bestD) {
            bestD = d;
            best = hi;
        }
    };

    float best = start;
    float bestD = dist2(start);
    scan(start, end, step, best, bestD);
    for (int it = 0; it < iterations; ++it) {
        float lo = std::max(start, best - step), hi = std::min(end, best + step);
        step *= 0.1f;
        scan(lo, hi, step, best, bestD);
    }
    return best;
}

}  // namespace kits
