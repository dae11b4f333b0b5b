#pragma once
// A coloured (optionally textured) shape filling its object's rectangle: rectangle, rounded
// rectangle or ellipse, with an optional outline, drawn whole or filled by an amount (gauges,
// timers) horizontally, vertically or radially.
//
// Textures: `texture` is a Dear ImGui texture id (what the renderer hands ImGui for a GL texture)
// with the uv corners to use; when it is null and `spriteName` is set, UiSystem asks its sprite
// resolver (set by the renderer) for one. Without a texture the shape is drawn in flat colour, so
// headless and test runs need no pictures.

#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Graphic.h"

namespace ui {

class Image : public Graphic {
public:
    enum class Type { Simple, Filled };

    // The picture's name (what code that recognises a logo by its picture compares).
    std::string spriteName;
    void* texture = nullptr;
    Vec2 uvMin{0, 0};
    Vec2 uvMax{1, 1};

    Shape shape = Shape::Rectangle;
    float cornerRadius = 0;  // reference units, RoundedRectangle
    float outlineWidth = 0;  // reference units; 0 draws no outline
    engine::Color outlineColor = engine::Color::Black();

    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;      // see FillOrigin
    float fillAmount = 1;    // 0..1, used with Type::Filled
    bool fillClockwise = true;

    // The drawn region in the rect's own space: the whole shape, or its filled part, its arcs cut
    // into `segmentsPerCorner` pieces a quarter turn (see ArcSegments).
    std::vector<Polygon> DrawnRegion(const RectF& local, int segmentsPerCorner = kMaxArcSegments) const;
};

}  // namespace ui
