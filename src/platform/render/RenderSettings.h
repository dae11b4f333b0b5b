#pragma once
// Scene-wide lighting: ambient light, fog and the sky. An engine service, so that level content
// (a lighting mood) can change it in headless runs as well; the window reads it every frame.
//
//   auto& settings = engine.Service<render::RenderSettings>();
//   settings.ambientIntensity = 0.6f;
//   settings.sky.SetFloat("_Exposure", 0.8f);

#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"
#include "platform/render/Sky.h"

namespace render {

class RenderSettings : public engine::Subsystem {
public:
    explicit RenderSettings(engine::Engine&) {}

    engine::Color ambientLight{0.58f, 0.62f, 0.70f, 1};  // sRGB
    float ambientIntensity = 1;

    // Distance fog towards the far clipping plane. With fogFromSky the fog takes the sky's horizon
    // colour (or the camera's background colour when it clears to a solid colour).
    bool fog = true;
    bool fogFromSky = true;
    engine::Color fogColor{0.7f, 0.75f, 0.8f, 1};
    float fogStart = 0.35f;  // fraction of the far clipping plane where fog begins
    float fogEnd = 1.0f;     // fraction where everything is fog

    Sky sky;

    // A plainer picture for slow graphics: lighting per vertex instead of per pixel, surface
    // textures taken along one axis per face instead of blended from three, the sky without its
    // sun glow. The window turns it on for a software rasteriser; the quality setting decides.
    bool plain = false;
};

}  // namespace render
