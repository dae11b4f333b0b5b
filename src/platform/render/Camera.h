#pragma once
// The camera component: where the 3D scene is seen from.
//
// The camera looks along its object's +z with +y up and +x to the right on screen (a left-handed
// world, as in mainstream game engines). The window draws the scene from Camera::main(): the
// first enabled camera on an active object tagged "MainCamera". Projection matrices follow
// OpenGL's clip space (-1..1 depth); the view matrix flips z so that GL's right-handed eye space
// sees the left-handed world unmirrored.
//
// Screen points are in pixels of the drawable with the origin at the top-left, like touches and
// the mouse in input::Input. Viewport points run 0..1 with the origin at the bottom-left.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {
class Engine;
}

namespace render {

struct Ray {
    engine::Vec3 origin;
    engine::Vec3 direction;  // unit length
    engine::Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public engine::Component {
public:
    enum class ClearFlags {
        Skybox,      // the sky of RenderSettings, then the scene
        SolidColor,  // backgroundColor, then the scene
    };

    float fieldOfView = 60;  // vertical, degrees (perspective)
    bool orthographic = false;
    float orthographicSize = 5;  // half the visible height in world units (orthographic)
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    ClearFlags clearFlags = ClearFlags::Skybox;
    engine::Color backgroundColor{0.19f, 0.30f, 0.47f, 1};

    // The first enabled camera on an active object tagged "MainCamera", or null. The engine-less
    // form uses engine::Engine::Current().
    static Camera* main();
    static Camera* main(engine::Engine& engine);

    // Width over height of the screen the camera draws to (the engine's screen size).
    float aspect() const;

    // World to eye space (OpenGL convention: the eye looks along -z).
    engine::Mat4 worldToCameraMatrix() const;
    engine::Mat4 projectionMatrix(float aspectRatio) const;
    engine::Mat4 projectionMatrix() const { return projectionMatrix(aspect()); }

    // x, y in 0..1 from the bottom-left; z = distance in front of the camera along its forward axis.
    engine::Vec3 WorldToViewportPoint(engine::Vec3 world) const;
    // x, y in screen pixels from the top-left; z as above.
    engine::Vec3 WorldToScreenPoint(engine::Vec3 world) const;
    // The inverse: screen pixels (top-left origin) and a distance in front of the camera.
    engine::Vec3 ScreenToWorldPoint(engine::Vec3 screen) const;
    engine::Vec3 ViewportToWorldPoint(engine::Vec3 viewport) const;
    // The ray from the camera through a screen point (pixels, top-left origin).
    Ray ScreenPointToRay(engine::Vec2 screen) const;

    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "Camera"; }
};

}  // namespace render
