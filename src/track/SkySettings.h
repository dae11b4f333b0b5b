#pragma once
// A level's sky and ambient light: when enabled, sets the scene's sky gradient, sun glow and
// ambient light (render::RenderSettings) to the level's look. Later lighting moods of the level
// (exposure, atmosphere) change the same settings on top of it.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace track {

class SkySettings : public engine::Component {
public:
    engine::Color topColor{0.16f, 0.36f, 0.70f, 1};
    engine::Color horizonColor{0.62f, 0.70f, 0.77f, 1};
    engine::Color groundColor{0.30f, 0.28f, 0.26f, 1};
    float sunSize = 0.04f;
    float exposure = 1.3f;
    float atmosphereThickness = 1;
    float ambientIntensity = 1;
    bool fog = true;

    void OnEnable() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "SkySettings"; }
};

}  // namespace track
