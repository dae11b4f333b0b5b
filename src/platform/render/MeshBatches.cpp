/*
 * Finds renderers that have stopped changing and bakes their geometry into shared world-space
 * vertex and index lists. Track compares a renderer with the state recorded for it and tells
 * whether a chunk draws it; Update then forgets renderers that were not tracked and, if membership
 * changed, has Rebuild make the chunks anew from the entries. A frame's Track calls must all come
 * before its Update, and the chunks are to be read after that, since a renderer may join or leave
 * in the same frame.
 */
#include "platform/render/MeshBatches.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/engine/GameObject.h"

namespace render {

using engine::Mat4;
using engine::Vec3;

namespace {

// Ids start at 1 and are not reused within a run, so an upload cached by id cannot be taken for a
// newer chunk's.
std::uint64_t NextChunkId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

bool SameMatrix(const Mat4& a, const Mat4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

// Negative when the matrix mirrors: scale (-1, 1, 1) gives -1, while (-1, -1, 1) gives 1 and keeps
// the winding.
float Det3(const Mat4& m) {
    return m.At(0, 0) * (m.At(1, 1) * m.At(2, 2) - m.At(1, 2) * m.At(2, 1)) -
           m.At(0, 1) * (m.At(1, 0) * m.At(2, 2) - m.At(1, 2) * m.At(2, 0)) +
           m.At(0, 2) * (m.At(1, 0) * m.At(2, 1) - m.At(1, 1) * m.At(2, 0));
}

}  // namespace

bool SameSurface(const Material& a, const Material& b) {
    return a.specular == b.specular && a.shininess == b.shininess && a.emission == b.emission && a.unlit == b.unlit &&
           a.texture == b.texture && a.textureScale == b.textureScale && a.textureOffset.x == b.textureOffset.x &&
           a.textureOffset.y == b.textureOffset.y;
}

bool SameMaterial(const Material& a, const Material& b) { return a.color == b.color && SameSurface(a, b); }

bool StaticMeshMerger::Track(const MeshRenderer& renderer, const Mat4& model) {
    // A new key gets a default entry with a null mesh, which cannot equal a drawn renderer's mesh,
    // so the first call records the state below.
    Entry& e = m_entries[{&renderer, renderer.gameObject().id()}];
    e.seen = true;
    // Size and centre are compared besides the matrix because Rebuild bakes them into the texture
    // positions, and the same matrix can come from another split between them and the object's
    // pose.
    const bool same = e.mesh == renderer.mesh && SameMatrix(e.model, model) && SameMaterial(e.material, renderer.material) &&
                      e.size == renderer.size && e.center == renderer.center;
    if (!same) {
        // A change before merging only restarts the count; one after it bars the entry for good.
        if (e.merged) {
            e.moves = true;
            m_changed = true;
        }
        e.merged = false;
        e.settledFrames = 0;
        e.model = model;
        e.mesh = renderer.mesh;
        e.material = renderer.material;
        e.size = renderer.size;
        e.center = renderer.center;
        return false;
    }
    // The recording call leaves the count at 0, so the entry merges on the 30th unchanged call
    // after it.
    if (!e.merged && !e.moves && ++e.settledFrames >= kSettleFrames) {
        e.merged = true;
        m_changed = true;
    }
    return e.merged;
}

void StaticMeshMerger::Update() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->second.seen) {
            // An unmerged entry is in no chunk, so losing it needs no rebuild.
            m_changed = m_changed || it->second.merged;
            it = m_entries.erase(it);
            continue;
        }
        it->second.seen = false;
        ++it;
    }
    if (!m_changed) return;
    m_changed = false;
    Rebuild();
}

