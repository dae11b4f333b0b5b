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

float ToLinear(float c) { return std::pow(std::max(c, 0.0f), 2.2f); }
Vec3 Linear(const Color& c, float scale = 1) { return Vec3{ToLinear(c.r), ToLinear(c.g), ToLinear(c.b)} * scale; }

GLint Loc(GLuint program, const char* name) { return glGetUniformLocation(program, name); }
void SetVec3(GLuint p, const char* name, Vec3 v) { glUniform3f(Loc(p, name), v.x, v.y, v.z); }
void SetColor3(GLuint p, const char* name, const Color& c) { glUniform3f(Loc(p, name), c.r, c.g, c.b); }
void SetFloat(GLuint p, const char* name, float v) { glUniform1f(Loc(p, name), v); }
void SetInt(GLuint p, const char* name, int v) { glUniform1i(Loc(p, name), v); }
void SetMat4(GLuint p, const char* name, const Mat4& m) { glUniformMatrix4fv(Loc(p, name), 1, GL_FALSE, m.m); }

float Det3(const Mat4& m) {
    return m.At(0, 0) * (m.At(1, 1) * m.At(2, 2) - m.At(1, 2) * m.At(2, 1)) -
           m.At(0, 1) * (m.At(1, 0) * m.At(2, 2) - m.At(1, 2) * m.At(2, 0)) +
           m.At(0, 2) * (m.At(1, 0) * m.At(2, 1) - m.At(1, 1) * m.At(2, 0));
}

struct Draw {
    const MeshRenderer* renderer;
    Mat4 model;
    float distance;  // from the camera, for sorting blended draws
};

}  // namespace

Renderer::Renderer()
    : m_meshProgram(gl::CompileProgram("mesh", shaders::kMeshVertex, shaders::kMeshFragment)),
      m_skyProgram(gl::CompileProgram("sky", shaders::kSkyVertex, shaders::kSkyFragment)),
      m_emptyVertexArray(gl::Object::Generate(gl::Object::Kind::VertexArray)) {
    RAVIK_GL_CHECK("creating the renderer");
}

const Renderer::GpuMesh& Renderer::Upload(const std::shared_ptr<const Mesh>& mesh) {
    auto it = m_meshes.find(mesh->id());
    if (it != m_meshes.end()) return it->second;
    GpuMesh g;
    g.vertexArray = gl::Object::Generate(gl::Object::Kind::VertexArray);
    g.vertexBuffer = gl::Object::Generate(gl::Object::Kind::Buffer);
    g.indexBuffer = gl::Object::Generate(gl::Object::Kind::Buffer);
    g.indexCount = static_cast<GLsizei>(mesh->indices().size());
    g.source = mesh;
    glBindVertexArray(g.vertexArray.name());
    glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer.name());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices().size() * sizeof(Mesh::Vertex)),
                 mesh->vertices().data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer.name());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices().size() * sizeof(std::uint32_t)),
                 mesh->indices().data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Mesh::Vertex),
                          reinterpret_cast<const void*>(offsetof(Mesh::Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Mesh::Vertex),
                          reinterpret_cast<const void*>(offsetof(Mesh::Vertex, normal)));
    glBindVertexArray(0);
    RAVIK_GL_CHECK("uploading mesh '" + mesh->name() + "'");
    return m_meshes.emplace(mesh->id(), std::move(g)).first->second;
}

GLuint Renderer::Upload(const std::shared_ptr<const Texture>& texture) {
    auto it = m_textures.find(texture->id());
    if (it != m_textures.end()) return it->second.texture.name();
    GpuTexture g{gl::Object::Generate(gl::Object::Kind::Texture), texture};
    glBindTexture(GL_TEXTURE_2D, g.texture.name());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->pixels().data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    RAVIK_GL_CHECK("uploading texture '" + texture->name() + "'");
    return m_textures.emplace(texture->id(), std::move(g)).first->second.texture.name();
}

void Renderer::DropUnusedMeshes() {
    std::erase_if(m_meshes, [](const auto& entry) { return entry.second.source.expired(); });
    std::erase_if(m_textures, [](const auto& entry) { return entry.second.source.expired(); });
}

