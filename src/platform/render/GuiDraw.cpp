/*
 * Draws ImGui's output with OpenGL, using a cheaper program wherever the result stays the same.
 * Render sets the GL state, has PrepareShapes turn the frame's shape commands into one vertex
 * buffer, and then walks the command lists in order. Ordinary triangles are split into textured
 * runs and plain-colour runs; shape commands are replaced by the prepared draws. Both passes find
 * shape runs with ShapeRunEnd and must meet them in the same order, since the runs are matched by
 * a simple counter. Blending depends on drawing order, so overlapping geometry is never reordered.
 */
#include "platform/render/GuiDraw.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "platform/gui/GuiShapes.h"

namespace render {

namespace {

// The attribute locations are fixed by number and must match the glVertexAttribPointer calls in
// the constructor.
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

// Location 1 is left out and colour stays at 2, so this program can read ImGui's vertex array
// unchanged and also the shapes' flat array, which has no attribute 1.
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

// Gives the same colour as the textured program would for a white texel, without the texture read.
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

// The distance is that of a rounded box. With a straight half size of (40, 10) and radius 5, the
// point (47, 0) gives q = (7, -10) and d = 7 - 5 = 2, two pixels outside. A reach of 0 makes the
// line term 0 everywhere, which is how a shape without an outline is expressed.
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

// A uniform that a program lacks has location -1, so the sampler is set just for the program that
// has `picture`. glUniform1i acts on the program in use, hence the bind around it; the value then
// stays with the program.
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

// An exact comparison is enough, because ImGui copies the white pixel's coordinates unchanged into
// the vertices of untextured geometry.
bool SamplesWhite(const ImDrawVert& v, ImVec2 white) { return v.uv.x == white.x && v.uv.y == white.y; }

}  // namespace

// Compiling the programs and generating the objects needs a current GL context, and a failure in
// either throws.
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
    // The index buffer binding is stored in the bound vertex array, so m_vertexArray has to be
    // bound at this point.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices.name());
    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    // Each pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment. Later uploads
    // refill the same buffer object, so this layout is set up once.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), offset(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), offset(offsetof(ImDrawVert, uv)));
    // GL_TRUE scales the colour bytes from 0..255 to 0..1.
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
    // The same corners for the flat program: position and the fill colour.
    m_shapeFlatArray = gl::Object::Generate(K::VertexArray);
    // The GL_ARRAY_BUFFER binding is not part of a vertex array, so m_shapeVertices is still bound
    // and these pointers refer to it too.
    glBindVertexArray(m_shapeFlatArray.name());
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex), offset(offsetof(ShapeVertex, x)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ShapeVertex), offset(offsetof(ShapeVertex, fill)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// A run is a stretch of neighbouring shape commands with bitwise equal clip rectangles, and the
// index returned is its last command, inclusive. The commands shape, shape, text, shape under one
// clip give the runs 0..1 and 3..3. `first` must itself be a shape command.
int GuiDraw::ShapeRunEnd(const ImDrawList& list, int first) {
    const ImDrawCmd& cmd = list.CmdBuffer[first];
    int last = first;
    while (last + 1 < list.CmdBuffer.Size && gui::ShapeOf(list.CmdBuffer[last + 1]) &&
           std::memcmp(&list.CmdBuffer[last + 1].ClipRect, &cmd.ClipRect, sizeof cmd.ClipRect) == 0)
        ++last;
    return last;
}

// Builds all shape geometry of the frame on the CPU and uploads it once. Within a run, pieces of
// many shapes are gathered by kind, so that shapes which do not overlap share a few draw calls.
void GuiDraw::PrepareShapes(const ImDrawData& data) {
    m_shapeData.clear();
    m_shapeDraws.clear();
    m_shapeRuns.clear();
    struct Pending {
        std::vector<ShapeVertex> vertices;
        std::vector<std::pair<std::size_t, ImVec4>> boxes;  // shape, screen bounds
    } pending[2];  // flat interiors, distance-shaded rest
    // Turns the waiting pieces of one kind into a draw. Its first vertex is the size of
    // m_shapeData before the append. The boxes go as well, since flushed pieces already come
    // before whatever is added later.
    auto flush = [&](int kind) {
        Pending& p = pending[kind];
        if (p.vertices.empty()) return;
        m_shapeDraws.push_back({kind == 0, static_cast<GLint>(m_shapeData.size()), static_cast<GLsizei>(p.vertices.size())});
        m_shapeData.insert(m_shapeData.end(), p.vertices.begin(), p.vertices.end());
        p.vertices.clear();
        p.boxes.clear();
    };
    // Counts on across runs and lists, so that a shape can be told from the others in the overlap
    // test.
    std::size_t shapeNumber = 0;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        for (int ci = 0; ci < list.CmdBuffer.Size; ++ci) {
            if (!gui::ShapeOf(list.CmdBuffer[ci])) continue;
            const int last = ShapeRunEnd(list, ci);
            const std::size_t firstDraw = m_shapeDraws.size();
            for (; ci <= last; ++ci, ++shapeNumber) {
                const gui::ShapeQuad& s = *gui::ShapeOf(list.CmdBuffer[ci]);
                const float r = s.cornerRadius;
                // An outline of width 3 reaches 2 pixels from the edge, one of 0.5 is widened to 1
                // and reaches 1, and no outline gives 0.
                const float reach = s.outlineWidth > 0 ? 0.5f * (std::max(s.outlineWidth, 1.0f) + 1) : 0.0f;
                // The shader wants the half size without the corners, so the radius is taken off
                // here and added again through the distance.
                const ShapeVertex base{0, 0, 0, 0, {s.halfSize.x - r, s.halfSize.y - r, r, reach}, s.fill, s.outline};
                // Starts inside out, so the first corner sets all four bounds.
                ImVec4 box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
                // Maps a point in the shape's own axes to the screen, which also handles rotated
                // shapes, and keeps the local point for the distance shader. As a side effect it
                // grows `box`.
                auto corner = [&](float u, float v) {
                    ShapeVertex c = base;
                    c.x = s.centre.x + s.axisX.x * u + s.axisY.x * v;
                    c.y = s.centre.y + s.axisX.y * u + s.axisY.y * v;
                    c.u = u;
                    c.v = v;
                    box = ImVec4(std::min(box.x, c.x), std::min(box.y, c.y), std::max(box.z, c.x), std::max(box.w, c.y));
                    return c;
                };
                std::vector<ShapeVertex> pieces[2];
                auto rect = [&](int kind, float u0, float v0, float u1, float v1) {
                    // Drops empty pieces, such as the strips and corner squares of a shape whose
                    // inner radius is 0.
                    if (u1 <= u0 || v1 <= v0) return;
                    const ShapeVertex a = corner(u0, v0), b = corner(u1, v0), c = corner(u1, v1), d = corner(u0, v1);
                    for (const ShapeVertex& v : {a, b, c, a, c, d}) pieces[kind].push_back(v);
                };
                // The quad reaches a pixel past the outline or the fill's fringe.
                const float X = s.halfSize.x + reach + 1, Y = s.halfSize.y + reach + 1;
                // Inside the inner rounded rectangle a pixel is the fill's colour alone: a large
                // shape draws that part (a cross of rectangles) flat and the rest by distance.
                const float inset = std::max(0.5f, reach);
                // A half size of 100 by 50 with radius 10 and outline 3 has reach and inset 2, so
                // ix = 98, iy = 48 and ir = 8. Without an outline the inset is 0.5, the depth at
                // which the fill reaches full coverage.
                const float ix = s.halfSize.x - inset, iy = s.halfSize.y - inset, ir = std::max(r - inset, 0.0f);
                // ix * iy is a quarter of the inner rectangle's area, hence the division by 4. A
                // fully transparent fill has no interior worth drawing and takes the single quad
                // below.
                if ((s.fill & IM_COL32_A_MASK) && ix > 4 && iy > 4 && ix * iy >= kFlatInteriorArea / 4) {
                    // The cross is a full-width band between the corners and two narrower strips
                    // beyond it. With the numbers above, the band spans v -40..40, and the strips
                    // span u -90..90 at v -48..-40 and 40..48.
                    rect(0, -ix, ir - iy, ix, iy - ir);
                    rect(0, ir - ix, -iy, ix - ir, ir - iy);
                    rect(0, ir - ix, iy - ir, ix - ir, iy);
                    // The frame around the inner rectangle: two bands over the full width and two
                    // sides between them. The pieces meet without overlapping, so a translucent
                    // fill is not blended twice.
                    rect(1, -X, -Y, X, -iy);
                    rect(1, -X, iy, X, Y);
                    rect(1, -X, -iy, -ix, iy);
                    rect(1, ix, -iy, X, iy);
                    // The four corner squares, ir on a side, where the rounding still needs the
                    // distance. For a negative sign the two ends swap, so min and max restore the
                    // order that rect needs to keep the piece.
                    for (const float sx : {-1.0f, 1.0f})
                        for (const float sy : {-1.0f, 1.0f})
                            rect(1, std::min(sx * ix, sx * (ix - ir)), std::min(sy * iy, sy * (iy - ir)),
                                 std::max(sx * ix, sx * (ix - ir)), std::max(sy * iy, sy * (iy - ir)));
                } else {
                    rect(1, -X, -Y, X, Y);
                }
                // Pieces of one kind keep their order; a piece goes after everything of the
                // other kind it overlaps, which is drawn first.
                auto overlaps = [&](const Pending& p) {
                    // Pieces of the same shape do not overlap each other, so its own box is
                    // ignored. The strict comparisons let boxes that merely touch share a batch.
                    for (const auto& [other, b] : p.boxes)
                        if (other != shapeNumber && b.x < box.z && box.x < b.z && b.y < box.w && box.y < b.w) return true;
                    return false;
                };
                for (int kind = 0; kind < 2; ++kind) {
                    if (pieces[kind].empty()) continue;
                    // If shape 2 covers shape 1, adding its flat part first flushes shape 1's
                    // shaded part, and adding its shaded part then flushes the flat list. Shape 1
                    // is thus complete before shape 2's edge is drawn. After this test, different
                    // shapes waiting in the two lists do not overlap.
                    if (overlaps(pending[1 - kind])) flush(1 - kind);
                    pending[kind].vertices.insert(pending[kind].vertices.end(), pieces[kind].begin(), pieces[kind].end());
                    pending[kind].boxes.emplace_back(shapeNumber, box);
                }
            }
            // A run must end with nothing waiting, because other commands or another clip
            // rectangle may follow it. The order of these two flushes does not matter, as the
            // lists do not overlap.
            flush(0);
            flush(1);
            // endDraw is one past the run's last draw.
            m_shapeRuns.push_back({firstDraw, m_shapeDraws.size()});
            // The inner loop left ci one past the run; stepping back lets the outer loop's
            // increment land on the next command.
            ci = last;
        }
    }
    if (m_shapeData.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, m_shapeVertices.name());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_shapeData.size() * sizeof(ShapeVertex)), m_shapeData.data(),
                 GL_STREAM_DRAW);
}

