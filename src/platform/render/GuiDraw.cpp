#include "platform/render/GuiDraw.h"

#include <imgui.h>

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
      m_flat(MakeProgram("GUI shapes", kFlatVertex, kFlatFragment)) {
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
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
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
    for (const Program* p : {&m_textured, &m_flat}) {
        glUseProgram(p->program.name());
        glUniformMatrix4fv(p->projection, 1, GL_FALSE, projection);
    }
    glBindVertexArray(m_vertexArray.name());
    glBindBuffer(GL_ARRAY_BUFFER, m_vertices.name());

    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const Program* current = nullptr;
    GLuint boundTexture = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.VtxBuffer.size_in_bytes()), list.VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.IdxBuffer.size_in_bytes()), list.IdxBuffer.Data,
                     GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(&list, &cmd);
                continue;
            }
            const ImVec2 clipMin(cmd.ClipRect.x - l, cmd.ClipRect.y - t);
            const ImVec2 clipMax(cmd.ClipRect.z - l, cmd.ClipRect.w - t);
            if (clipMax.x <= clipMin.x || clipMax.y <= clipMin.y || cmd.ElemCount == 0) continue;
            glScissor(static_cast<int>(clipMin.x), static_cast<int>(static_cast<float>(height) - clipMax.y),
                      static_cast<int>(clipMax.x - clipMin.x), static_cast<int>(clipMax.y - clipMin.y));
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
