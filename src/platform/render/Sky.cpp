/*
 * Stores the sky's look under string-named parameters and works out its gradient on the CPU. The
 * setters clamp floats to their ranges and return false with a warning when they refuse a call;
 * the getters read the same fields back. Evaluate combines those fields channel by channel,
 * blending in linear light and returning sRGB.
 */
#include "platform/render/Sky.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/Log.h"

namespace render {

namespace {

// The floor at zero matters: pow of a negative base with a fractional exponent is NaN.
float ToLinear(float c) { return std::pow(std::max(c, 0.0f), 2.2f); }
float ToSrgb(float c) { return std::pow(std::clamp(c, 0.0f, 1.0f), 1 / 2.2f); }

}  // namespace

bool Sky::HasProperty(std::string_view name) const {
    return name == "_Exposure" || name == "_AtmosphereThickness" || name == "_SunSize" || name == "_SkyTint" ||
           name == "_TopColor" || name == "_HorizonColor" || name == "_GroundColor";
}

bool Sky::SetFloat(std::string_view name, float value) {
    // Clamping would let NaN through, since its comparisons are false, so it is stopped here along
    // with the infinities.
    if (!std::isfinite(value)) {
        engine::Log::Warning("Sky: parameter '" + std::string(name) + "' ignores a value that is not a number");
        return false;
    }
    if (name == "_Exposure") exposure = std::clamp(value, 0.0f, 8.0f);
    else if (name == "_AtmosphereThickness") atmosphereThickness = std::clamp(value, 0.0f, 5.0f);
    else if (name == "_SunSize") sunSize = std::clamp(value, 0.0f, 1.0f);
    else {
        engine::Log::Warning("Sky: no float parameter '" + std::string(name) + "'");
        return false;
    }
    return true;
}

float Sky::GetFloat(std::string_view name) const {
    if (name == "_Exposure") return exposure;
    if (name == "_AtmosphereThickness") return atmosphereThickness;
    if (name == "_SunSize") return sunSize;
    // An unknown name reads as 0 without a warning; HasProperty tells it from a parameter that is
    // 0.
    return 0;
}

bool Sky::SetColor(std::string_view name, engine::Color value) {
    if (name == "_SkyTint") tint = value;
    else if (name == "_TopColor") topColor = value;
    else if (name == "_HorizonColor") horizonColor = value;
    else if (name == "_GroundColor") groundColor = value;
    else {
        engine::Log::Warning("Sky: no colour parameter '" + std::string(name) + "'");
        return false;
    }
    return true;
}

engine::Color Sky::GetColor(std::string_view name) const {
    if (name == "_SkyTint") return tint;
    if (name == "_TopColor") return topColor;
    if (name == "_HorizonColor") return horizonColor;
    if (name == "_GroundColor") return groundColor;
    return engine::Color::Black();
}

engine::Color Sky::Evaluate(engine::Vec3 d) const {
    // Keep in step with the sky fragment shader in Shaders.cpp.
    const float y = std::clamp(d.y, -1.0f, 1.0f);
    const float gain = exposure / kNeutralExposure;
    auto channel = [&](float top, float horizon, float ground, float t) {
        float value;
        if (y >= 0) {
            // The exponent is 0.7 at thickness 1 and 2.1 at thickness 5: at y = 0.5 the share of
            // the top colour falls from about 0.62 to 0.23, so the horizon colour reaches higher.
            const float k = std::pow(y, 0.35f + 0.35f * atmosphereThickness);
            value = ToLinear(horizon) + (ToLinear(top) - ToLinear(horizon)) * k;
        } else {
            const float k = std::pow(-y, 0.4f);
            value = ToLinear(horizon) + (ToLinear(ground) - ToLinear(horizon)) * k;
        }
        // Tint and gain scale linear light; ToSrgb then clips at 1, so a high exposure saturates.
        return ToSrgb(value * ToLinear(t) * gain);
    };
    return {channel(topColor.r, horizonColor.r, groundColor.r, tint.r),
            channel(topColor.g, horizonColor.g, groundColor.g, tint.g),
            channel(topColor.b, horizonColor.b, groundColor.b, tint.b), 1};
}

}  // namespace render
