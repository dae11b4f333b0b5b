#include "platform/render/GuiDraw.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "platform/gui/GuiShapes.h"

namespace render {

namespace {

constexpr const char* kTexturedVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
uniform mat4 projection;
out vec2 fragUv;
out vec4 fragColour;
void main() {
    fragUv = uv;
    fragColour = colour;
    gl_Position = projection * vec4(position, 0.0, 1.0);
}
)";

constexpr const char* kTexturedFragment = R"(#version 330 core
in vec2 fragUv;
in vec4 fragColour;
uniform sampler2D picture;
out vec4 outColour;
void main() { outColour = fragColour * texture(picture, fragUv); }
)";

constexpr const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 2) in vec4 colour;
uniform mat4 projection;
out vec4 fragColour;
void main() {
    fragColour = colour;
    gl_Position = projection * vec4(position, 0.0, 1.0);
}
)";

constexpr const char* kFlatFragment = R"(#version 330 core
in vec4 fragColour;
out vec4 outColour;
void main() { outColour = fragColour; }
)";

// Shapes from their signed distance d in pixels (negative inside): the fill covers a pixel by
// 0.5 - d, as ImGui's one-pixel fringe about the edge does, and an outline of width w centred on
// the edge by (w + 1) / 2 - |d| (at least one pixel wide, as ImGui draws thinner lines). The
// outline lies over the fill; the two go out as one premultiplied colour that blends as both
// would one after the other.
constexpr const char* kShapeVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 local;
layout(location = 2) in vec4 size;
layout(location = 3) in vec4 fillColour;
layout(location = 4) in vec4 lineColour;
uniform mat4 projection;
out vec2 fragLocal;
flat out vec4 fragSize;
flat out vec4 fragFill;
flat out vec4 fragLine;
void main() {
    fragLocal = local;
    fragSize = size;
    fragFill = fillColour;
    fragLine = lineColour;
    gl_Position = projection * vec4(position, 0.0, 1.0);
}
)";

constexpr const char* kShapeFragment = R"(#version 330 core
in vec2 fragLocal;
flat in vec4 fragSize;  // the straight part's half width and height, corner radius, outline reach
flat in vec4 fragFill;
flat in vec4 fragLine;
out vec4 outColour;
void main() {
    vec2 q = abs(fragLocal) - fragSize.xy;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - fragSize.z;
    float line = clamp(fragSize.w - abs(d), 0.0, 1.0) * fragLine.a;
    float fill = clamp(0.5 - d, 0.0, 1.0) * fragFill.a * (1.0 - line);
    outColour = vec4(fragLine.rgb * line + fragFill.rgb * fill, line + fill);
}
)";

GuiDraw::Program MakeProgram(const char* name, const char* vertex, const char* fragment) {
    GuiDraw::Program p;
    p.program = gl::CompileProgram(name, vertex, fragment);
    p.projection = glGetUniformLocation(p.program.name(), "projection");
    if (const GLint picture = glGetUniformLocation(p.program.name(), "picture"); picture >= 0) {
        glUseProgram(p.program.name());
        glUniform1i(picture, 0);
        glUseProgram(0);
    }
    return p;
}

bool SamplesWhite(const ImDrawVert& v, ImVec2 white) { return v.uv.x == white.x && v.uv.y == white.y; }

}  // namespace

GuiDraw::GuiDraw()
    : m_textured(MakeProgram("GUI", kTexturedVertex, kTexturedFragment)),
      m_flat(MakeProgram("GUI flat", kFlatVertex, kFlatFragment)),
      m_shape(MakeProgram("GUI shapes", kShapeVertex, kShapeFragment)) {
    using K = gl::Object::Kind;
    m_vertexArray = gl::Object::Generate(K::VertexArray);
    m_vertices = gl::Object::Generate(K::Buffer);
    m_indices = gl::Object::Generate(K::Buffer);
    glBindVertexArray(m_vertexArray.name());
    glBindBuffer(GL_ARRAY_BUFFER, m_vertices.name());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices.name());
    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), offset(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), offset(offsetof(ImDrawVert, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), offset(offsetof(ImDrawVert, col)));

    m_shapeArray = gl::Object::Generate(K::VertexArray);
    m_shapeVertices = gl::Object::Generate(K::Buffer);
    glBindVertexArray(m_shapeArray.name());
    glBindBuffer(GL_ARRAY_BUFFER, m_shapeVertices.name());
    for (GLuint a = 0; a < 5; ++a) glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex), offset(offsetof(ShapeVertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex), offset(offsetof(ShapeVertex, u)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex), offset(offsetof(ShapeVertex, size)));
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ShapeVertex), offset(offsetof(ShapeVertex, fill)));
    glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ShapeVertex), offset(offsetof(ShapeVertex, line)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GuiDraw::UploadShapes(const ImDrawData& data) {
    std::vector<ShapeVertex>& out = m_shapeData;
    out.clear();
    for (int n = 0; n < data.CmdListsCount; ++n)
        for (const ImDrawCmd& cmd : data.CmdLists[n]->CmdBuffer) {
            const gui::ShapeQuad* s = gui::ShapeOf(cmd);
            if (!s) continue;
            // The quad reaches a pixel past the outline or the fill's fringe.
            const float margin = (s->outlineWidth > 0 ? 0.5f * std::max(s->outlineWidth, 1.0f) : 0.0f) + 1.0f;
            const float hx = s->halfSize.x + margin, hy = s->halfSize.y + margin;
            const float r = s->cornerRadius, reach = s->outlineWidth > 0 ? 0.5f * (std::max(s->outlineWidth, 1.0f) + 1) : 0.0f;
            const ShapeVertex base{0, 0, 0, 0, {s->halfSize.x - r, s->halfSize.y - r, r, reach}, s->fill, s->outline};
            auto corner = [&](float u, float v) {
                ShapeVertex c = base;
                c.x = s->centre.x + s->axisX.x * u + s->axisY.x * v;
                c.y = s->centre.y + s->axisX.y * u + s->axisY.y * v;
                c.u = u;
                c.v = v;
                return c;
            };
            const ShapeVertex a = corner(-hx, -hy), b = corner(hx, -hy), c = corner(hx, hy), d = corner(-hx, hy);
            for (const ShapeVertex& v : {a, b, c, a, c, d}) out.push_back(v);
        }
    if (out.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, m_shapeVertices.name());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(out.size() * sizeof(ShapeVertex)), out.data(), GL_STREAM_DRAW);
}

