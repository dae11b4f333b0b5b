/*
 * Draws a frame of the scene with OpenGL. DrawScene collects the camera, lights and meshes, lets
 * the static merger take over the meshes that have settled, batches the rest, and then draws
 * opaque meshes, sky and blended meshes in that order. The Upload overloads, Program, Sky and
 * SkyGradient make GL objects when first asked and keep them in members, so later frames only look
 * them up. Cached meshes and textures go once their source has expired, cached chunks once the
 * merger no longer lists their id. Everything here needs a current GL context.
 */
#include "platform/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Shaders.h"

namespace render {

using engine::Color;
using engine::Mat4;
using engine::Vec3;

namespace {

// Negative input is cut to 0 first, since a negative base with a fractional exponent gives NaN;
// 0.5 becomes about 0.218.
float ToLinear(float c) { return std::pow(std::max(c, 0.0f), 2.2f); }
// The scale is applied after the conversion, so a light's intensity multiplies linear light. Alpha
// is left out.
Vec3 Linear(const Color& c, float scale = 1) { return Vec3{ToLinear(c.r), ToLinear(c.g), ToLinear(c.b)} * scale; }

GLint Loc(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// Only the sign is used here: it is negative when the model mirrors, which decides the front face
// of a draw and which meshes may share one.
float Det3(const Mat4& m) {
    return m.At(0, 0) * (m.At(1, 1) * m.At(2, 2) - m.At(1, 2) * m.At(2, 1)) -
           m.At(0, 1) * (m.At(1, 0) * m.At(2, 2) - m.At(1, 2) * m.At(2, 0)) +
           m.At(0, 2) * (m.At(1, 0) * m.At(2, 1) - m.At(1, 1) * m.At(2, 0));
}

// A mesh's bounds under an affine model matrix, as a world box.
struct WorldBox {
    Vec3 center, half;

    WorldBox(const Bounds& local, const Mat4& model) : center(model.TransformPoint(local.center())) {
        const Vec3 h = local.size() * 0.5f;
        float e[3];
        // Absolute values pick the farthest-reaching corner for each world axis, so the box
        // encloses the turned mesh without visiting eight corners. A unit cube turned 45 degrees
        // about y gets halves of about 0.707 along x and z.
        for (int r = 0; r < 3; ++r)
            e[r] = std::fabs(model.At(r, 0)) * h.x + std::fabs(model.At(r, 1)) * h.y + std::fabs(model.At(r, 2)) * h.z;
        half = {e[0], e[1], e[2]};
    }

    // From `p` to the nearest point of the box; zero inside it.
    float DistanceTo(Vec3 p) const {
        // Each component is how far the point lies beyond the box on that axis, or 0 within its
        // span. For a box at the origin with halves of 1, the point (4, 0, 5) gives (3, 0, 4), a
        // distance of 5.
        const Vec3 d{std::max(std::fabs(p.x - center.x) - half.x, 0.0f), std::max(std::fabs(p.y - center.y) - half.y, 0.0f),
                     std::max(std::fabs(p.z - center.z) - half.z, 0.0f)};
        return d.Length();
    }
};

// The six planes of the view volume (ax + by + cz + d >= 0 inside), from the view-projection
// matrix.
struct Frustum {
    // The planes are not normalised: MayShow looks only at the sign of a sum, which the length of
    // the normal does not change.
    float plane[6][4];

    explicit Frustum(const Mat4& vp) {
        // A point is inside when -w <= x <= w in clip space, and likewise for y and z. That makes
        // two planes per axis, the matrix's last row plus row i and the last row minus row i.
        for (int i = 0; i < 3; ++i)
            for (int sign = 0; sign < 2; ++sign) {
                float* p = plane[i * 2 + sign];
                for (int c = 0; c < 4; ++c) p[c] = vp.At(3, c) + (sign ? -vp.At(i, c) : vp.At(i, c));
            }
    }

    bool MayShow(const WorldBox& box) const {
        for (const auto& p : plane) {
            const float distance = p[0] * box.center.x + p[1] * box.center.y + p[2] * box.center.z + p[3];
            // The most the box can add along the plane's normal. For the plane (1, 0, 0, 5) and a
            // centre at x = -7 the distance is -2: a half of 1 leaves -1 and hides the box, a half
            // of 3 gives 1 and keeps it.
            const float reach = std::fabs(p[0]) * box.half.x + std::fabs(p[1]) * box.half.y + std::fabs(p[2]) * box.half.z;
            if (distance + reach < 0) return false;
        }
        // A box outside the volume near one of its edges can still get here, which costs a
        // needless draw but loses no visible mesh.
        return true;
    }
};

// The version of a round mesh to draw at `pixels` across: the coarsest whose difference does not
// show, since the triangles do on a software rasteriser.
const std::shared_ptr<const Mesh>* Detail(const std::shared_ptr<const Mesh>& mesh, float pixels, bool plain) {
    // The result points at the caller's own pointer or at a link inside a mesh and takes no
    // reference count, so it holds only while the renderer keeps its mesh.
    const std::shared_ptr<const Mesh>* m = &mesh;
    // Follows the chain while the mesh is smaller than the next switching size: with switches at
    // 200 and 50 pixels, one that is 100 across takes a single step.
    if (plain) {
        while ((*m)->lowDetail() && pixels < (*m)->lowDetailBelow()) m = &(*m)->lowDetail();
        return m;
    }
    // The full picture keeps to the finest version and the one that switches in at
    // Mesh::kCoarsePixels, there: on graphics hardware the others save nothing.
    if (!(*m)->lowDetail()) return m;
    // The loop below moves on only if the next version has a low-detail one too, so `last` has one
    // throughout and the final dereference is not of null.
    const std::shared_ptr<const Mesh>* last = m;  // the version whose low detail is that one
    while ((*last)->lowDetailBelow() > Mesh::kCoarsePixels && (*last)->lowDetail()->lowDetail()) last = &(*last)->lowDetail();
    return pixels < (*last)->lowDetailBelow() ? &(*last)->lowDetail() : m;
}

// Lives for one frame: it owns nothing and relies on the scene's renderers and meshes staying as
// they are until the frame is drawn.
struct Draw {
    const MeshRenderer* renderer;
    const std::shared_ptr<const Mesh>* mesh;  // the renderer's mesh or its low-detail version
    Mat4 model;
    float distance;  // from the camera to the centre, for sorting blended draws
    float nearest;   // from the camera to the bounds, for sorting opaque draws
};

// Vertex attribute locations of the mesh programs (Shaders.cpp).
constexpr GLuint kTexturePosition = 2, kTextureNormal = 3, kModel = 4, kNormalMatrix = 8, kMeshSize = 11, kMeshCenter = 12,
                 kColor = 13;

// What the mesh programs take per instance: the model matrix (16 floats), the normal matrix
// (9), the mesh's size (3) and centre (3), the material's colour (4).
constexpr int kInstanceFloats = 35;

// Fills kInstanceFloats values: the model at 0, normal matrix at 16, size at 25, centre at 28 and
// colour at 31. SetInstance and BindInstances read the same offsets, so the three must change
// together.
void WriteInstance(float* out, const Mat4& model, Vec3 size, Vec3 center, const Color& color) {
    std::copy_n(model.m, 16, out);
    // Normals transform by the inverse transpose, which keeps them right under non-uniform scale.
    const Mat4 inv = model.InverseAffine();
    // Row c of the inverse is written as column c, which does the transposing: c = 1, r = 2 lands
    // at 16 + 3 + 2 = 21.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) out[16 + c * 3 + r] = inv.At(c, r);
    const float rest[10] = {size.x, size.y, size.z, center.x, center.y, center.z, color.r, color.g, color.b, std::clamp(color.a, 0.0f, 1.0f)};
    std::copy_n(rest, 10, out + 25);
}

// One instance's values for every vertex of the next draws (the attributes' arrays are off).
void SetInstance(const float* v) {
    // A matrix attribute takes one location per column. These current values belong to the context
    // and not to a vertex array, so they reach whichever array is bound at the draw, for the
    // attributes it has not enabled.
    for (GLuint c = 0; c < 4; ++c) glVertexAttrib4fv(kModel + c, v + c * 4);
    for (GLuint c = 0; c < 3; ++c) glVertexAttrib3fv(kNormalMatrix + c, v + 16 + c * 3);
    glVertexAttrib3fv(kMeshSize, v + 25);
    glVertexAttrib3fv(kMeshCenter, v + 28);
    glVertexAttrib4fv(kColor, v + 31);
}

// The per-instance attributes of the bound vertex array read from `buffer`, from instance
// `first` on; or (buffer 0) read the values SetInstance gave.
void BindInstances(GLuint buffer, std::size_t first) {
    // 35 floats of 4 bytes, so 140 bytes from one instance to the next.
    const GLsizei stride = kInstanceFloats * sizeof(float);
    struct Column {
        GLuint location;
        GLint size;
        int offset;
    };
    // Offsets are counted in floats and follow WriteInstance's layout.
    static constexpr Column kColumns[] = {{kModel, 4, 0},          {kModel + 1, 4, 4},       {kModel + 2, 4, 8},
                                          {kModel + 3, 4, 12},     {kNormalMatrix, 3, 16},   {kNormalMatrix + 1, 3, 19},
                                          {kNormalMatrix + 2, 3, 22}, {kMeshSize, 3, 25},     {kMeshCenter, 3, 28},
                                          {kColor, 4, 31}};
    // Has to come before the pointers are set, since glVertexAttribPointer records the buffer
    // bound at that moment.
    if (buffer) glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (const Column& c : kColumns) {
        // The vertex array is the mesh's cached one, which drawOne uses as well. Left enabled,
        // these arrays would make a later single draw read the instance buffer instead of
        // SetInstance's values.
        if (!buffer) {
            glDisableVertexAttribArray(c.location);
            continue;
        }
        glEnableVertexAttribArray(c.location);
        // The first instance goes into the offset because the draw call itself counts from
        // instance 0. The colour of instance 2 starts at (70 + 31) * 4 = 404 bytes.
        glVertexAttribPointer(c.location, c.size, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>((first * kInstanceFloats + static_cast<std::size_t>(c.offset)) * sizeof(float)));
        // Advances the attribute once per instance instead of once per vertex.
        glVertexAttribDivisor(c.location, 1);
    }
}

}  // namespace

// The sky is drawn without vertex buffers, but a core profile still wants a vertex array bound,
// hence the empty one.
Renderer::Renderer() : m_emptyVertexArray(gl::Object::Generate(gl::Object::Kind::VertexArray)) {
    RAVIK_GL_CHECK("creating the renderer");
}

// Compiles the variant that `plain` picks on the first call and stores its uniform locations with
// it; both variants are kept, so switching the setting back and forth compiles nothing again.
const Renderer::SkyProgram& Renderer::Sky(bool plain) {
    SkyProgram& sp = plain ? m_plainSky : m_sky;
    if (sp.program) return sp;
    sp.program = plain ? gl::CompileProgram("plain sky", shaders::kPlainSkyVertex, shaders::kPlainSkyFragment)
                       : gl::CompileProgram("sky", shaders::kSkyVertex, shaders::kSkyFragment);
    const GLuint q = sp.program.name();
    SkyUniforms& k = sp.u;
    k.forward = Loc(q, "uForward");
    k.right = Loc(q, "uRight");
    k.up = Loc(q, "uUp");
    k.tanHalf = Loc(q, "uTanHalf");
    k.top = Loc(q, "uTop");
    k.horizon = Loc(q, "uHorizon");
    k.ground = Loc(q, "uGround");
    k.tint = Loc(q, "uTint");
    k.gain = Loc(q, "uGain");
    k.thickness = Loc(q, "uThickness");
    k.sunDirection = Loc(q, "uSunDirection");
    k.sunColor = Loc(q, "uSunColor");
    k.sunSize = Loc(q, "uSunSize");
    k.gradient = Loc(q, "uGradient");
    RAVIK_GL_CHECK("compiling the sky program");
    return sp;
}

GLuint Renderer::SkyGradient(const render::Sky& sky) {
    // Refilled only when the sky's settings differ from those last painted. This path binds
    // nothing, so the caller has to bind the returned name itself.
    if (m_skyGradient && sky == m_skyGradientOf) return m_skyGradient.name();
    constexpr int n = shaders::kPlainSkyGradientSize;
    std::vector<std::uint8_t> texels(n * 4);
    for (int i = 0; i < n; ++i) {
        // Texel i holds the height whose signed square root is its centre (see the shader).
        const float root = (static_cast<float>(i) + 0.5f) / n * 2 - 1;
        // Squaring with the sign kept turns the root back into a height: -0.5 gives -0.25. Texels
        // thus lie closest together around the horizon.
        const Color c = sky.Evaluate({0, root * std::fabs(root), 0});
        const float channels[4] = {c.r, c.g, c.b, 1};
        // Adding 0.5 before the cast rounds to the nearest step: 0.5 becomes 128 and 1 stays 255.
        for (int ch = 0; ch < 4; ++ch)
            texels[static_cast<std::size_t>(i * 4 + ch)] = static_cast<std::uint8_t>(std::clamp(channels[ch], 0.0f, 1.0f) * 255 + 0.5f);
    }
    const bool made = static_cast<bool>(m_skyGradient);
    if (!made) m_skyGradient = gl::Object::Generate(gl::Object::Kind::Texture);
    glBindTexture(GL_TEXTURE_1D, m_skyGradient.name());
    // The size is fixed, so an existing texture is overwritten in place and keeps its parameters.
    if (made) {
        glTexSubImage1D(GL_TEXTURE_1D, 0, 0, n, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    } else {
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // Clamping keeps the top of the sky from blending into the ground at the ends. The
        // minifying filter must be set too, as GL's default wants mipmaps and this texture has a
        // single level.
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    m_skyGradientOf = sky;
    RAVIK_GL_CHECK("filling the sky's gradient");
    return m_skyGradient.name();
}

// Returns the program for a picture style and a way of texturing, compiling it when its slot is
// empty. The plain variant has the light counts compiled in, so its slots are emptied when either
// count changes; the full one gets the counts as uniforms and serves them all.
const Renderer::MeshProgram& Renderer::Program(bool plain, Texturing texturing, int directionalLights, int pointLights) {
    // The full picture has one textured program, so flat-faced meshes share the per-pixel one.
    if (!plain && texturing == Texturing::PerVertex) texturing = Texturing::PerPixel;
    if (plain && (m_plainLights[0] != directionalLights || m_plainLights[1] != pointLights)) {
        // Programs for other counts are dropped: each program holds a megabyte or two of a
        // software rasteriser's compiled code.
        for (MeshProgram& old : m_programs[1]) old = MeshProgram{};
        m_plainLights[0] = directionalLights;
        m_plainLights[1] = pointLights;
    }
    MeshProgram& mp = m_programs[plain][static_cast<int>(texturing)];
    if (mp.program) return mp;
    std::string fragment = plain ? shaders::kPlainMeshFragment : shaders::kMeshFragment;
    std::string vertex = plain ? shaders::kPlainMeshVertex : shaders::kMeshVertex;
    // Inserts after the first line because GLSL wants its #version directive before anything else.
    const auto define = [](std::string& source, const char* line) { source.insert(source.find('\n') + 1, line); };
    if (texturing != Texturing::None) define(fragment, shaders::kTexturedDefine);
    // Both stages need this define, since the vertex stage does work here that the fragment stage
    // then leaves out.
    if (texturing == Texturing::PerVertex) {
        define(fragment, shaders::kTexturePerVertexDefine);
        define(vertex, shaders::kTexturePerVertexDefine);
    }
    if (plain) define(vertex, shaders::LightCountDefines(directionalLights, pointLights).c_str());
    // Indexed by the value of Texturing, so the order has to follow that enumeration.
    static const char* const kTexturingNames[] = {"mesh", "textured mesh", "corner-textured mesh"};
    const std::string name = std::string(plain ? "plain " : "") + kTexturingNames[static_cast<int>(texturing)];
    mp.program = gl::CompileProgram(name, vertex.c_str(), fragment.c_str());
    // Uniform locations are looked up once: by name at every draw they cost more than the draw.
    // A uniform a program lacks reads as -1, which GL ignores.
    const GLuint p = mp.program.name();
    MeshUniforms& u = mp.u;
    u.viewProjection = Loc(p, "uViewProjection");
    u.texture = Loc(p, "uTexture");
    u.textureScale = Loc(p, "uTextureScale");
    u.textureOffset = Loc(p, "uTextureOffset");
    u.emission = Loc(p, "uEmission");
    u.specular = Loc(p, "uSpecular");
    u.shininess = Loc(p, "uShininess");
    u.unlit = Loc(p, "uUnlit");
    u.ambient = Loc(p, "uAmbient");
    u.directionalCount = Loc(p, "uDirectionalCount");
    u.pointCount = Loc(p, "uPointCount");
    // Array elements are looked up one at a time, under names such as uDirectionalColor[1].
    for (int i = 0; i < shaders::kMaxDirectionalLights; ++i) {
        const std::string idx = "[" + std::to_string(i) + "]";
        u.directionalDirection[i] = Loc(p, ("uDirectionalDirection" + idx).c_str());
        u.directionalColor[i] = Loc(p, ("uDirectionalColor" + idx).c_str());
    }
    for (int i = 0; i < shaders::kMaxPointLights; ++i) {
        const std::string idx = "[" + std::to_string(i) + "]";
        u.pointPosition[i] = Loc(p, ("uPointPosition" + idx).c_str());
        u.pointColor[i] = Loc(p, ("uPointColor" + idx).c_str());
        u.pointRange[i] = Loc(p, ("uPointRange" + idx).c_str());
    }
    u.cameraPosition = Loc(p, "uCameraPosition");
    u.fog = Loc(p, "uFog");
    u.fogColor = Loc(p, "uFogColor");
    u.fogStart = Loc(p, "uFogStart");
    u.fogEnd = Loc(p, "uFogEnd");
    u.fogColorSrgb = Loc(p, "uFogColorSrgb");
    RAVIK_GL_CHECK("compiling the mesh program");
    return mp;
}

// Puts a mesh on the GPU the first time its id is seen and returns the cached buffers after that.
// Changes to a mesh that keeps its id would therefore not be picked up.
const Renderer::GpuMesh& Renderer::Upload(const std::shared_ptr<const Mesh>& mesh) {
    auto it = m_meshes.find(mesh->id());
    if (it != m_meshes.end()) return it->second;
    GpuMesh g;
    g.vertexArray = gl::Object::Generate(gl::Object::Kind::VertexArray);
    g.vertexBuffer = gl::Object::Generate(gl::Object::Kind::Buffer);
    g.indexBuffer = gl::Object::Generate(gl::Object::Kind::Buffer);
    g.indexCount = static_cast<GLsizei>(mesh->indices().size());
    // Held weakly, so the cache does not keep the mesh alive and DropUnusedMeshes can tell when it
    // has gone.
    g.source = mesh;
    glBindVertexArray(g.vertexArray.name());
    glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer.name());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices().size() * sizeof(Mesh::Vertex)),
                 mesh->vertices().data(), GL_STATIC_DRAW);
    // The index buffer's binding is part of the vertex array's state, so it must be bound while
    // that array is; drawing then needs only the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer.name());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices().size() * sizeof(std::uint32_t)),
                 mesh->indices().data(), GL_STATIC_DRAW);
    // Only the per-vertex attributes are enabled. The per-instance ones stay off and take
    // SetInstance's values until BindInstances turns them on for a draw.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Mesh::Vertex),
                          reinterpret_cast<const void*>(offsetof(Mesh::Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Mesh::Vertex),
                          reinterpret_cast<const void*>(offsetof(Mesh::Vertex, normal)));
    // The texture follows the unit mesh itself.
    glEnableVertexAttribArray(kTexturePosition);
    glVertexAttribPointer(kTexturePosition, 3, GL_FLOAT, GL_FALSE, sizeof(Mesh::Vertex),
                          reinterpret_cast<const void*>(offsetof(Mesh::Vertex, position)));
    glEnableVertexAttribArray(kTextureNormal);
    glVertexAttribPointer(kTextureNormal, 3, GL_FLOAT, GL_FALSE, sizeof(Mesh::Vertex),
                          reinterpret_cast<const void*>(offsetof(Mesh::Vertex, normal)));
    // Unbound so that later index buffer or attribute calls cannot alter this array by accident.
    glBindVertexArray(0);
    RAVIK_GL_CHECK("uploading mesh '" + mesh->name() + "'");
    return m_meshes.emplace(mesh->id(), std::move(g)).first->second;
}

