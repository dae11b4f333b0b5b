#pragma once
// GLSL 3.30 sources of the renderer (internal).

#include <string>

namespace render::shaders {

extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
extern const char* const kPlainMeshVertex;
extern const char* const kPlainMeshFragment;
// Put after the version line of a mesh fragment source: the program samples the material's texture.
extern const char* const kTexturedDefine;
// Put after the version line of both plain mesh sources, and kTexturedDefine too: the texture
// coordinate is taken at the corners, for meshes with flat faces.
extern const char* const kTexturePerVertexDefine;
// Put after the version line of the plain mesh vertex source: the light counts it is built for.
std::string LightCountDefines(int directional, int point);
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kPlainSkyVertex;
extern const char* const kPlainSkyFragment;
// Entries of the plain sky's gradient table.
constexpr int kPlainSkyGradientSize = 256;

constexpr int kMaxDirectionalLights = 4;
constexpr int kMaxPointLights = 4;

}  // namespace render::shaders
