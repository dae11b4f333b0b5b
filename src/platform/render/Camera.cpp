/*
 * Finds the active scene camera and converts points between world, viewport and screen space. The
 * forward path multiplies the view and projection matrices and divides by w. The way back does not
 * invert those matrices: it rebuilds the point from the field of view or orthographic size and
 * then applies the transform. Both directions must therefore use the same conventions, so a change
 * to one needs the matching change in the other.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace render {

using engine::Mat4;
using engine::Vec3;

namespace {

struct Vec4 {
    float x, y, z, w;
};

// Treats p as a point (w = 1) and keeps the resulting w, which the perspective divide in
// WorldToViewportPoint needs.
Vec4 Mul(const Mat4& m, Vec3 p) {
    return {m.At(0, 0) * p.x + m.At(0, 1) * p.y + m.At(0, 2) * p.z + m.At(0, 3),
            m.At(1, 0) * p.x + m.At(1, 1) * p.y + m.At(1, 2) * p.z + m.At(1, 3),
            m.At(2, 0) * p.x + m.At(2, 1) * p.y + m.At(2, 2) * p.z + m.At(2, 3),
            m.At(3, 0) * p.x + m.At(3, 1) * p.y + m.At(3, 2) * p.z + m.At(3, 3)};
}

}  // namespace

Camera* Camera::main() {
    engine::Engine* e = engine::Engine::Current();
    return e ? main(*e) : nullptr;
}

Camera* Camera::main(engine::Engine& engine) {
    for (engine::GameObject* obj : engine.FindGameObjectsWithTag("MainCamera"))
        for (Camera* cam : obj->GetComponents<Camera>())
            if (cam->enabled()) return cam;
    return nullptr;
}

float Camera::aspect() const {
    const int w = engine().screenWidth(), h = engine().screenHeight();
    // A screen with no area falls back to 16:9, which avoids a division by zero.
    return h > 0 && w > 0 ? static_cast<float>(w) / static_cast<float>(h) : 16.0f / 9.0f;
}

Mat4 Camera::worldToCameraMatrix() const {
    const engine::Transform& t = transform();
    // The scale is fixed at one, so scaling the camera's object does not zoom or distort the view.
    Mat4 view = Mat4::TRS(t.position(), t.rotation(), Vec3::One()).InverseAffine();
    // The world is left-handed and GL's eye space right-handed: negate the eye z row.
    for (int c = 0; c < 4; ++c) view.At(2, c) = -view.At(2, c);
    return view;
}

Mat4 Camera::projectionMatrix(float aspectRatio) const {
    // The planes are forced into 0 < n < f, as the projection divides by their difference: near 0
    // becomes 0.01, and far 0.2 with near 0.3 becomes 1.3.
    const float n = nearClipPlane > 0 ? nearClipPlane : 0.01f;
    const float f = farClipPlane > n ? farClipPlane : n + 1;
    if (orthographic) {
        const float h = orthographicSize, w = orthographicSize * aspectRatio;
        return Mat4::Orthographic(-w, w, -h, h, n, f);
    }
    return Mat4::Perspective(fieldOfView, aspectRatio, n, f);
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    const Vec4 clip = Mul(projectionMatrix() * worldToCameraMatrix(), world);
    // Depth is measured along the forward axis instead of read from clip space, so it means the
    // same in both projections. It is negative behind the camera, where a perspective x and y come
    // out mirrored; check z before using them.
    const float depth = engine::Dot(world - transform().position(), transform().forward());
    const float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, depth};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    Vec3 v = WorldToViewportPoint(world);
    return {v.x * static_cast<float>(engine().screenWidth()), (1 - v.y) * static_cast<float>(engine().screenHeight()),
            v.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
    const float nx = viewport.x * 2 - 1, ny = viewport.y * 2 - 1;
    Vec3 local;
    if (orthographic) {
        local = {nx * orthographicSize * aspect(), ny * orthographicSize, viewport.z};
    } else {
        // Half the visible height at distance 1. With 60 degrees it is about 0.577, so at distance
        // 10 the top edge lies 5.77 above the axis.
        const float t = std::tan(fieldOfView * engine::kDeg2Rad * 0.5f);
        local = {nx * t * aspect() * viewport.z, ny * t * viewport.z, viewport.z};
    }
    return transform().position() + transform().rotation() * local;
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const float w = static_cast<float>(std::max(1, engine().screenWidth()));
    const float h = static_cast<float>(std::max(1, engine().screenHeight()));
    return ViewportToWorldPoint({screen.x / w, 1 - screen.y / h, screen.z});
}

Ray Camera::ScreenPointToRay(engine::Vec2 screen) const {
    const Vec3 nearPoint = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
    // Orthographic rays are parallel, so they differ in origin alone; perspective rays fan out
    // from the camera's position but start on the near plane.
    if (orthographic) return {nearPoint, transform().forward()};
    return {nearPoint, (nearPoint - transform().position()).Normalized()};
}

}  // namespace render
