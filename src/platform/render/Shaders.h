#pragma once
// GLSL 3.30 sources of the renderer (internal).

namespace render::shaders {

extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;

constexpr int kMaxDirectionalLights = 4;
constexpr int kMaxPointLights = 4;

}  // namespace render::shaders
