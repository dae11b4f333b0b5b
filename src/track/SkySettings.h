#pragma once
// A level's sky: when enabled, sets the scene's sky gradient, the size of the sun's glow and the
// fog (render::RenderSettings) to the level's look. The lighting mood (ambient and sun intensity,
// the sky's exposure and atmosphere) belongs to the level's MoodSetter (track/Effects.h): each
// setting has one owner, so the two never fight over a value.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace track {

class SkySettings : public engine::Component {
public:
    engine::Color topColor{0.16f, 0.36f, 0.70f, 1};
    engine::Color horizonColor{0.62f, 0.70f, 0.77f, 1};
    engine::Color groundColor{0.30f, 0.28f, 0.26f, 1};
    float sunSize = 0.04f;
    bool fog = true;

    void OnEnable() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "SkySettings"; }
};

}  // namespace track
