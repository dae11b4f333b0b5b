/*
 * Moves an object through a list of local positions on a clock of fixed steps. Each FixedUpdate
 * adds to m_elapsed, waits out the delay and applies what Sample computes from the time. A Once
 * run stops at delay + duration; the other styles go on.
 */
#include "platform/kits/TweenPosition.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Transform.h"

namespace kits {

using engine::Vec3;

float TweenPosition::Curve(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::EaseIn: return t * t;
        case Ease::EaseOut: return 1 - (1 - t) * (1 - t);
        case Ease::EaseInOut: return t * t * (3 - 2 * t);
        case Ease::Linear: break;
    }
    return t;
}

bool TweenPosition::finished() const { return style == Style::Once && m_elapsed >= delay + duration; }

Vec3 TweenPosition::Sample(float seconds) const {
    if (positions.empty()) return transform().localPosition();
    if (positions.size() == 1 || duration <= 0) return positions.back();
    float t = std::max(seconds, 0.0f) / duration;
    switch (style) {
        case Style::Once: t = std::min(t, 1.0f); break;
        case Style::Loop: t = t - std::floor(t); break;
        case Style::PingPong: {
            // One cycle is out and back: at t = 1.25, cycle is 1.25 and t becomes 0.75.
            const float cycle = std::fmod(t, 2.0f);
            t = cycle <= 1 ? cycle : 2 - cycle;
            break;
        }
    }
    const float along = Curve(ease, t) * static_cast<float>(positions.size() - 1);
    // At the end of a run over three positions along is 2; the cap gives i = 1 and f = 1, so i + 1
    // stays in range.
    const std::size_t i = std::min(static_cast<std::size_t>(along), positions.size() - 2);
    const float f = along - static_cast<float>(i);
    return positions[i] + (positions[i + 1] - positions[i]) * f;
}

void TweenPosition::FixedUpdate() {
    if (positions.empty() || finished()) return;
    m_elapsed += time().fixedDeltaTime();
    if (m_elapsed < delay) return;
    transform().SetLocalPosition(Sample(m_elapsed - delay));
}

}  // namespace kits
