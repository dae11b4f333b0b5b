#pragma once
// A light of the 3D scene. Lighting is Lambert diffuse plus a little Blinn-Phong specular, with
// no shadows. The scene's ambient light lives in RenderSettings.
//
//   Directional  light shining along its object's +z (a sun); position does not matter
//   Point        light from its object's position, fading to nothing at `range`
//
// The renderer uses up to four directional and four point lights (the first enabled ones in
// creation order); further lights are ignored.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace render {

class Light : public engine::Component {
public:
    enum class Type { Directional, Point };

    Type type = Type::Directional;
    engine::Color color = engine::Color::White();
    float intensity = 1;  // multiplies colour; 0 switches the light's contribution off
    float range = 10;     // point lights: distance at which the light has faded out

    // The direction the light travels in world space (its object's +z).
    engine::Vec3 direction() const { return transform().forward(); }

    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "Light"; }
};

}  // namespace render
