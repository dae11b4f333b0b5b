#pragma once
// The 3D scene renderer (internal to the window): draws the sky and every enabled MeshRenderer
// of an engine from Camera::main() into the bound framebuffer. Needs a current OpenGL 3.3 core
// context for its whole life.
//
// Meshes outside the camera's view volume are not drawn; the sky is shaded only where no opaque
// mesh covers it. Static opaque meshes are merged by material into chunks along x (MeshBatches.h),
// and opaque meshes drawn several times with one material (colours aside) in a frame are drawn
// instanced.
// Supported: directional and point lights without shadows, hemispheric ambient, Blinn-Phong
// highlight, distance fog, alpha-blended materials sorted back to front, mirroring scales.
// Textures (Texture.h) are mapped from object-space positions, mipmapped and repeated.
// Not supported: texture coordinates in meshes, shadows, more than four lights of each type, several cameras at once.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/render/GlObjects.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshBatches.h"
#include "platform/render/Sky.h"
#include "platform/render/Texture.h"

namespace engine {
class Engine;
}

namespace render {

class Renderer {
public:
    Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the scene into the bound framebuffer of width x height pixels. Without a main camera
    // the picture is cleared to black. `beforeDrawing` runs once the frame's work that draws
    // nothing is done (what is in view, batches, uploads) and before the first pixel is drawn:
    // the last frame can be shown there while the main thread has done all it could before.
    void DrawScene(engine::Engine& engine, int width, int height, const std::function<void()>& beforeDrawing = {});

    // Whether the scene goes to the driver in two parts, the first once half of the opaque
    // triangles are set up: for a software rasteriser with threads to spare, which start on it
    // while the rest is set up. On one rasteriser thread the extra part only costs.
    void SetSplitScene(bool split) { m_splitScene = split; }

    // Meshes currently uploaded to the GPU (shared primitives count once).
    std::size_t uploadedMeshCount() const { return m_meshes.size(); }
    // Meshes drawn in the last frame: those in the camera's view (all members of a merged chunk
    // in view count).
    std::size_t lastDrawCount() const { return m_lastDrawCount; }
    // Draw calls of meshes in the last frame.
    std::size_t lastDrawCallCount() const { return m_lastDrawCallCount; }

private:
    struct GpuMesh {
        gl::Object vertexArray, vertexBuffer, indexBuffer;
        GLsizei indexCount = 0;
        std::weak_ptr<const Mesh> source;
    };
    struct GpuTexture {
        gl::Object texture;
        std::weak_ptr<const Texture> source;
    };
    const GpuMesh& Upload(const std::shared_ptr<const Mesh>& mesh);
    // Uploads the chunk's geometry the first time and frees the copy in memory.
    const GpuMesh& Upload(StaticMeshMerger::Chunk& chunk);
    GLuint Upload(const std::shared_ptr<const Texture>& texture);
    void DropUnusedMeshes();

    struct MeshUniforms {
        GLint viewProjection, texture,
            textureScale, textureOffset, emission, specular, shininess, unlit, ambient, directionalCount, pointCount,
            cameraPosition, fog, fogColor, fogColorSrgb, fogStart, fogEnd;
        GLint directionalDirection[4], directionalColor[4], pointPosition[4], pointColor[4], pointRange[4];
    };
    struct SkyUniforms {
        GLint forward, right, up, tanHalf, top, horizon, ground, tint, gain, thickness, sunDirection, sunColor, sunSize, gradient;
    };

    struct MeshProgram {
        gl::Object program;
        MeshUniforms u{};
    };
    // How a mesh program takes the material's texture: not at all, per pixel, or (for flat-faced
    // meshes in the plain picture) per vertex.
    enum class Texturing { None, PerPixel, PerVertex };
    // The full or the plain mesh program, compiled the first time it is asked for. The plain ones
    // are built for the scene's light counts, and built again when those change (at most once a
    // scene, in practice). The full picture textures per pixel only.
    const MeshProgram& Program(bool plain, Texturing texturing, int directionalLights, int pointLights);

    struct SkyProgram {
        gl::Object program;
        SkyUniforms u{};
    };
    const SkyProgram& Sky(bool plain);
    // The plain sky's gradient table for `sky`, filled again only when the sky changed.
    GLuint SkyGradient(const render::Sky& sky);

    MeshProgram m_programs[2][3];  // [plain][texturing]
    int m_plainLights[2] = {-1, -1};  // the directional and point lights the plain programs are built for
    SkyProgram m_sky, m_plainSky;
    gl::Object m_skyGradient;
    render::Sky m_skyGradientOf;  // the sky the table holds
    std::size_t m_lastDrawCount = 0, m_lastDrawCallCount = 0;
    bool m_splitScene = false;
    StaticMeshMerger m_merger;
    std::map<std::uint64_t, GpuMesh> m_chunks;  // by chunk id
    gl::Object m_instanceBuffer;
    gl::Object m_plainSampler;  // surface textures on the plain picture (see DrawScene)
    gl::Object m_emptyVertexArray;  // the sky's vertices come from gl_VertexID
    std::map<std::uint64_t, GpuMesh> m_meshes;
    std::map<std::uint64_t, GpuTexture> m_textures;
};

}  // namespace render
