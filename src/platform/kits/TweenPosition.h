#pragma once
// A position tween: moves its object through a list of local positions over a duration, along an
// easing curve, while the component is enabled. Disabling it pauses the motion where it is;
// enabling it again goes on from there. Level triggers keep it disabled until the rider arrives.
//
// The motion advances in FixedUpdate by the fixed step, so a platform moved by a tween moves in
// step with the physics (a kinematic body follows its transform over the step and carries what
// rests on it) and the same replay gives the same ride.
//
//   positions  local positions, at least two; the tween passes them at even shares of the time
//   duration   seconds from the first position to the last
//   delay      seconds after the first enabling before it moves
//   ease       "linear", "easeIn", "easeOut", "easeInOut": the curve over the whole run
//   style      "once" (stops at the last position), "loop" (jumps back to the first),
//              "pingPong" (runs back and forth)

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace kits {

class TweenPosition : public engine::Component {
public:
    enum class Ease { Linear, EaseIn, EaseOut, EaseInOut };
    enum class Style { Once, Loop, PingPong };

    std::vector<engine::Vec3> positions;
    float duration = 1;
    float delay = 0;
    Ease ease = Ease::Linear;
    Style style = Style::Once;

    // Seconds the tween has run (delay included).
    float elapsed() const { return m_elapsed; }
    bool finished() const;

    // The eased share 0..1 of the run at a raw share 0..1.
    static float Curve(Ease ease, float t);
    // The local position at `seconds` after the delay.
    engine::Vec3 Sample(float seconds) const;

    void FixedUpdate() override;
    std::string TypeName() const override { return "TweenPosition"; }

private:
    float m_elapsed = 0;
};

}  // namespace kits