void Renderer::DrawScene(engine::Engine& engine, int width, int height) {
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    const Camera* camera = Camera::main(engine);
    if (!camera || width <= 0 || height <= 0) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    const RenderSettings& settings = engine.Service<RenderSettings>();
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Mat4 view = camera->worldToCameraMatrix();
    const Mat4 viewProjection = camera->projectionMatrix(aspect) * view;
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
        if (list.size() < limit) list.push_back(light);
    }
    // The sun glow follows the light tagged "Sun", else the first directional light.
    const Light* sun = nullptr;
    for (const Light* l : directional)
        if (l->gameObject().CompareTag("Sun")) sun = l;
    if (!sun && !directional.empty()) sun = directional.front();

    const Color& bg = camera->backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (skybox) {
        const Sky& sky = settings.sky;
        const GLuint p = m_skyProgram.name();
        glUseProgram(p);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        SetVec3(p, "uForward", camTransform.forward());
        SetVec3(p, "uRight", camTransform.right());
        SetVec3(p, "uUp", camTransform.up());
        // An orthographic camera still shows the gradient as a 60 degree camera would.
        const float fov = camera->orthographic ? 60.0f : camera->fieldOfView;
        const float tanHalf = std::tan(fov * engine::kDeg2Rad * 0.5f);
        glUniform2f(Loc(p, "uTanHalf"), tanHalf * aspect, tanHalf);
        SetColor3(p, "uTop", sky.topColor);
        SetColor3(p, "uHorizon", sky.horizonColor);
        SetColor3(p, "uGround", sky.groundColor);
        SetColor3(p, "uTint", sky.tint);
        SetFloat(p, "uGain", sky.exposure / Sky::kNeutralExposure);
        SetFloat(p, "uThickness", sky.atmosphereThickness);
        SetVec3(p, "uSunDirection", sun ? -sun->direction().Normalized() : Vec3{0, 1, 0});
        const Color sunColor = sun ? sun->color : Color::Black();
        const float sunStrength = sun ? std::clamp(sun->intensity, 0.0f, 1.5f) : 0.0f;
        SetColor3(p, "uSunColor", {sunColor.r * sunStrength, sunColor.g * sunStrength, sunColor.b * sunStrength, 1});
        SetFloat(p, "uSunSize", sun ? sky.sunSize : 0.0f);
        glBindVertexArray(m_emptyVertexArray.name());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        RAVIK_GL_CHECK("drawing the sky");
    }

    // Meshes: opaque first, then blended from far to near.
    std::vector<Draw> opaque, blended;
    for (const MeshRenderer* r : engine.FindObjectsOfType<MeshRenderer>()) {
        if (!r->enabled() || !r->mesh || r->mesh->indices().empty()) continue;
        Mat4 model = r->modelMatrix();
        Vec3 centre = model.TransformPoint(r->mesh->bounds().center());
        Draw d{r, model, (centre - camPosition).Length()};
        (r->material.color.a < 0.999f ? blended : opaque).push_back(d);
    }
    std::stable_sort(blended.begin(), blended.end(), [](const Draw& a, const Draw& b) { return a.distance > b.distance; });

    const GLuint p = m_meshProgram.name();
    glUseProgram(p);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    SetMat4(p, "uViewProjection", viewProjection);
    SetVec3(p, "uCameraPosition", camPosition);
    SetVec3(p, "uAmbient", Linear(settings.ambientLight, std::max(settings.ambientIntensity, 0.0f)));
    SetInt(p, "uDirectionalCount", static_cast<int>(directional.size()));
    for (std::size_t i = 0; i < directional.size(); ++i) {
        const std::string idx = "[" + std::to_string(i) + "]";
        SetVec3(p, ("uDirectionalDirection" + idx).c_str(), directional[i]->direction().Normalized());
        SetVec3(p, ("uDirectionalColor" + idx).c_str(),
                Linear(directional[i]->color, std::max(directional[i]->intensity, 0.0f)));
    }
    SetInt(p, "uPointCount", static_cast<int>(point.size()));
    for (std::size_t i = 0; i < point.size(); ++i) {
        const std::string idx = "[" + std::to_string(i) + "]";
        SetVec3(p, ("uPointPosition" + idx).c_str(), point[i]->transform().position());
        SetVec3(p, ("uPointColor" + idx).c_str(), Linear(point[i]->color, std::max(point[i]->intensity, 0.0f)));
        SetFloat(p, ("uPointRange" + idx).c_str(), point[i]->range);
    }
    glUniform1i(Loc(p, "uFog"), settings.fog ? 1 : 0);
    if (settings.fog) {
        Color fogColor = settings.fogColor;
        if (settings.fogFromSky) fogColor = skybox ? settings.sky.Evaluate({0, 0, 1}) : camera->backgroundColor;
        SetColor3(p, "uFogColor", fogColor);
        SetFloat(p, "uFogStart", settings.fogStart * camera->farClipPlane);
        SetFloat(p, "uFogEnd", std::max(settings.fogEnd, settings.fogStart + 1e-3f) * camera->farClipPlane);
    }

    auto drawOne = [&](const Draw& d) {
        const Material& m = d.renderer->material;
        const GpuMesh& g = Upload(d.renderer->mesh);
        SetMat4(p, "uModel", d.model);
        // Normals transform by the inverse transpose, which keeps them right under non-uniform scale.
        const Mat4 inv = d.model.InverseAffine();
        float normalMatrix[9];
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) normalMatrix[c * 3 + r] = inv.At(c, r);
        glUniformMatrix3fv(Loc(p, "uNormalMatrix"), 1, GL_FALSE, normalMatrix);
        glUniform4f(Loc(p, "uColor"), m.color.r, m.color.g, m.color.b, std::clamp(m.color.a, 0.0f, 1.0f));
        SetColor3(p, "uEmission", m.emission);
        SetFloat(p, "uSpecular", std::clamp(m.specular, 0.0f, 1.0f));
        SetFloat(p, "uShininess", std::max(m.shininess, 1.0f));
        SetInt(p, "uUnlit", m.unlit ? 1 : 0);
        SetVec3(p, "uMeshSize", d.renderer->size);
        SetVec3(p, "uMeshCenter", d.renderer->center);
        SetInt(p, "uTextured", m.texture ? 1 : 0);
        if (m.texture) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, Upload(m.texture));
            SetInt(p, "uTexture", 0);
            SetFloat(p, "uTextureScale", m.textureScale);
            glUniform2f(Loc(p, "uTextureOffset"), m.textureOffset.x, m.textureOffset.y);
        }
        // Stored front faces wind clockwise on screen; a mirroring model flips that.
        glFrontFace(Det3(d.model) < 0 ? GL_CCW : GL_CW);
        glBindVertexArray(g.vertexArray.name());
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    };
    for (const Draw& d : opaque) drawOne(d);
    if (!blended.empty()) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (const Draw& d : blended) drawOne(d);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    glUseProgram(0);
    RAVIK_GL_CHECK("drawing the scene");
    DropUnusedMeshes();
}

}  // namespace render
