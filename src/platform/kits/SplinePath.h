#pragma once
// A smooth path through control points (centripetal Catmull-Rom), used for the levels' camera
// paths. Parameters run from 0 at the first point to 1 at the last; each segment between two control
// points takes an equal share of the range.
//
// Points are local to the path's object: the path moves, turns and scales with its transform.

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace kits {

class SplinePath : public engine::Component {
public:
    void SetPoints(std::vector<engine::Vec3> localPoints) { m_points = std::move(localPoints); }
    const std::vector<engine::Vec3>& points() const { return m_points; }

    // World position at parameter t (clamped to [0, 1]). A path without points is its object's position.
    engine::Vec3 GetPosition(float t) const;

    // The parameter in [start, end] of the path point closest to `worldPoint`. Samples the range every
    // `step`, then refines around the best sample `iterations` times, each time a tenth of the step.
    float GetClosestParam(engine::Vec3 worldPoint, int iterations, float start, float end, float step) const;

    bool WantsFrameCallbacks() const override { return false; }

private:
    engine::Vec3 LocalPosition(float t) const;
    std::vector<engine::Vec3> m_points;
};

}  // namespace kits
