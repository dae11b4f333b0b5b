#pragma once
// Rounded rectangles (circles among them) for the window to draw from one quad each, their edges
// anti-aliased from the exact distance to the shape, in the draw list's order with the rest.
//
// Drawn as ImGui geometry, such a shape is a fan of thin slivers inside a fringe of thinner
// ones, about a hundred triangles for a rounded panel with an outline; a software rasteriser
// shades every 4 x 4 block each of them touches, several times the shape's own area. A quad
// shades its area once. AddShape puts a marker into the draw list; the window's GUI drawing
// finds the shape behind it (a back end that does not know the marker draws nothing there).

#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"

struct ImDrawList;
struct ImDrawCmd;

namespace gui {

struct ShapeQuad {
    engine::Vec2 centre;      // screen pixels
    engine::Vec2 axisX{1, 0};  // unit vectors of the shape's own axes on screen
    engine::Vec2 axisY{0, 1};
    engine::Vec2 halfSize;     // pixels along those axes
    float cornerRadius = 0;    // pixels, at most the shorter half side
    float outlineWidth = 0;    // pixels, centred on the edge; 0 for none
    std::uint32_t fill = 0;    // ImGui colours (IM_COL32)
    std::uint32_t outline = 0;
};

// Records `shape` for the current ImGui frame and marks its place in `list`.
void AddShape(ImDrawList& list, const ShapeQuad& shape);
// The shape a draw command marks, or null.
const ShapeQuad* ShapeOf(const ImDrawCmd& command);

}  // namespace gui