// Puts a merged chunk on the GPU once and empties its lists, so a later call for it depends on the
// entry still being cached. DrawScene keeps entries for as long as the merger lists their id.
const Renderer::GpuMesh& Renderer::Upload(StaticMeshMerger::Chunk& chunk) {
    auto it = m_chunks.find(chunk.id);
    if (it != m_chunks.end()) return it->second;
    using V = StaticMeshMerger::Vertex;
    GpuMesh g;
    g.vertexArray = gl::Object::Generate(gl::Object::Kind::VertexArray);
    g.vertexBuffer = gl::Object::Generate(gl::Object::Kind::Buffer);
    g.indexBuffer = gl::Object::Generate(gl::Object::Kind::Buffer);
    // Taken before the lists are emptied below; from then on it is the only record of how much to
    // draw.
    g.indexCount = static_cast<GLsizei>(chunk.indices.size());
    glBindVertexArray(g.vertexArray.name());
    glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer.name());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunk.vertices.size() * sizeof(V)), chunk.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer.name());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunk.indices.size() * sizeof(std::uint32_t)),
                 chunk.indices.data(), GL_STATIC_DRAW);
    // The position in this list is the attribute location, so texture position and normal must
    // stay third and fourth to match kTexturePosition and kTextureNormal.
    const std::size_t offsets[] = {offsetof(V, position), offsetof(V, normal), offsetof(V, texturePosition),
                                   offsetof(V, textureNormal)};
    for (GLuint a = 0; a < 4; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<const void*>(offsets[a]));
    }
    // Members of one chunk may differ in colour.
    glEnableVertexAttribArray(kColor);
    // An enabled array takes the place of the current value, so these colours win over the one
    // SetInstance gives.
    glVertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<const void*>(offsetof(V, color)));
    glBindVertexArray(0);
    RAVIK_GL_CHECK("uploading a merged chunk");
    // glBufferData has copied the data by now, so the lists are no longer needed.
    chunk.vertices = {};
    chunk.indices = {};
    return m_chunks.emplace(chunk.id, std::move(g)).first->second;
}

