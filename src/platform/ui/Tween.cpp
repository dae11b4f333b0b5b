/*
 * Drives a timed change from a coroutine that adds up frame times and hands on the elapsed
 * fraction.
 */
#include "platform/ui/Tween.h"

#include <algorithm>

namespace ui {

engine::Task RunTween(const engine::Time& time, float duration, bool ignoreTimeScale, std::function<void(float)> apply) {
    float elapsed = 0;
    for (;;) {
        co_await engine::NextFrame{};
        elapsed += ignoreTimeScale ? time.unscaledDeltaTime() : time.deltaTime();
        // A duration of zero or less finishes on the first resumed frame.
        const float t = duration > 0 ? std::min(1.0f, elapsed / duration) : 1.0f;
        apply(t);
        if (t >= 1.0f) co_return;
    }
}

}  // namespace ui
