#pragma once
// Static meshes merged into few draws (internal to the renderer, free of GL so that it can be
// tested without a window).
//
// A mesh is static once its renderer has drawn it opaque with the same mesh, material and pose
// for kSettleFrames frames running. Static meshes of one material, colours aside, are merged into
// chunks: the world-space geometry of neighbouring objects along x (levels are long in x) in one
// vertex and index list, culled as one. A renderer that changes after it was merged leaves its chunk for
// good, and the chunks are made again without it, so moving objects soon draw by themselves.
// Meshes with a low-detail version (the round primitives) are never merged: the renderer picks
// their detail by distance every frame and draws repeated ones instanced instead.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

namespace render {

// Two materials that draw the same.
bool SameMaterial(const Material& a, const Material& b);
// Two materials that draw the same but for their colours: the renderer gives colours per instance
// and per vertex, so these share draws.
bool SameSurface(const Material& a, const Material& b);

class StaticMeshMerger {
public:
    static constexpr int kSettleFrames = 30;
    static constexpr float kChunkLength = 40;  // metres along x a chunk spans, unless one object is longer

    struct Vertex {
        engine::Vec3 position;  // world
        engine::Vec3 normal;    // world, by the inverse transpose, not renormalised (as the GPU would)
        // The texture's position and normal in the object's own space, which is what the texture
        // follows (Texture.h).
        engine::Vec3 texturePosition;
        engine::Vec3 textureNormal;
        engine::Color color;  // the member's (opaque: alpha 1)
    };
    struct Chunk {
        std::uint64_t id = 0;  // new for every chunk made: the renderer keys its uploads by it
        Material material;  // the first member's; the others differ from it in colour at most
        std::vector<Vertex> vertices;
        // Wound as a front face without mirroring; mirrored objects' triangles are turned over.
        std::vector<std::uint32_t> indices;
        engine::Vec3 center, half;  // the world box of the members
        std::size_t memberCount = 0;
        bool flatFaces = true;  // every member's mesh has flat faces (Mesh::flatFaces)
    };

    // Each frame, for every enabled opaque renderer whose mesh may be merged (no low-detail
    // version), with its model matrix: whether a chunk draws it this frame.
    bool Track(const MeshRenderer& renderer, const engine::Mat4& model);
    // After the frame's Track calls: renderers not tracked in it leave their chunks, and when
    // anything joined or left, the chunks are made again.
    void Update();
    // The renderer may release a chunk's vertices and indices once they are on the GPU.
    std::vector<Chunk>& chunks() { return m_chunks; }

private:
    struct Entry {
        engine::Mat4 model;
        std::shared_ptr<const Mesh> mesh;
        Material material;
        engine::Vec3 size, center;
        int settledFrames = 0;
        bool merged = false;
        bool moves = false;  // changed after it was merged: never merged again
        bool seen = false;
    };
    // Keyed by the renderer and its object's id, so that a new renderer at a freed address is new.
    using Key = std::pair<const MeshRenderer*, std::uint64_t>;
    void Rebuild();

    std::map<Key, Entry> m_entries;
    std::vector<Chunk> m_chunks;
    bool m_changed = false;
};

}  // namespace render
