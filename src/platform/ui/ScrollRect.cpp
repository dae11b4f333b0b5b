/*
 * Scrolls a content rectangle behind a view by changing the content's anchoredPosition. Drag,
 * wheel and LateUpdate each measure with ComputeBounds, work out a movement in the view's space
 * and pass it to MoveContent, which lays out again and notifies listeners. While a drag lasts,
 * LateUpdate only measures its speed; afterwards it uses that velocity to glide or spring back.
 * Code that moves the content must refresh the layout before bounds are read again.
 */
#include "platform/ui/ScrollRect.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/ui/Rect.h"
#include "platform/ui/UiSystem.h"

namespace ui {

namespace {

float& Axis(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float Axis(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

// Critically damped spring towards target (the usual game-engine SmoothDamp).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // The two tests agree when the step passed the target, from either side; it then lands on the
    // target and the velocity becomes 0.
    if ((target - current > 0.0f) == (output > target)) {
        output = target;
        velocity = dt > 0 ? (output - target) / dt : 0;
    }
    return output;
}

// How far a drag beyond the end actually moves the content: less and less the further it goes.
float RubberDelta(float overStretching, float viewSize) {
    // The result approaches viewSize but never reaches it: in a view of 100, pulling 100 too far
    // shows about 35, and 1000 about 85.
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

}  // namespace

Rect* ScrollRect::ViewRect() const {
    if (Rect* v = viewport.get()) return v;
    return GetComponent<Rect>();
}

// Returns both rectangles in the view's space. The result stays invalid until both are laid out,
// so callers must check valid. Pass false only when the layout is already current.
ScrollRect::Bounds ScrollRect::ComputeBounds(bool refreshLayout) const {
    Bounds b;
    Rect* view = ViewRect();
    Rect* c = content.get();
    if (!view || !c) return b;
    if (refreshLayout) engine().Service<UiSystem>().UpdateLayout();
    if (!view->laidOut() || !c->laidOut() || !view->localToScreen().Invertible()) return b;
    b.view = view->rect();
    const Affine2 toView = view->localToScreen().Inverse() * c->localToScreen();
    b.content = toView.TransformBounds(c->rect());
    // Content smaller than the view behaves as if it filled the view, anchored at its pivot.
    const Vec2 viewSize = b.view.size();
    Vec2 size = b.content.size();
    Vec2 center = b.content.center();
    for (int axis = 0; axis < 2; ++axis) {
        const float excess = Axis(viewSize, axis) - Axis(size, axis);
        if (excess > 0) {
            // With a view of 0..100 and content at 0..40 with pivot 0, the excess is 60 and the
            // centre moves from 20 to 50, giving 0..100. Nothing is then left to scroll.
            Axis(center, axis) -= excess * (Axis(c->pivot, axis) - 0.5f);
            Axis(size, axis) = Axis(viewSize, axis);
        }
    }
    b.content = {center - size * 0.5f, center + size * 0.5f};
    b.valid = true;
    return b;
}

// Returns the correction to add after delta so that no gap shows at either end. For a view of
// 0..100 and content of 0..300, a delta of 20 gives -20, and -250 gives 50. Locked axes get 0.
Vec2 ScrollRect::CalculateOffset(const Bounds& b, Vec2 delta) const {
    Vec2 offset;
    if (movementType == MovementType::Unrestricted || !b.valid) return offset;
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? horizontal : vertical)) continue;
        const float min = Axis(b.content.min, axis) + Axis(delta, axis);
        const float max = Axis(b.content.max, axis) + Axis(delta, axis);
        const float minOffset = Axis(b.view.min, axis) - min;
        const float maxOffset = Axis(b.view.max, axis) - max;
        if (minOffset < -0.001f)
            Axis(offset, axis) = minOffset;
        else if (maxOffset > 0.001f)
            Axis(offset, axis) = maxOffset;
    }
    return offset;
}

float ScrollRect::horizontalNormalizedPosition() const {
    const Bounds b = ComputeBounds(true);
    if (!b.valid) return 0;
    const float hidden = b.content.width() - b.view.width();
    // With nothing hidden there is no range to divide by, so the answer is one of the two ends.
    if (hidden <= 0.001f) return b.view.min.x > b.content.min.x ? 1.0f : 0.0f;
    return (b.view.min.x - b.content.min.x) / hidden;
}