void GuiDraw::Render(const ImDrawData& data, int width, int height, GLuint atlas) {
    if (width <= 0 || height <= 0 || data.CmdListsCount == 0) return;
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colours from ImGui are not premultiplied. Alpha has its own factors so that the target's
    // alpha builds up as coverage instead of being multiplied by itself.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    // A sampler object left on unit 0 would override the filtering set on the textures.
    glBindSampler(0, 0);

    // ImGui's coordinates (pixels, y down) to clip space.
    const float l = data.DisplayPos.x, r = l + data.DisplaySize.x;
    const float t = data.DisplayPos.y, b = t + data.DisplaySize.y;
    // Column by column, as GL expects. For a 1920 by 1080 display at the origin, x 0..1920 maps to
    // -1..1 and y 0..1080 to 1..-1, which turns the picture the right way up.
    const float projection[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -1, 0, (r + l) / (l - r), (t + b) / (b - t), 0, 1};
    for (const Program* p : {&m_textured, &m_flat, &m_shape}) {
        glUseProgram(p->program.name());
        glUniformMatrix4fv(p->projection, 1, GL_FALSE, projection);
    }
    // Has to come before the walk below, which reads the runs and draws it fills.
    PrepareShapes(data);
    std::size_t shapeRun = 0;

    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    // Null because the loop above left a program in use that is not tracked; the first draw then
    // always sets its own.
    const Program* current = nullptr;
    GLuint boundTexture = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        // Bound before the index upload, since that upload goes to the index buffer of the bound
        // vertex array.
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
            // The scissor box counts from the bottom: at height 1080, a clip from y 100 to 300
            // starts at 780 and is 200 high. An empty clip is not passed on, as GL rejects
            // negative sizes.
            if (visible)
                glScissor(static_cast<int>(clipMin.x), static_cast<int>(static_cast<float>(height) - clipMax.y),
                          static_cast<int>(clipMax.x - clipMin.x), static_cast<int>(clipMax.y - clipMin.y));
            if (gui::ShapeOf(cmd)) {
                // This shape and those right after it under the same clip rectangle.
                const ShapeRun run = m_shapeRuns[shapeRun++];
                if (visible) {
                    for (std::size_t i = run.firstDraw; i < run.endDraw; ++i) {
                        const ShapeDraw& d = m_shapeDraws[i];
                        current = d.flat ? &m_flat : &m_shape;
                        glUseProgram(current->program.name());
                        // The flat program puts out plain alpha, while the shape program's colour
                        // is already multiplied by it, so each draw sets the blending it needs.
                        if (d.flat) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                        else glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                        glBindVertexArray(d.flat ? m_shapeFlatArray.name() : m_shapeArray.name());
                        glDrawArrays(GL_TRIANGLES, d.first, d.count);
                    }
                    // The triangles that follow rely on ImGui's vertex array and blending. The
                    // program needs no reset, because `current` has kept track of it.
                    glBindVertexArray(m_vertexArray.name());
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                }
                // The whole run has been dealt with, so its remaining commands are skipped.
                ci = ShapeRunEnd(list, ci);
                continue;
            }
            if (cmd.UserCallback) {
                // The reset value is a marker and not a function that can be called. Nothing is
                // bound again after a real callback, so it must leave the program, texture, vertex
                // array and blending as it found them.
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
            // Indices count from the command's VtxOffset, which is why it is added here for the
            // lookup and again as the base vertex in the draw call.
            const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
            const unsigned triangles = cmd.ElemCount / 3;
            // A triangle counts as flat when it uses the atlas and all three corners sit on the
            // white pixel; another texture may hold anything at those coordinates.
            auto flat = [&](unsigned i) {
                return texture == atlas && SamplesWhite(vtx[idx[3 * i]], white) && SamplesWhite(vtx[idx[3 * i + 1]], white) &&
                       SamplesWhite(vtx[idx[3 * i + 2]], white);
            };
            // Two flat triangles, a textured one and a flat one make three draws. Joining the flat
            // ones across the textured one would change what covers what.
            for (unsigned begin = 0; begin < triangles;) {
                const bool runFlat = flat(begin);
                unsigned end = begin + 1;
                while (end < triangles && flat(end) == runFlat) ++end;
                const Program* wanted = runFlat ? &m_flat : &m_textured;
                if (wanted != current) {
                    glUseProgram(wanted->program.name());
                    current = wanted;
                }
                // The index position is a byte offset: with IdxOffset 300, begin 4 and two-byte
                // indices it is (300 + 12) * 2 = 624.
                glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>((end - begin) * 3),
                                         sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                         reinterpret_cast<const void*>((cmd.IdxOffset + begin * 3) * sizeof(ImDrawIdx)),
                                         static_cast<GLint>(cmd.VtxOffset));
                begin = end;
            }
        }
    }
    // Bindings, scissor and blending are cleared for the next user of the context. Culling, depth
    // and stencil tests stay off and the viewport stays as set, so later drawing has to set its
    // own.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glUseProgram(0);
}

}  // namespace render
