#pragma once
// The screen rectangle of a UI object, laid out relative to its parent's rectangle.
//
// Conventions (y points down, like the screen):
//   anchors and pivot are normalised in the parent's rectangle: (0,0) top-left, (1,1) bottom-right
//   anchoredPosition is the pivot's offset from the anchor reference point, in reference units
//   sizeDelta is the size beyond the anchors' span: with anchorMin == anchorMax it is the size
// Rotation and scale come from the object's Transform: localScale x/y and the local rotation about
// z (positive turns counter-clockwise on screen). The Transform's position is not used by the UI;
// move UI objects through anchoredPosition.
//
// The computed values (rect, localToScreen, screenRect) are those of the last layout pass, which
// UiSystem runs at the start of every frame and before drawing; UiSystem::UpdateLayout() refreshes
// them at once. An object without a Rect under a canvas takes its parent's rectangle.

#include "platform/engine/Component.h"
#include "platform/ui/Geometry.h"

namespace ui {

class Canvas;

class Rect : public engine::Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Fills the parent: anchors at its corners, no offsets.
    void Stretch();
    // Edges relative to the anchors: offsetMin is the top-left corner's offset from the anchorMin
    // point, offsetMax the bottom-right corner's from the anchorMax point.
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);
    void SetOffsets(Vec2 min, Vec2 max) {
        SetOffsetMin(min);
        SetOffsetMax(max);
    }

    // --- results of the last layout pass
    // The rectangle in its own space (origin at the pivot), reference units.
    const RectF& rect() const { return m_rect; }
    Vec2 size() const { return m_rect.size(); }
    // Own space to screen pixels (canvas scale, parents' and own rotation and scale included).
    const Affine2& localToScreen() const { return m_toScreen; }
    // The parent's space (in which anchoredPosition is measured) to screen pixels.
    const Affine2& parentToScreen() const { return m_parentToScreen; }
    // Axis-aligned screen bounds in pixels.
    RectF screenRect() const { return m_toScreen.TransformBounds(m_rect); }
    Vec2 screenCenter() const { return m_toScreen.Apply(m_rect.center()); }
    Vec2 ScreenToLocal(Vec2 screen) const { return m_toScreen.Inverse().Apply(screen); }
    bool ContainsScreenPoint(Vec2 screen) const;
    // The root canvas it was last laid out under (null when it never was, or is not under one).
    Canvas* canvas() const;
    // Laid out by a pass since it was last activated.
    bool laidOut() const { return m_laidOut; }

    bool WantsFrameCallbacks() const override { return false; }
    void OnDisable() override { m_laidOut = false; }

    // Writes a layout result (UiSystem's layout pass).
    void SetLayoutResult(const RectF& local, const Affine2& toScreen, const Affine2& parentToScreen, Canvas* canvas);

private:
    RectF m_rect{{-50, -50}, {50, 50}};
    Affine2 m_toScreen;
    Affine2 m_parentToScreen;
    engine::Handle<Canvas> m_canvas;
    bool m_laidOut = false;
};

// Clips the drawing and the hit-testing of its object's children (and the object itself) to its
// rectangle, for scroll views and panels. The clip is the axis-aligned screen bounds of the
// rectangle; nested masks intersect.
class RectMask : public engine::Component {
public:
    bool WantsFrameCallbacks() const override { return false; }
};

}  // namespace ui
