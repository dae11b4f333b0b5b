#pragma once
// Pointer events of the screen UI and the interfaces that receive them.
//
// A component receives an event by also deriving from the matching handler interface:
//   class Branding : public engine::Component, public ui::IPointerEnterHandler, ... { ... };
// The dispatcher (UiSystem) finds the topmost raycast target under each pointer and sends:
//   enter/exit   to every object whose chain of ancestors the pointer enters or leaves
//   down         to the hit object or, if it has no handler, its nearest ancestor with one
//   up           to the object that took the down, wherever the pointer is by then
//   click        to that object, when the pointer goes up over it (or a child of it)
//   drag events  to the nearest ancestor with an IDragHandler, once the pointer moved more than
//                the drag threshold; a drag cancels the click of the pressed object
//   scroll       (mouse wheel) to the nearest ancestor of the hovered object with a handler
// Only components that are enabled on active objects receive events.

#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace ui {

// Pointer ids: the left mouse button, touches by their finger id (0, 1, ...), and fingers driven
// by UiSystem's Press/Release helpers.
constexpr int kMousePointerId = -1;
constexpr int kSyntheticPointerBase = 1000000;
constexpr int SyntheticPointerId(int finger) { return kSyntheticPointerBase + finger; }

struct PointerEventData {
    int pointerId = kMousePointerId;
    bool isTouch = false;                 // a finger (real or synthetic) rather than the mouse
    engine::Vec2 position;                // screen pixels, origin top-left
    engine::Vec2 delta;                   // movement since the last frame, pixels
    engine::Vec2 pressPosition;           // where the pointer went down
    engine::Vec2 scrollDelta;             // mouse wheel this frame (y: notches, up positive)
    engine::Handle<engine::GameObject> pointerCurrentRaycast;  // topmost target under the pointer now
    engine::Handle<engine::GameObject> pointerPressRaycast;    // topmost target when it went down
    engine::Handle<engine::GameObject> pointerEnter;           // innermost hovered object
    engine::Handle<engine::GameObject> pointerPress;           // the object that took the down
    engine::Handle<engine::GameObject> rawPointerPress;        // the object hit at the down
    engine::Handle<engine::GameObject> pointerDrag;            // the object that will be dragged
    engine::Handle<engine::GameObject> lastPress;              // the object that took the last press
    std::vector<engine::Handle<engine::GameObject>> hovered;   // pointerEnter and its ancestors
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;  // a handler of InitializePotentialDrag may clear it
    int clickCount = 0;            // presses in quick succession on the same object (double click: 2)
    double clickTime = 0;          // unscaled seconds of the last click
    bool pressed = false;          // the pointer is down
};

class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEventData& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEventData& e) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEventData& e) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(const PointerEventData& e) = 0;
};

// Sending events by hand, the way the dispatcher does it.
namespace events {

// The components of `obj` implementing I, enabled and on an active object, in component order.
template <class I>
std::vector<I*> Handlers(const engine::GameObject& obj) {
    std::vector<I*> out;
    if (!obj.activeInHierarchy() || obj.destroying()) return out;
    for (const auto& c : obj.components())
        if (c->isActiveAndEnabled())
            if (auto* h = dynamic_cast<I*>(c.get())) out.push_back(h);
    return out;
}

// Calls f on every handler of `obj`; true when there was one.
template <class I, class F>
bool Execute(engine::GameObject* obj, F&& f) {
    if (!obj) return false;
    const engine::Handle<engine::GameObject> keep(obj);
    const std::vector<I*> handlers = Handlers<I>(*obj);
    for (I* h : handlers) {
        if (!keep) break;  // a handler may not destroy at once, but be safe against future changes
        f(*h);
    }
    return !handlers.empty();
}

// The nearest of `obj` and its ancestors that has a handler of I, or null.
template <class I>
engine::GameObject* GetEventHandler(engine::GameObject* obj) {
    for (engine::Transform* t = obj ? &obj->transform() : nullptr; t; t = t->parent())
        if (!Handlers<I>(t->gameObject()).empty()) return &t->gameObject();
    return nullptr;
}

// Sends to the nearest handler in the hierarchy; returns the object that took it, or null.
template <class I, class F>
engine::GameObject* ExecuteHierarchy(engine::GameObject* obj, F&& f) {
    engine::GameObject* target = GetEventHandler<I>(obj);
    if (target) Execute<I>(target, f);
    return target;
}

}  // namespace events

}  // namespace ui