void StaticMeshMerger::Rebuild() {
    struct Member {
        const Entry* entry;
        std::uint64_t order;  // the object's id: creation order, so that the result never depends on addresses
        Vec3 min, max;        // world box
    };
    // Members grouped by surface (their colours go with their vertices), in order of first appearance.
    std::vector<std::vector<Member>> groups;
    for (const auto& [key, e] : m_entries) {
        if (!e.merged) continue;
        const Bounds& b = e.mesh->bounds();
        const Vec3 center = e.model.TransformPoint(b.center());
        const Vec3 h = b.size() * 0.5f;
        // Each world half extent sums the absolute matrix row times the local halves: halves (1,
        // 2, 3) turned 90 degrees about y become (3, 2, 1).
        Vec3 half;
        float* out[3] = {&half.x, &half.y, &half.z};
        for (int r = 0; r < 3; ++r)
            *out[r] = std::fabs(e.model.At(r, 0)) * h.x + std::fabs(e.model.At(r, 1)) * h.y + std::fabs(e.model.At(r, 2)) * h.z;
        const Member m{&e, key.second, center - half, center + half};
        const auto& material = e.material;  // clang before 16 cannot capture a structured binding
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const std::vector<Member>& g) { return SameSurface(g.front().entry->material, material); });
        if (group == groups.end()) groups.push_back({m});
        else group->push_back(m);
    }
    // Groups in a fixed order too: by their first member's object.
    for (auto& g : groups)
        std::sort(g.begin(), g.end(), [](const Member& a, const Member& b) {
            return a.min.x != b.min.x ? a.min.x < b.min.x : a.order < b.order;
        });
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        const auto first = [](const std::vector<Member>& g) {
            return std::min_element(g.begin(), g.end(), [](const Member& x, const Member& y) { return x.order < y.order; })->order;
        };
        return first(a) < first(b);
    });

    m_chunks.clear();
    for (const auto& group : groups) {
        std::size_t i = 0;
        while (i < group.size()) {
            Chunk chunk;
            chunk.id = NextChunkId();
            chunk.material = group[i].entry->material;
            Vec3 lo = group[i].min, hi = group[i].max;
            const float startX = group[i].min.x;
            // A first member is taken whatever its length, or the outer loop would not advance.
            // With members spanning 0..10, 25..38 and 35..45, the third ends 45 from the start,
            // over 40, and opens the next chunk at 35.
            for (; i < group.size() && (chunk.memberCount == 0 || group[i].max.x - startX <= kChunkLength); ++i) {
                const Member& m = group[i];
                const Entry& e = *m.entry;
                lo = {std::min(lo.x, m.min.x), std::min(lo.y, m.min.y), std::min(lo.z, m.min.z)};
                hi = {std::max(hi.x, m.max.x), std::max(hi.y, m.max.y), std::max(hi.z, m.max.z)};
                const Mat4 inverse = e.model.InverseAffine();
                const engine::Color color{e.material.color.r, e.material.color.g, e.material.color.b, 1};
                const auto base = static_cast<std::uint32_t>(chunk.vertices.size());
                for (const Mesh::Vertex& v : e.mesh->vertices()) {
                    const Vec3 n = v.normal;
                    // The inverse transpose, as the renderer gives single meshes.
                    const Vec3 worldNormal{inverse.At(0, 0) * n.x + inverse.At(1, 0) * n.y + inverse.At(2, 0) * n.z,
                                           inverse.At(0, 1) * n.x + inverse.At(1, 1) * n.y + inverse.At(2, 1) * n.z,
                                           inverse.At(0, 2) * n.x + inverse.At(1, 2) * n.y + inverse.At(2, 2) * n.z};
                    // The unit mesh placed by size and centre but not by the object's pose; it is
                    // baked here because a chunk is drawn with size 1 and centre 0.
                    const Vec3 local{e.center.x + v.position.x * e.size.x, e.center.y + v.position.y * e.size.y,
                                     e.center.z + v.position.z * e.size.z};
                    chunk.vertices.push_back({e.model.TransformPoint(v.position), worldNormal, local, n, color});
                }
                // Swapping the last two corners turns a triangle over: with base 8, corners 0, 1,
                // 2 become 8, 10, 9.
                const bool mirrored = Det3(e.model) < 0;
                const std::vector<std::uint32_t>& idx = e.mesh->indices();
                for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
                    chunk.indices.push_back(base + idx[t]);
                    chunk.indices.push_back(base + idx[mirrored ? t + 2 : t + 1]);
                    chunk.indices.push_back(base + idx[mirrored ? t + 1 : t + 2]);
                }
                chunk.flatFaces = chunk.flatFaces && e.mesh->flatFaces();
                ++chunk.memberCount;
            }
            chunk.center = (lo + hi) * 0.5f;
            chunk.half = (hi - lo) * 0.5f;
            m_chunks.push_back(std::move(chunk));
        }
    }
}

}  // namespace render