float ScrollRect::verticalNormalizedPosition() const {
    const Bounds b = ComputeBounds(true);
    if (!b.valid) return 0;
    const float hidden = b.content.height() - b.view.height();
    if (hidden <= 0.001f) return b.view.min.y > b.content.min.y ? 1.0f : 0.0f;
    return (b.view.min.y - b.content.min.y) / hidden;
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    const Bounds b = ComputeBounds(true);
    if (!b.valid) return;
    const float hidden = Axis(b.content.size(), axis) - Axis(b.view.size(), axis);
    const float targetMin = Axis(b.view.min, axis) - value * hidden;
    Vec2 delta;
    Axis(delta, axis) = targetMin - Axis(b.content.min, axis);
    // Also ends the recursion when a listener writes the same position back.
    if (std::fabs(Axis(delta, axis)) <= 0.01f) return;
    // Set from code: both axes may move whatever horizontal/vertical allow for dragging.
    Rect* c = content.get();
    // The delta is in the view's space but anchoredPosition is in the content's parent's space.
    // Only the linear part applies, because a displacement has no origin.
    const Affine2 viewToParent = c->parentToScreen().Inverse() * ViewRect()->localToScreen();
    c->anchoredPosition = c->anchoredPosition + viewToParent.ApplyLinear(delta);
    Axis(velocity, axis) = 0;
    engine().Service<UiSystem>().UpdateLayout();
    // Otherwise a jump made during a drag would be measured as drag speed.
    m_hasPrev = false;
    onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::MoveContent(Vec2 delta) {
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    Rect* c = content.get();
    Rect* view = ViewRect();
    if (!c || !view || (std::fabs(delta.x) < 1e-6f && std::fabs(delta.y) < 1e-6f)) return;
    const Affine2 viewToParent = c->parentToScreen().Inverse() * view->localToScreen();
    c->anchoredPosition = c->anchoredPosition + viewToParent.ApplyLinear(delta);
    engine().Service<UiSystem>().UpdateLayout();
    // Invoked after the layout pass, so listeners read the new position.
    onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::LateUpdate() {
    // Unscaled time keeps scrolling alive while game time is stopped.
    const float dt = time().unscaledDeltaTime();
    const Bounds b = ComputeBounds(true);
    if (!b.valid || dt <= 0) return;
    const Vec2 offset = CalculateOffset(b, {});
    if (!m_dragging && (offset.x != 0 || offset.y != 0 || velocity.x != 0 || velocity.y != 0)) {
        Vec2 delta;
        for (int axis = 0; axis < 2; ++axis) {
            float& v = Axis(velocity, axis);
            if (movementType == MovementType::Elastic && Axis(offset, axis) != 0) {
                // A wheel step in this frame softens the spring, so it doesn't fight the wheel at
                // full strength.
                const float smooth = m_scrolling ? elasticity * 3 : elasticity;
                Axis(delta, axis) = SmoothDamp(0, Axis(offset, axis), v, smooth, dt);
                if (std::fabs(v) < 1) v = 0;
            } else if (inertia) {
                // decelerationRate is the share of speed left after one second, whatever the frame
                // rate. At 0.25, a step of 0.5 s halves a velocity of 200 to 100 and moves 50.
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < 1) v = 0;
                Axis(delta, axis) = v * dt;
            } else {
                v = 0;
            }
        }
        if (movementType == MovementType::Clamped) delta = delta + CalculateOffset(b, delta);
        MoveContent(delta);
    }
    // Layout is current here: either MoveContent refreshed it or nothing moved since the first
    // measurement.
    const Bounds now = ComputeBounds(false);
    if (m_dragging && inertia && m_hasPrev) {
        const Vec2 fresh = (now.content.min - m_prevContentMin) / dt;
        // Blending smooths uneven pointer movement: a 0.02 s frame takes 20% of the new speed, and
        // one of 0.1 s or longer takes all of it.
        velocity = LerpVec(velocity, fresh, std::min(1.0f, dt * 10));
    }
    m_prevContentMin = now.content.min;
    m_hasPrev = now.valid;
    m_scrolling = false;
}

void ScrollRect::OnDisable() {
    m_dragging = false;
    m_scrolling = false;
    velocity = {};
}

// Pressing a gliding view stops it before any drag begins.
void ScrollRect::OnInitializePotentialDrag(PointerEventData& /*e*/) { velocity = {}; }

void ScrollRect::OnBeginDrag(const PointerEventData& e) {
    if (m_dragging) return;  // one finger drags a view at a time
    const Bounds b = ComputeBounds(true);
    Rect* view = ViewRect();
    if (!b.valid || !view) return;
    m_dragging = true;
    m_dragPointer = e.pointerId;
    // Kept in the view's space, which doesn't move with the content.
    m_pointerStart = view->ScreenToLocal(e.position);
    m_contentStart = b.content.min;
}

void ScrollRect::OnDrag(const PointerEventData& e) {
    if (!m_dragging || e.pointerId != m_dragPointer) return;
    const Bounds b = ComputeBounds(true);
    Rect* view = ViewRect();
    if (!b.valid || !view) return;
    const Vec2 pointerDelta = view->ScreenToLocal(e.position) - m_pointerStart;
    // Measured from the start of the drag, so errors and rubber-band losses don't add up. If the
    // pointer has moved -30 and the content -20 so far, -10 remains.
    Vec2 delta = m_contentStart + pointerDelta - b.content.min;
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    const Vec2 offset = CalculateOffset(b, delta);
    // This puts the content exactly at its limit; the elastic case below then lets it pass by the
    // damped amount.
    delta = delta + offset;
    if (movementType == MovementType::Elastic) {
        if (offset.x != 0) delta.x -= RubberDelta(offset.x, b.view.width());
        if (offset.y != 0) delta.y -= RubberDelta(offset.y, b.view.height());
    }
    MoveContent(delta);
}

void ScrollRect::OnEndDrag(const PointerEventData& e) {
    // From here LateUpdate takes over with the velocity measured during the drag.
    if (e.pointerId == m_dragPointer) m_dragging = false;
}

void ScrollRect::OnScroll(const PointerEventData& e) {
    const Bounds b = ComputeBounds(true);
    if (!b.valid) return;
    Vec2 d = e.scrollDelta;
    // A view that scrolls one way takes the stronger wheel axis, so a vertical wheel also moves a
    // horizontal list.
    if (vertical && !horizontal) {
        if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
        d.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
        d.y = 0;
    }
    // Turning the wheel up (positive) brings the start of the content back into view.
    Vec2 delta = d * scrollSensitivity;
    if (movementType == MovementType::Clamped) delta = delta + CalculateOffset(b, delta);
    m_scrolling = true;
    MoveContent(delta);
}

}  // namespace ui
