#pragma once
// The scene's sky "material": a vertical gradient from the colour straight below, through the
// horizon, to the colour straight above, with a soft sun glow in the direction of the main
// directional light. Level effects change it at run time through named parameters, as material
// parameters are addressed in level content:
//
//   "_Exposure"             float, overall brightness (1.3 is the neutral look)
//   "_AtmosphereThickness"  float, 0..5: how far the hazy horizon colour climbs (1 is neutral)
//   "_SunSize"              float, 0..1: size of the sun glow (0 hides it)
//   "_SkyTint"              colour, multiplies the whole sky
//   "_TopColor", "_HorizonColor", "_GroundColor"   colours of the gradient
//
// Colours are sRGB; the sky is blended in linear light.

#include <string_view>

#include "platform/engine/Math.h"

namespace render {

class Sky {
public:
    engine::Color topColor{0.16f, 0.36f, 0.70f, 1};
    engine::Color horizonColor{0.62f, 0.70f, 0.77f, 1};
    engine::Color groundColor{0.30f, 0.28f, 0.26f, 1};
    engine::Color tint = engine::Color::White();
    float exposure = 1.3f;
    float atmosphereThickness = 1;
    float sunSize = 0.04f;

    static constexpr float kNeutralExposure = 1.3f;

    bool operator==(const Sky&) const = default;

    bool HasProperty(std::string_view name) const;
    // Unknown names (or a colour name given to SetFloat and the reverse) log a warning naming
    // the parameter and change nothing; the return value says whether it was applied.
    bool SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    bool SetColor(std::string_view name, engine::Color value);
    engine::Color GetColor(std::string_view name) const;

    // The sky's colour (sRGB) seen along a unit direction, without the sun glow; the renderer's
    // shader computes the same gradient. Also the colour of fog at the horizon.
    engine::Color Evaluate(engine::Vec3 direction) const;
};

}  // namespace render
