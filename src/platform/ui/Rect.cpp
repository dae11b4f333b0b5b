/*
 * Converts between a rectangle's stored form (pivot position and size) and its edge offsets, and
 * keeps what the layout pass computed for hit tests and coordinate conversion.
 */
#include "platform/ui/Rect.h"

#include "platform/ui/Canvas.h"

namespace ui {

void Rect::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    sizeDelta = {0, 0};
}

Vec2 Rect::offsetMin() const { return anchoredPosition - Mul(sizeDelta, pivot); }

Vec2 Rect::offsetMax() const { return anchoredPosition + Mul(sizeDelta, Vec2{1 - pivot.x, 1 - pivot.y}); }

// Moves the top-left edges and leaves the others in place. With pivot 0.5, size 100 and position
// 0, setting -30 gives size 80 and position 10, so the far edge stays at 50.
void Rect::SetOffsetMin(Vec2 v) {
    const Vec2 offset = v - offsetMin();
    sizeDelta = sizeDelta - offset;
    anchoredPosition = anchoredPosition + Mul(offset, Vec2{1 - pivot.x, 1 - pivot.y});
}

void Rect::SetOffsetMax(Vec2 v) {
    const Vec2 offset = v - offsetMax();
    sizeDelta = sizeDelta + offset;
    anchoredPosition = anchoredPosition + Mul(offset, pivot);
}

bool Rect::ContainsScreenPoint(Vec2 screen) const {
    // A rectangle scaled to zero has no inverse and contains no point.
    if (!m_toScreen.Invertible()) return false;
    return m_rect.Contains(m_toScreen.Inverse().Apply(screen));
}

Canvas* Rect::canvas() const { return m_canvas.get(); }

void Rect::SetLayoutResult(const RectF& local, const Affine2& toScreen, const Affine2& parentToScreen, Canvas* canvas) {
    m_rect = local;
    m_toScreen = toScreen;
    m_parentToScreen = parentToScreen;
    m_canvas = canvas;
    m_laidOut = true;
}

}  // namespace ui