void GuiDraw::Render(const ImDrawData& data, int width, int height, GLuint atlas) {
    if (width <= 0 || height <= 0 || data.CmdListsCount == 0) return;
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, 0);

    // ImGui's coordinates (pixels, y down) to clip space.
    const float l = data.DisplayPos.x, r = l + data.DisplaySize.x;
    const float t = data.DisplayPos.y, b = t + data.DisplaySize.y;
    const float projection[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -1, 0, (r + l) / (l - r), (t + b) / (b - t), 0, 1};
    for (const Program* p : {&m_textured, &m_flat, &m_shape}) {
        glUseProgram(p->program.name());
        glUniformMatrix4fv(p->projection, 1, GL_FALSE, projection);
    }
    UploadShapes(data);
    GLint shapeVertex = 0;  // the next shape's first vertex in the shape buffer

    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const Program* current = nullptr;
    GLuint boundTexture = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        glBindVertexArray(m_vertexArray.name());
        glBindBuffer(GL_ARRAY_BUFFER, m_vertices.name());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.VtxBuffer.size_in_bytes()), list.VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.IdxBuffer.size_in_bytes()), list.IdxBuffer.Data,
                     GL_STREAM_DRAW);
        const int commands = list.CmdBuffer.Size;
        for (int ci = 0; ci < commands; ++ci) {
            const ImDrawCmd& cmd = list.CmdBuffer[ci];
            const ImVec2 clipMin(cmd.ClipRect.x - l, cmd.ClipRect.y - t);
            const ImVec2 clipMax(cmd.ClipRect.z - l, cmd.ClipRect.w - t);
            const bool visible = clipMax.x > clipMin.x && clipMax.y > clipMin.y;
            if (visible)
                glScissor(static_cast<int>(clipMin.x), static_cast<int>(static_cast<float>(height) - clipMax.y),
                          static_cast<int>(clipMax.x - clipMin.x), static_cast<int>(clipMax.y - clipMin.y));
            if (gui::ShapeOf(cmd)) {
                // This shape and those right after it under the same clip rectangle: one draw.
                int last = ci;
                while (last + 1 < commands && gui::ShapeOf(list.CmdBuffer[last + 1]) &&
                       std::memcmp(&list.CmdBuffer[last + 1].ClipRect, &cmd.ClipRect, sizeof cmd.ClipRect) == 0)
                    ++last;
                const GLint count = 6 * (last - ci + 1);
                if (visible) {
                    glUseProgram(m_shape.program.name());
                    current = &m_shape;
                    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                    glBindVertexArray(m_shapeArray.name());
                    glDrawArrays(GL_TRIANGLES, shapeVertex, count);
                    glBindVertexArray(m_vertexArray.name());
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                }
                shapeVertex += count;
                ci = last;
                continue;
            }
            if (cmd.UserCallback) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(&list, &cmd);
                continue;
            }
            if (!visible || cmd.ElemCount == 0) continue;
            const GLuint texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID()));
            if (texture != boundTexture) {
                glBindTexture(GL_TEXTURE_2D, texture);
                boundTexture = texture;
            }
            // Runs of triangles in their own order, each with the program it needs.
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
            const unsigned triangles = cmd.ElemCount / 3;
            auto flat = [&](unsigned i) {
                return texture == atlas && SamplesWhite(vtx[idx[3 * i]], white) && SamplesWhite(vtx[idx[3 * i + 1]], white) &&
                       SamplesWhite(vtx[idx[3 * i + 2]], white);
            };
            for (unsigned begin = 0; begin < triangles;) {
                const bool runFlat = flat(begin);
                unsigned end = begin + 1;
                while (end < triangles && flat(end) == runFlat) ++end;
                const Program* wanted = runFlat ? &m_flat : &m_textured;
                if (wanted != current) {
                    glUseProgram(wanted->program.name());
                    current = wanted;
                }
                glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>((end - begin) * 3),
                                         sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                         reinterpret_cast<const void*>((cmd.IdxOffset + begin * 3) * sizeof(ImDrawIdx)),
                                         static_cast<GLint>(cmd.VtxOffset));
                begin = end;
            }
        }
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glUseProgram(0);
}

}  // namespace render