// Paints and uploads a texture the first time its id is seen. A new texture is left bound to the
// active unit while a cached one is not bound at all, so callers bind the returned name
// themselves.
GLuint Renderer::Upload(const std::shared_ptr<const Texture>& texture) {
    auto it = m_textures.find(texture->id());
    if (it != m_textures.end()) return it->second.texture.name();
    GpuTexture g{gl::Object::Generate(gl::Object::Kind::Texture), texture};
    glBindTexture(GL_TEXTURE_2D, g.texture.name());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->Paint().data());
    // Comes after the upload, because the smaller levels are computed from level 0 of the bound
    // texture.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    RAVIK_GL_CHECK("uploading texture '" + texture->name() + "'");
    return m_textures.emplace(texture->id(), std::move(g)).first->second.texture.name();
}

// Removes the GL objects of meshes and textures that nobody else holds any more. Chunks have no
// such source; DrawScene removes theirs by id.
void Renderer::DropUnusedMeshes() {
    std::erase_if(m_meshes, [](const auto& entry) { return entry.second.source.expired(); });
    std::erase_if(m_textures, [](const auto& entry) { return entry.second.source.expired(); });
}

// Draws one frame into the bound framebuffer. `beforeDrawing`, if given, runs once whether or not
// there is a camera, after the scene has been gathered and before the target is cleared.
void Renderer::DrawScene(engine::Engine& engine, int width, int height, const std::function<void()>& beforeDrawing) {
    glViewport(0, 0, width, height);
    // glClear obeys the write masks and the scissor box, so settings left by earlier drawing would
    // otherwise limit the clear below.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    const Camera* camera = Camera::main(engine);
    // With nothing to look through, or no area to draw to, the target is cleared to black. Leaving
    // here also keeps the aspect ratio from dividing by a zero height.
    if (!camera || width <= 0 || height <= 0) {
        if (beforeDrawing) beforeDrawing();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    const RenderSettings& settings = engine.Service<RenderSettings>();
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Mat4 view = camera->worldToCameraMatrix();
    const Mat4 viewProjection = camera->projectionMatrix(aspect) * view;
    const Frustum frustum(viewProjection);
    const engine::Transform& camTransform = camera->transform();
    const Vec3 camPosition = camTransform.position();
    const bool skybox = camera->clearFlags == Camera::ClearFlags::Skybox;

    // Lights, in creation order.
    std::vector<const Light*> directional, point;
    for (const Light* light : engine.FindObjectsOfType<Light>()) {
        if (!light->enabled()) continue;
        auto& list = light->type == Light::Type::Directional ? directional : point;
        const std::size_t limit = light->type == Light::Type::Directional ? shaders::kMaxDirectionalLights
                                                                          : shaders::kMaxPointLights;
        // The shader's arrays have a fixed size, so lights past the limit are left out. This also
        // keeps the uniform loops below within bounds.
        if (list.size() < limit) list.push_back(light);
    }
    // The sun glow follows the light tagged "Sun", else the first directional light.
    const Light* sun = nullptr;
    // If several are tagged the last one wins; a light dropped by the limit above cannot be the
    // sun.
    for (const Light* l : directional)
        if (l->gameObject().CompareTag("Sun")) sun = l;
    if (!sun && !directional.empty()) sun = directional.front();

    // Meshes in view: opaque first, then blended from far to near.
    std::vector<Draw> opaque, blended;
    const float tanHalfFov = std::tan(camera->fieldOfView * engine::kDeg2Rad * 0.5f);
    // How many pixels one unit covers, for a perspective camera at distance 1: with a height of
    // 1080 and a 90 degree field of view, 1080 / 2 = 540. An orthographic size of 5 gives 108 at
    // every distance. The lower bounds avoid division by zero.
    const float pixelsPerUnit = camera->orthographic ? static_cast<float>(height) / std::max(2 * camera->orthographicSize, 1e-3f)
                                                     : static_cast<float>(height) / std::max(2 * tanHalfFov, 1e-3f);
    for (const MeshRenderer* r : engine.FindObjectsOfType<MeshRenderer>()) {
        if (!r->enabled() || !r->mesh || r->mesh->indices().empty()) continue;
        Mat4 model = r->modelMatrix();
        const bool isOpaque = r->material.color.a >= 0.999f;
        // Tracking comes before the view test on purpose: a renderer that is not tracked leaves
        // its chunk, so testing first would rebuild chunks whenever the camera turned away. When
        // Track returns true a chunk draws the mesh and it needs no Draw of its own.
        if (isOpaque && !r->mesh->lowDetail() && m_merger.Track(*r, model)) continue;
        const WorldBox box(r->mesh->bounds(), model);
        if (!frustum.MayShow(box)) continue;
        const float distance = (box.center - camPosition).Length();
        // The diameter of the sphere around the box, in pixels. With 540 pixels per unit, a half
        // diagonal of 0.5 at distance 10 gives 54.
        const float pixels = 2 * box.half.Length() * pixelsPerUnit / (camera->orthographic ? 1.0f : std::max(distance, 1e-3f));
        Draw d{r, Detail(r->mesh, pixels, settings.plain), model, distance, box.DistanceTo(camPosition)};
        (isOpaque ? opaque : blended).push_back(d);
    }
    // Must follow the whole loop, when every candidate has been tracked, and precede any use of
    // the chunks, which it may replace.
    m_merger.Update();
    // A rebuilt chunk has a new id, so an id that is missing from the merger will not return and
    // its buffers can go.
    std::erase_if(m_chunks, [&](const auto& entry) {
        const auto& chunks = m_merger.chunks();
        return std::none_of(chunks.begin(), chunks.end(), [&](const auto& c) { return c.id == entry.first; });
    });
    // Near to far by the nearest point of each: the depth test then spares the shading of what
    // nearer meshes hide. (By the centre, a long backdrop or ground would go first and then be
    // covered by everything in front of it.)
    std::stable_sort(opaque.begin(), opaque.end(), [](const Draw& a, const Draw& b) { return a.nearest < b.nearest; });
    // Blending depends on order, so here the far ones go first; the centre stands for the whole
    // mesh.
    std::stable_sort(blended.begin(), blended.end(), [](const Draw& a, const Draw& b) { return a.distance > b.distance; });
    // Counts meshes shown, not draw calls; the members of visible chunks are added below.
    m_lastDrawCount = opaque.size() + blended.size();

    // The opaque draws: merged chunks in view, and the other meshes grouped by mesh, material and
    // handedness, each group in one instanced draw; all near to far by their nearest member.
    struct Batch {
        // Either this is set and `members` is empty, or it is null and `members` holds at least
        // one draw.
        StaticMeshMerger::Chunk* chunk = nullptr;
        std::vector<const Draw*> members;  // near to far
        float distance = 0;
        std::size_t firstInstance = 0;
        std::size_t indexCount = 0;  // of all its instances
    };
    std::vector<Batch> batches;
    for (StaticMeshMerger::Chunk& c : m_merger.chunks()) {
        // WorldBox can only be built from bounds and a matrix, so a placeholder is made and then
        // given the chunk's world box.
        WorldBox box(Bounds{}, Mat4::Identity());
        box.center = c.center;
        box.half = c.half;
        if (!frustum.MayShow(box)) continue;
        batches.push_back({&c, {}, box.DistanceTo(camPosition), 0, 0});
        // Counts the chunk's members together, including ones that are out of view themselves.
        m_lastDrawCount += c.memberCount;
    }
    {
        // Holds positions in `batches` and not pointers, because push_back may move the elements.
        // Handedness is part of the key since one instanced draw has a single front-face setting.
        std::map<std::pair<std::uint64_t, bool>, std::vector<std::size_t>> byMesh;
        for (const Draw& d : opaque) {
            std::vector<std::size_t>& candidates = byMesh[{(*d.mesh)->id(), Det3(d.model) < 0}];
            auto same = std::find_if(candidates.begin(), candidates.end(), [&](std::size_t b) {
                // Comparing with the first member is enough, as the others joined by matching it.
                // Positions stored here refer only to batches made in this loop, which have a
                // member.
                return SameSurface(batches[b].members.front()->renderer->material, d.renderer->material);
            });
            if (same != candidates.end()) {
                // `opaque` is already sorted and no longer changes, so members come out near to
                // far, the first one's distance serves for the batch, and the pointers stay good.
                batches[*same].members.push_back(&d);
                continue;
            }
            candidates.push_back(batches.size());
            batches.push_back({nullptr, {&d}, d.nearest, 0, 0});
        }
    }
    // Reorders the batches, which makes the positions in `byMesh` meaningless; that map has gone
    // out of scope by now.
    std::stable_sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) { return a.distance < b.distance; });
    std::vector<float> instances;
    std::size_t opaqueIndices = 0;
    for (Batch& b : batches) {
        // A chunk's own index list is empty once uploaded, so its count is read from the GPU
        // record.
        b.indexCount = b.chunk ? static_cast<std::size_t>(Upload(*b.chunk).indexCount)
                               : (*b.members.front()->mesh)->indices().size() * b.members.size();
        opaqueIndices += b.indexCount;
        // Chunks and lone meshes get their values through SetInstance and take no room in the
        // buffer.
        if (b.members.size() < 2) continue;
        // Counted in instances, not floats: after a batch of three, 105 / 35 = 3.
        b.firstInstance = instances.size() / kInstanceFloats;
        for (const Draw* d : b.members) {
            instances.resize(instances.size() + kInstanceFloats);
            // The address is taken after the resize, which may have moved the storage.
            WriteInstance(&instances[instances.size() - kInstanceFloats], d->model, d->renderer->size, d->renderer->center,
                          d->renderer->material.color);
        }
    }
    if (!instances.empty()) {
        if (!m_instanceBuffer) m_instanceBuffer = gl::Object::Generate(gl::Object::Kind::Buffer);
        glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer.name());
        // New storage every frame, so the driver need not wait for earlier draws that still read
        // the old contents.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(float)), instances.data(), GL_STREAM_DRAW);
    }
    if (beforeDrawing) beforeDrawing();
    // The sky covers every pixel that no opaque mesh does, so only depth needs clearing under it.
    const Color& bg = camera->backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(skybox ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_lastDrawCallCount = 0;

    glEnable(GL_DEPTH_TEST);
    // Equality has to pass, or the sky, which lies at the far plane, would fail against the
    // cleared depth.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    // A material picks its program; the frame's uniforms go to each program the first time the
    // frame uses it.
    const MeshProgram* prepared[3] = {};
    // The first request for a kind of texturing binds its program and sends camera, lights and
    // fog; later ones return the stored pointer. The light counts are fixed for the frame, so
    // Program cannot empty a slot that `prepared` points to.
    auto programFor = [&](Texturing texturing) -> const MeshProgram& {
        const MeshProgram*& program = prepared[static_cast<int>(texturing)];
        if (program) return *program;
        program = &Program(settings.plain, texturing, static_cast<int>(directional.size()), static_cast<int>(point.size()));
        const MeshUniforms& u = program->u;
        glUseProgram(program->program.name());
        glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, viewProjection.m);
        glUniform3f(u.cameraPosition, camPosition.x, camPosition.y, camPosition.z);
        // Negative intensities, here and for the lights, count as 0 instead of taking light away.
        const Vec3 ambient = Linear(settings.ambientLight, std::max(settings.ambientIntensity, 0.0f));
        glUniform3f(u.ambient, ambient.x, ambient.y, ambient.z);
        glUniform1i(u.directionalCount, static_cast<int>(directional.size()));
        for (std::size_t i = 0; i < directional.size(); ++i) {
            const Vec3 d = directional[i]->direction().Normalized();
            const Vec3 c = Linear(directional[i]->color, std::max(directional[i]->intensity, 0.0f));
            glUniform3f(u.directionalDirection[i], d.x, d.y, d.z);
            glUniform3f(u.directionalColor[i], c.x, c.y, c.z);
        }
        glUniform1i(u.pointCount, static_cast<int>(point.size()));
        for (std::size_t i = 0; i < point.size(); ++i) {
            const Vec3 at = point[i]->transform().position();
            const Vec3 c = Linear(point[i]->color, std::max(point[i]->intensity, 0.0f));
            glUniform3f(u.pointPosition[i], at.x, at.y, at.z);
            glUniform3f(u.pointColor[i], c.x, c.y, c.z);
            glUniform1f(u.pointRange[i], point[i]->range);
        }
        glUniform1i(u.fog, settings.fog ? 1 : 0);
        if (settings.fog) {
            Color fogColor = settings.fogColor;
            // The sky is evaluated in a level direction, so distant meshes fade into its colour at
            // the horizon.
            if (settings.fogFromSky) fogColor = skybox ? settings.sky.Evaluate({0, 0, 1}) : camera->backgroundColor;
            const Vec3 f = Linear(fogColor);
            glUniform3f(u.fogColor, f.x, f.y, f.z);
            // The same colour without the conversion to linear, beside the converted one above.
            glUniform3f(u.fogColorSrgb, fogColor.r, fogColor.g, fogColor.b);
            glUniform1f(u.fogStart, settings.fogStart * camera->farClipPlane);
            // Keeps the end of the fog beyond its start: with a far plane at 1000, a start of 0.35
            // and an end of 0.2, it runs from 350 to 351.
            glUniform1f(u.fogEnd, std::max(settings.fogEnd, settings.fogStart + 1e-3f) * camera->farClipPlane);
        }
        // The sampler reads texture unit 0, where useMaterial binds the surface texture.
        glUniform1i(u.texture, 0);
        return *program;
    };

    // The plain picture samples one mipmap level, not a blend of two: half the texel reads of a
    // textured pixel, which a software rasteriser pays for at every pixel of the ground.
    if (settings.plain) {
        if (!m_plainSampler) {
            m_plainSampler = gl::Object::Generate(gl::Object::Kind::Sampler);
            const GLuint s = m_plainSampler.name();
            glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
            glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        // While bound, a sampler object overrides the parameters Upload gave each texture, so the
        // textures need no second set. It is unbound at the end of the frame.
        glBindSampler(0, m_plainSampler.name());
    }

    const MeshProgram* current = nullptr;
    // The material each program was last given this frame: a software rasteriser copies a
    // program's uniforms again at the next draw after any of them is set.
    const Material* materialOf[3] = {};
    // `flat`: the mesh has flat faces (Mesh::flatFaces). The colour comes with the instance.
    auto useMaterial = [&](const Material& m, bool flat) {
        // Flat faces allow the cheaper choice of texture coordinates at the corners; other meshes
        // need it made per pixel.
        const Texturing texturing = !m.texture ? Texturing::None : flat ? Texturing::PerVertex : Texturing::PerPixel;
        const MeshProgram& program = programFor(texturing);
        if (&program != current) {
            glUseProgram(program.program.name());
            current = &program;
        }
        const Material*& last = materialOf[static_cast<int>(texturing)];
        if (last && SameSurface(*last, m)) return;
        last = &m;
        const MeshUniforms& u = program.u;
        const Vec3 emission = Linear(m.emission);
        glUniform3f(u.emission, emission.x, emission.y, emission.z);
        // Brings values outside the documented ranges back in: a specular of 1.5 is sent as 1, a
        // shininess of 0 as 1.
        glUniform1f(u.specular, std::clamp(m.specular, 0.0f, 1.0f));
        glUniform1f(u.shininess, std::max(m.shininess, 1.0f));
        glUniform1i(u.unlit, m.unlit ? 1 : 0);
        if (m.texture) {
            // Comes before Upload, which binds a new texture to whichever unit is active.
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, Upload(m.texture));
            glUniform1f(u.textureScale, m.textureScale);
            glUniform2f(u.textureOffset, m.textureOffset.x, m.textureOffset.y);
        }
    };
    // Draws one mesh without the instance buffer, for opaque batches of one and for blended
    // meshes, whose order must be kept. The mesh's per-instance arrays are off here, so the shader
    // reads what SetInstance gave.
    auto drawOne = [&](const Draw& d) {
        const GpuMesh& g = Upload(*d.mesh);
        float instance[kInstanceFloats];
        WriteInstance(instance, d.model, d.renderer->size, d.renderer->center, d.renderer->material.color);
        SetInstance(instance);
        useMaterial(d.renderer->material, (*d.mesh)->flatFaces());
        // Stored front faces wind clockwise on screen; a mirroring model flips that.
        glFrontFace(Det3(d.model) < 0 ? GL_CCW : GL_CW);
        glBindVertexArray(g.vertexArray.name());
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
        ++m_lastDrawCallCount;
    };
    // Half way through the opaque triangles, the first half goes to the rasteriser when the
    // scene is split (SetSplitScene).
    std::size_t indicesSent = 0;
    // Starting as true when the scene is not split turns the flush off.
    bool halfSent = !m_splitScene;
    for (const Batch& b : batches) {
        // Tested before each batch is drawn: with batches of 300, 500 and 200 indices it fires
        // before the third, when 800 * 2 >= 1000. The last condition keeps it from flushing before
        // anything has been drawn.
        if (!halfSent && indicesSent * 2 >= opaqueIndices && indicesSent > 0) {
            glFlush();
            halfSent = true;
        }
        indicesSent += b.indexCount;
        if (b.chunk) {
            // Merged geometry is in world space already, wound as unmirrored front faces.
            static const float kIdentity[kInstanceFloats] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                                             1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0,
                                                             1, 1, 1, 1};
            const GpuMesh& g = Upload(*b.chunk);
            // Identity matrices, size 1 and centre 0 leave the baked values as they are; the white
            // is replaced by the chunk's own vertex colours.
            SetInstance(kIdentity);
            useMaterial(b.chunk->material, b.chunk->flatFaces);
            // One setting fits the whole chunk, since Rebuild turned the triangles of mirrored
            // members over.
            glFrontFace(GL_CW);
            glBindVertexArray(g.vertexArray.name());
            glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
            ++m_lastDrawCallCount;
            continue;
        }
        const Draw& first = *b.members.front();
        if (b.members.size() == 1) {
            drawOne(first);
            continue;
        }
        const GpuMesh& g = Upload(*first.mesh);
        useMaterial(first.renderer->material, (*first.mesh)->flatFaces());
        // All members share the first one's handedness, because it is part of the key they were
        // grouped by.
        glFrontFace(Det3(first.model) < 0 ? GL_CCW : GL_CW);
        glBindVertexArray(g.vertexArray.name());
        // Changes the vertex array bound just above, so the order of these two lines matters.
        BindInstances(m_instanceBuffer.name(), b.firstInstance);
        glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.members.size()));
        // Puts the mesh's array back to reading single values, as drawOne expects to find it.
        BindInstances(0, 0);
        ++m_lastDrawCallCount;
    }

    if (skybox) {
        // After the opaque scene, at the far plane: only the pixels nothing covers are shaded.
        const render::Sky& sky = settings.sky;
        const SkyProgram& skyProgram = Sky(settings.plain);
        const SkyUniforms& k = skyProgram.u;
        glUseProgram(skyProgram.program.name());
        glDepthMask(GL_FALSE);
        // With culling off, the front-face setting left by the last mesh cannot remove the sky's
        // triangle.
        glDisable(GL_CULL_FACE);
        const Vec3 f = camTransform.forward(), r = camTransform.right(), up = camTransform.up();
        glUniform3f(k.forward, f.x, f.y, f.z);
        glUniform3f(k.right, r.x, r.y, r.z);
        glUniform3f(k.up, up.x, up.y, up.z);
        // An orthographic camera still shows the gradient as a 60 degree camera would.
        const float fov = camera->orthographic ? 60.0f : camera->fieldOfView;
        const float tanHalf = std::tan(fov * engine::kDeg2Rad * 0.5f);
        // The field of view is vertical, so the horizontal extent is widened by the aspect ratio:
        // at 16:9 and 90 degrees, about 1.78 and 1.
        glUniform2f(k.tanHalf, tanHalf * aspect, tanHalf);
        const Vec3 top = Linear(sky.topColor), horizon = Linear(sky.horizonColor), ground = Linear(sky.groundColor);
        const Vec3 tint = Linear(sky.tint);
        glUniform3f(k.top, top.x, top.y, top.z);
        glUniform3f(k.horizon, horizon.x, horizon.y, horizon.z);
        glUniform3f(k.ground, ground.x, ground.y, ground.z);
        glUniform3f(k.tint, tint.x, tint.y, tint.z);
        // Comes to 1 at the neutral exposure, where the sky's colours are neither raised nor
        // lowered.
        glUniform1f(k.gain, sky.exposure / Sky::kNeutralExposure);
        glUniform1f(k.thickness, sky.atmosphereThickness);
        // A light's direction is the way its light travels, so the sun lies the opposite way.
        // Without a sun, straight up stands in, with a black colour and size 0.
        const Vec3 sunDirection = sun ? -sun->direction().Normalized() : Vec3{0, 1, 0};
        glUniform3f(k.sunDirection, sunDirection.x, sunDirection.y, sunDirection.z);
        const float sunStrength = sun ? std::clamp(sun->intensity, 0.0f, 1.5f) : 0.0f;
        // The strength is raised by the same power as the colours, so the cap of 1.5 becomes a
        // factor of about 2.44.
        const Vec3 sunColor = sun ? Linear(sun->color, std::pow(sunStrength, 2.2f)) : Vec3{};
        glUniform3f(k.sunColor, sunColor.x, sunColor.y, sunColor.z);
        glUniform1f(k.sunSize, sun && !settings.plain ? sky.sunSize : 0.0f);
        if (settings.plain) {
            // Its own unit: unit 0 may have the mipmapped surface sampler bound.
            glActiveTexture(GL_TEXTURE1);
            // SkyGradient may bind its texture while filling it, so the unit is chosen first.
            glBindTexture(GL_TEXTURE_1D, SkyGradient(sky));
            glUniform1i(k.gradient, 1);
            // The blended draws and the unbinding at the end work on unit 0.
            glActiveTexture(GL_TEXTURE0);
        }
        glBindVertexArray(m_emptyVertexArray.name());
        // Three vertices without any attributes: the vertex shader has to make their positions
        // itself.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        // Another program is bound now, so useMaterial must bind its own again for the blended
        // meshes.
        current = nullptr;
        RAVIK_GL_CHECK("drawing the sky");
    }

    if (!blended.empty()) {
        glEnable(GL_BLEND);
        // Alpha has its own factors: the source counts in full, so drawing at 0.5 over a target
        // alpha of 1 gives 0.5 + 0.5 = 1 and an opaque target stays opaque.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Blended meshes are still hidden by nearer opaque ones, but write no depth, so they
        // cannot cut away other blended meshes that overlap them.
        glDepthMask(GL_FALSE);
        for (const Draw& d : blended) drawOne(d);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    // From here GL goes back to its usual defaults, so that whatever draws next does not inherit
    // this frame's arrays, winding, culling or sampler.
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    glUseProgram(0);
    glBindSampler(0, 0);
    RAVIK_GL_CHECK("drawing the scene");
    // Left until the end, when no draw of this frame needs the cached objects any more.
    DropUnusedMeshes();
}

}  // namespace render
