/*
 * Turns an image's settings into polygons to draw, trimming the outline only for Type::Filled; an
 * empty rectangle yields none.
 */
#include "platform/ui/Image.h"

namespace ui {

std::vector<Polygon> Image::DrawnRegion(const RectF& local, int segmentsPerCorner) const {
    Polygon outline = ShapeOutline(local, shape, cornerRadius, segmentsPerCorner);
    if (outline.empty()) return {};
    if (type != Type::Filled) return {std::move(outline)};
    return FillRegion(outline, local, FillSettings{fillMethod, fillOrigin, fillAmount, fillClockwise});
}

}  // namespace ui
