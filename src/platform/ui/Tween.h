#pragma once
// The timed value changes of the screen UI (fades of graphics and opacity groups, colour tints):
// a sequence on the component that owns the value, so it stops when that component's object is
// deactivated or destroyed, like every other sequence of the engine.

#include <functional>

#include "platform/engine/Coroutine.h"
#include "platform/engine/Time.h"

namespace ui {

// Calls apply(t) once per frame with t rising from 0 to 1 over `duration` seconds of game time
// (or of real time with ignoreTimeScale), ending with apply(1). Start it with StartCoroutine.
engine::Task RunTween(const engine::Time& time, float duration, bool ignoreTimeScale, std::function<void(float)> apply);

}  // namespace ui
