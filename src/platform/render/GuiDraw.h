#pragma once
// Draws Dear ImGui's draw data over the frame (internal to the window; needs a current GL
// context, and must be destroyed while it is current).
//
// ImGui draws every shape with the font atlas's white texel, so its own back end reads the atlas
// for every GUI pixel, which a software rasteriser pays for pixel by pixel. Here each command's
// triangles go in runs, in their own order: those that sample only the white texel through a
// program without the texture read, the others (glyphs, pictures) through one with it. The
// picture is the same, since the white texel reads as exactly 1. The shapes that gui::AddShape
// marks are drawn from their own quads by a program that shades them by distance.

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "platform/render/GlObjects.h"

struct ImDrawData;

namespace render {

class GuiDraw {
public:
    GuiDraw();
    // Draws into the bound framebuffer of width x height pixels. `atlas` is the font atlas
    // texture, white at ImGui's white-pixel coordinate.
    void Render(const ImDrawData& data, int width, int height, GLuint atlas);

    struct Program {
        gl::Object program;
        GLint projection = -1;
    };

private:
    // One corner of a shape's quad.
    struct ShapeVertex {
        float x, y;     // screen pixels
        float u, v;     // pixels from the shape's centre along its axes
        float size[4];  // as the shape program reads them
        std::uint32_t fill, line;
    };
    // The quads of the frame's shapes (gui::AddShape), in the order of their commands.
    void UploadShapes(const ImDrawData& data);

    Program m_textured, m_flat, m_shape;
    gl::Object m_vertexArray, m_vertices, m_indices;
    gl::Object m_shapeArray, m_shapeVertices;
    std::vector<ShapeVertex> m_shapeData;
};

}  // namespace render
