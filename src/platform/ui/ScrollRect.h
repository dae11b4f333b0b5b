#pragma once
// A scroll view: moves its `content` rectangle inside its `viewport` (its own Rect by default)
// when a pointer drags anywhere over it or the mouse wheel turns over it.
//
// Normalised positions run 0..1 along each axis: horizontal 0 shows the content's left end and 1
// its right end; vertical 0 its top and 1 its bottom (y points down throughout the UI). Values
// outside 0..1 set from code are applied as they are and move the content beyond its end; with
// the Elastic movement type it then springs back within `elasticity` seconds, with Clamped it is
// pulled back on the next frame, with Unrestricted it stays there.
//
// For drags to reach the scroll view, the viewport (or something under it) needs a raycast target,
// and for the content to be clipped, a RectMask on the viewport. Motion uses real time.

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PointerEvents.h"

namespace ui {

class Rect;

class ScrollRect : public engine::Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    engine::Handle<Rect> content;
    engine::Handle<Rect> viewport;  // own Rect when empty
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;         // seconds the spring back takes, roughly
    bool inertia = true;
    float decelerationRate = 0.135f; // velocity kept after one second of coasting
    float scrollSensitivity = 30;    // reference units per wheel notch
    Vec2 velocity;                   // content speed, viewport units per second

    // Called with the new normalised position whenever the content moves.
    Event<Vec2> onValueChanged;

    float horizontalNormalizedPosition() const;
    float verticalNormalizedPosition() const;
    Vec2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    void SetNormalizedPosition(Vec2 value) {
        SetNormalizedPosition(value.x, 0);
        SetNormalizedPosition(value.y, 1);
    }
    bool dragging() const { return m_dragging; }
    void StopMovement() { velocity = {}; }

    void LateUpdate() override;
    void OnDisable() override;

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;
    void OnScroll(const PointerEventData& e) override;

private:
    struct Bounds {
        RectF view;     // the viewport's rectangle in its own space
        RectF content;  // the content's bounds in viewport space, at least as large as the view
        bool valid = false;
    };
    Rect* ViewRect() const;
    Bounds ComputeBounds(bool refreshLayout) const;
    Vec2 CalculateOffset(const Bounds& b, Vec2 delta) const;
    void SetNormalizedPosition(float value, int axis);
    // Moves the content by `delta` viewport units along the enabled axes.
    void MoveContent(Vec2 delta);

    bool m_dragging = false;
    bool m_scrolling = false;
    int m_dragPointer = 0;
    Vec2 m_pointerStart;
    Vec2 m_contentStart;
    Vec2 m_prevContentMin;
    bool m_hasPrev = false;
};

}  // namespace ui
