// UiSystem: registration, layout pass, hit-testing and pointer dispatch. Drawing is in UiDraw.cpp.

#include "platform/ui/UiSystem.h"

#include <imgui.h>

#include <algorithm>
#include <set>

#include "platform/engine/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ParticleEmitter.h"
#include "platform/ui/Rect.h"

namespace ui {

// State inherited down the tree. LayoutNode takes it by value, so an object's groups and mask
// affect its own subtree and leave its siblings untouched.
struct UiSystem::LayoutContext {
    Canvas* canvas = nullptr;
    float alpha = 1;
    bool blocksRaycasts = true;
    bool interactable = true;
    bool clipped = false;
    RectF clip;
};

UiSystem::UiSystem(engine::Engine& engine) : m_engine(engine) {
    m_mouse.data.pointerId = kMousePointerId;
    m_mouse.data.isTouch = false;
}

UiSystem::~UiSystem() = default;

// ---------------------------------------------------------------------------------------------
// Registration

void UiSystem::Register(Canvas& canvas) {
    // A second registration is ignored, so a canvas is laid out once per pass and keeps its
    // original place among canvases of equal sortOrder.
    for (auto& h : m_canvases)
        if (h.get() == &canvas) return;
    std::erase_if(m_canvases, [](const engine::Handle<Canvas>& h) { return !h; });
    m_canvases.emplace_back(&canvas);
}

void UiSystem::Unregister(Canvas& canvas) {
    // Handles whose canvas is already gone are dropped along with the requested one.
    std::erase_if(m_canvases, [&](const engine::Handle<Canvas>& h) { return !h || h.get() == &canvas; });
}

void UiSystem::Register(ParticleEmitter& emitter) {
    for (auto& h : m_emitters)
        if (h.get() == &emitter) return;
    std::erase_if(m_emitters, [](const engine::Handle<ParticleEmitter>& h) { return !h; });
    m_emitters.emplace_back(&emitter);
}

void UiSystem::Unregister(ParticleEmitter& emitter) {
    std::erase_if(m_emitters, [&](const engine::Handle<ParticleEmitter>& h) { return !h || h.get() == &emitter; });
}

// Gives the active root canvases from lowest to highest sortOrder. The sort is stable, so equal
// orders keep registration order. Raycast walks the resulting items backwards, so among equals the
// canvas registered last wins the pointer. Nested canvases are left out here because the walk from
// their root reaches them.
std::vector<Canvas*> UiSystem::SortedCanvases() const {
    std::vector<Canvas*> out;
    for (const auto& h : m_canvases)
        if (Canvas* c = h.get(); c && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    return out;
}

// ---------------------------------------------------------------------------------------------
// Layout

UiSystem::NodeInfo& UiSystem::Node(engine::GameObject& obj) {
    NodeInfo& n = m_nodes[obj.id()];
    n.seen = m_pass;
    const auto& comps = obj.components();
    bool same = n.components.size() == comps.size();
    for (std::size_t i = 0; same && i < comps.size(); ++i) same = n.components[i] == comps[i].get();
    if (same) return n;
    n = NodeInfo{};
    n.seen = m_pass;
    for (const auto& c : comps) {
        engine::Component* comp = c.get();
        n.components.push_back(comp);
        if (auto* r = dynamic_cast<Rect*>(comp)) {
            // The first component of a kind wins for rect, layout group, mask and layout element.
            // Every CanvasGroup is collected, because several on one object combine.
            if (!n.rect) n.rect = r;
        } else if (auto* g = dynamic_cast<CanvasGroup*>(comp)) {
            n.groups.push_back(g);
        } else if (auto* lg = dynamic_cast<LayoutGroup*>(comp)) {
            if (!n.group) n.group = lg;
        } else if (auto* m = dynamic_cast<RectMask*>(comp)) {
            if (!n.mask) n.mask = m;
        } else if (auto* le = dynamic_cast<LayoutElement*>(comp)) {
            if (!n.element) n.element = le;
        } else if (auto* gr = dynamic_cast<Graphic*>(comp)) {
            n.graphics.push_back(gr);
            // graphics and emitters are parallel lists with exactly one non-null pointer at each
            // index. This keeps the component order across both kinds, which LayoutNode turns into
            // item order.
            n.emitters.push_back(nullptr);
        } else if (auto* em = dynamic_cast<ParticleEmitter*>(comp)) {
            n.graphics.push_back(nullptr);
            n.emitters.push_back(em);
        }
    }
    return n;
}

// Fills two parallel lists, rects and their wanted sizes, with the children that take part in the
// group's layout. It and OwnSize call each other, so nested fitted groups are measured from the
// innermost outwards.
void UiSystem::LayoutChildren(engine::GameObject& groupObj, std::vector<Rect*>& rects, std::vector<Vec2>& sizes) {
    rects.clear();
    sizes.clear();
    for (engine::Transform* t : groupObj.transform().children()) {
        engine::GameObject& child = t->gameObject();
        if (!child.activeSelf() || child.destroying()) continue;
        const NodeInfo& node = Node(child);
        if (!node.rect || (node.element && node.element->enabled() && node.element->ignoreLayout)) continue;
        rects.push_back(node.rect);
        sizes.push_back(OwnSize(child, node));
    }
}

// Works out a child's wanted size in rising priority: sizeDelta, then the preferred size of its
// own fitting group, then its LayoutElement. A negative preferred value means not set. With
// sizeDelta (100, 40), a group fitting height to 120 and an element with preferredWidth 200 and
// preferredHeight -1, the result is (200, 120).
Vec2 UiSystem::OwnSize(engine::GameObject& child, const NodeInfo& node) {
    Vec2 size = node.rect->sizeDelta;
    if (LayoutGroup* g = node.group; g && g->enabled() && (g->fitWidth || g->fitHeight)) {
        std::vector<Rect*> rects;
        std::vector<Vec2> sizes;
        LayoutChildren(child, rects, sizes);
        // The width offered to the group is the one from the last layout if there is one,
        // otherwise sizeDelta.x, because this pass has not yet placed the child.
        const Vec2 pref = g->PreferredSize(sizes, node.rect->laidOut() ? node.rect->size().x : size.x);
        if (g->fitWidth) size.x = pref.x;
        if (g->fitHeight) size.y = pref.y;
    }
    if (LayoutElement* le = node.element; le && le->enabled()) {
        if (le->preferredWidth >= 0) size.x = le->preferredWidth;
        if (le->preferredHeight >= 0) size.y = le->preferredHeight;
    }
    return size;
}

// Walks from the object to the root and reads the groups' current values, so it does not depend on
// the last layout pass. One enabled, non-interactable group is enough to refuse. A group with
// ignoreParentGroups ends the walk, but only after the other groups on the same object are
// checked.
bool UiSystem::GroupsAllowInteraction(engine::GameObject& obj) {
    for (engine::Transform* t = &obj.transform(); t; t = t->parent()) {
        bool stop = false;
        for (CanvasGroup* g : Node(t->gameObject()).groups) {
            if (!g->enabled()) continue;
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) stop = true;
        }
        if (stop) break;
    }
    return true;
}

void UiSystem::UpdateLayout() {
    // Forget objects not seen for a while (destroyed ones; ids are never reused).
    if (++m_pass % 600 == 0)
        for (auto it = m_nodes.begin(); it != m_nodes.end();)
            it = m_pass - it->second.seen > 600 ? m_nodes.erase(it) : std::next(it);
    // Items are rebuilt from nothing in each pass: lower canvases first, and a parent before its
    // children. Hit-testing relies on this order.
    m_items.clear();
    const Vec2 screen{static_cast<float>(m_engine.screenWidth()), static_cast<float>(m_engine.screenHeight())};
    for (Canvas* canvas : SortedCanvases()) {
        const float scale = canvas->ScaleFor(screen);
        // Layout works in canvas units and the root transform scales back to pixels. A 1920x1080
        // screen at scale 2 gives a canvas of 960x540 units.
        const Vec2 size = screen / scale;
        canvas->SetLayoutResult(scale, size);
        LayoutContext ctx;
        ctx.canvas = canvas;
        LayoutNode(canvas->gameObject(), RectF{{0, 0}, size}, Affine2::Scale({scale, scale}), ctx, true);
    }
}

// Places one object, records its drawable components as items and then recurses into its children.
// Everything about the parent arrives as arguments, so a parent must be finished before its
// children are visited.
void UiSystem::LayoutNode(engine::GameObject& obj, const RectF& parentLocal, const Affine2& parentToScreen,
                          LayoutContext ctx, bool canvasRoot) {
    if (obj.destroying() || (!canvasRoot && !obj.activeSelf())) return;
    const NodeInfo& node = Node(obj);
    Rect* rect = node.rect;
    LayoutGroup* group = node.group && node.group->enabled() ? node.group : nullptr;
    for (CanvasGroup* g : node.groups) {
        if (!g->enabled()) continue;
        // A group that ignores its parents replaces the inherited values instead of combining with
        // them. Under a parent alpha of 0.5, a group with alpha 0.5 gives 0.25 normally and 0.5
        // when it ignores parents.
        if (g->ignoreParentGroups) {
            ctx.alpha = g->alpha;
            ctx.blocksRaycasts = g->blocksRaycasts;
            ctx.interactable = g->interactable;
        } else {
            ctx.alpha *= g->alpha;
            ctx.blocksRaycasts = ctx.blocksRaycasts && g->blocksRaycasts;
            ctx.interactable = ctx.interactable && g->interactable;
        }
    }

    // An object without a Rect hands its parent's rectangle and transform on unchanged, so its
    // children are laid out as if they sat directly under that parent.
    RectF local = parentLocal;
    Affine2 toScreen = parentToScreen;
    std::vector<Rect*> childRects;
    std::vector<Vec2> childSizes;
    if (canvasRoot) {
        // The root's Rect covers the whole canvas, whatever its anchors and sizeDelta say.
        if (rect) rect->SetLayoutResult(local, toScreen, parentToScreen, ctx.canvas);
        if (group) LayoutChildren(obj, childRects, childSizes);
    } else if (rect) {
        const Vec2 parentSize = parentLocal.size();
        if (group) LayoutChildren(obj, childRects, childSizes);
        if (group && (group->fitWidth || group->fitHeight)) {
            const float width = (rect->anchorMax.x - rect->anchorMin.x) * parentSize.x + rect->sizeDelta.x;
            const Vec2 pref = group->PreferredSize(childSizes, width);
            // The fitted size is written back as a sizeDelta, so the share that comes from
            // stretched anchors has to be taken off. With anchors 0 to 1 in a parent 300 wide and
            // a preferred width of 120, sizeDelta.x becomes -180, and the size computed below is
            // 300 - 180 = 120.
            if (group->fitWidth) rect->sizeDelta.x = pref.x - (rect->anchorMax.x - rect->anchorMin.x) * parentSize.x;
            if (group->fitHeight) rect->sizeDelta.y = pref.y - (rect->anchorMax.y - rect->anchorMin.y) * parentSize.y;
        }
        const Vec2 aMin = parentLocal.At(rect->anchorMin);
        const Vec2 aMax = parentLocal.At(rect->anchorMax);
        const Vec2 size = (aMax - aMin) + rect->sizeDelta;
        // The pivot is placed inside the anchor span and then shifted by anchoredPosition. On one
        // axis with a parent from 0 to 400, anchors 0.25 and 0.75, pivot 0.5, sizeDelta 20 and
        // anchoredPosition 10, the span is 100 to 300, the size 220 and the pivot at 210.
        const Vec2 pivotPos = aMin + Mul(aMax - aMin, rect->pivot) + rect->anchoredPosition;
        // The local rectangle has its origin at the pivot, so rotation and scale below turn and
        // grow the object around that point. In the same example it runs from -110 to 110.
        local = RectF::FromPosSize(Vec2{-size.x * rect->pivot.x, -size.y * rect->pivot.y}, size);

        const engine::Transform& t = obj.transform();
        const engine::Vec3 scale = t.localScale();
        const engine::Quat q = t.localRotation();
        // The order matters: a point is scaled first, then rotated, then moved to the pivot's
        // place in the parent. Only the z part of the rotation is used, and identity steps are
        // skipped.
        Affine2 toParent = Affine2::Translate(pivotPos);
        if (q.x != 0 || q.y != 0 || q.z != 0) toParent = toParent * Affine2::Rotate(q.EulerAngles().z);
        if (scale.x != 1 || scale.y != 1) toParent = toParent * Affine2::Scale({scale.x, scale.y});
        toScreen = parentToScreen * toParent;
        rect->SetLayoutResult(local, toScreen, parentToScreen, ctx.canvas);
    }

    if (node.mask && node.mask->enabled()) {
        // The clip is an upright rectangle in screen space, so a rotated mask clips to its
        // bounding box. Nested masks intersect. It is set before the items are recorded, so the
        // masking object's own graphics are clipped too.
        const RectF bounds = toScreen.TransformBounds(local);
        ctx.clip = ctx.clipped ? ctx.clip.Intersect(bounds) : bounds;
        ctx.clipped = true;
    }

    for (std::size_t i = 0; i < node.graphics.size(); ++i) {
        Graphic* graphic = node.graphics[i];
        ParticleEmitter* emitter = node.emitters[i];
        if (graphic ? !graphic->enabled() : !emitter->enabled()) continue;
        // Emitters that resolve to another space than Screen get no item here.
        if (emitter && emitter->resolvedSpace() != ParticleEmitter::Space::Screen) continue;
        Item item;
        item.object = &obj;
        item.graphic = graphic;
        item.emitter = emitter;
        item.canvas = ctx.canvas;
        item.local = local;
        item.toScreen = toScreen;
        item.alpha = ctx.alpha;
        item.blocksRaycasts = ctx.blocksRaycasts;
        item.interactable = ctx.interactable;
        item.clipped = ctx.clipped;
        item.clip = ctx.clip;
        m_items.push_back(std::move(item));
    }

    // Must run before the recursion, because the children are placed from their Rect fields.
    // Without a Rect on a group object that is not the root, both lists stay empty.
    if (group) group->Arrange(local.size(), childRects, childSizes);
    // Layout runs no game code, so the hierarchy cannot change under this loop.
    for (engine::Transform* child : obj.transform().children()) LayoutNode(child->gameObject(), local, toScreen, ctx, false);
}

// ---------------------------------------------------------------------------------------------
// Hit-testing

bool UiSystem::Hits(const Item& item, Vec2 screen) const {
    const Graphic* g = item.graphic.get();
    const Canvas* canvas = item.canvas.get();
    if (!g || !canvas || !g->raycastTarget || !item.blocksRaycasts || !canvas->receivesEvents) return false;
    if (!g->isActiveAndEnabled() || !canvas->isActiveAndEnabled()) return false;
    if (item.clipped && !item.clip.Contains(screen)) return false;
    // A transform that cannot be inverted, for example from a zero scale, has no area to hit.
    if (!item.toScreen.Invertible()) return false;
    // The point is taken back into local space, so rotated and scaled graphics are tested against
    // their true shape, not their bounds.
    return item.local.Contains(item.toScreen.Inverse().Apply(screen));
}

engine::GameObject* UiSystem::Raycast(Vec2 screen) const {
    // Backwards, because later items lie on top; the first hit is the topmost one.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (Hits(*it, screen)) return it->object.get();
    return nullptr;
}

std::vector<engine::GameObject*> UiSystem::RaycastAll(Vec2 screen) const {
    std::vector<engine::GameObject*> out;
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (Hits(*it, screen)) out.push_back(it->object.get());
    return out;
}

// Refreshes the layout, then returns the screen centre of the nearest laid-out Rect at or above
// the target. An object without a Rect is therefore represented by an ancestor.
std::optional<Vec2> UiSystem::ScreenPointOf(engine::GameObject& target) {
    UpdateLayout();
    if (!target.activeInHierarchy() || target.destroying()) return std::nullopt;
    for (engine::Transform* t = &target.transform(); t; t = t->parent())
        if (Rect* r = t->gameObject().GetComponent<Rect>(); r && r->laidOut() && r->canvas()) return r->screenCenter();
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void UiSystem::HandleEnterExit(Pointer& p, engine::GameObject* target) {
    PointerEventData& d = p.data;
    std::erase_if(d.hovered, [](const engine::Handle<engine::GameObject>& h) { return !h; });
    if (target && d.pointerEnter.get() == target && !d.hovered.empty()) return;
    if (!target && d.hovered.empty() && !d.pointerEnter) return;

    std::vector<engine::GameObject*> chain;
    for (engine::Transform* t = target ? &target->transform() : nullptr; t; t = t->parent()) chain.push_back(&t->gameObject());
    auto inChain = [&](engine::GameObject* o) { return std::find(chain.begin(), chain.end(), o) != chain.end(); };

    // Leave what is no longer under the pointer (innermost first), keep the shared ancestors.
    const std::vector<engine::Handle<engine::GameObject>> old = d.hovered;
    for (const auto& h : old) {
        engine::GameObject* o = h.get();
        if (!o || inChain(o)) continue;
        events::Execute<IPointerExitHandler>(o, [&](IPointerExitHandler& x) { x.OnPointerExit(d); });
    }
    d.pointerEnter = target;
    std::vector<engine::Handle<engine::GameObject>> now;
    for (engine::GameObject* o : chain) {
        const bool wasHovered =
            std::any_of(old.begin(), old.end(), [&](const engine::Handle<engine::GameObject>& h) { return h.get() == o; });
        if (!wasHovered) events::Execute<IPointerEnterHandler>(o, [&](IPointerEnterHandler& x) { x.OnPointerEnter(d); });
        now.emplace_back(o);
    }
    d.hovered = std::move(now);
}

// The pointer's state is filled in before any handler runs, because the handlers read it. A press
// over nothing still sets pressed, so its later release is processed.
void UiSystem::DoPress(Pointer& p, engine::GameObject* hit) {
    PointerEventData& d = p.data;
    d.pressed = true;
    d.eligibleForClick = true;
    d.delta = {};
    d.dragging = false;
    d.useDragThreshold = true;
    d.pressPosition = d.position;
    d.pointerPressRaycast = hit;

    engine::GameObject* pressed =
        events::ExecuteHierarchy<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    // When no object takes the pointer-down, the click handler counts as pressed, so controls that
    // only handle clicks still work.
    if (!pressed) pressed = events::GetEventHandler<IPointerClickHandler>(hit);

    const double now = m_engine.time().unscaledTime();
    // Counts quick presses on the same object, in unscaled time so that the game's time scale has
    // no effect. Presses at 1.0, 1.2 and 1.6 seconds count 1, 2 and 1, because the time is
    // measured from the previous press.
    if (pressed && pressed == d.lastPress.get() && now - d.clickTime < 0.3)
        ++d.clickCount;
    else
        d.clickCount = 1;
    d.clickTime = now;

    d.pointerPress = pressed;
    d.rawPointerPress = hit;
    engine::GameObject* drag = events::GetEventHandler<IDragHandler>(hit);
    d.pointerDrag = drag;
    // The handler is told before any movement and may clear useDragThreshold, which was set to
    // true above, to have the drag begin at the first move.
    if (drag)
        events::Execute<IInitializePotentialDragHandler>(
            drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

void UiSystem::DoDrag(Pointer& p) {
    PointerEventData& d = p.data;
    engine::GameObject* drag = d.pointerDrag.get();
    if (!drag) return;
    if (!d.dragging) {
        // Measured from the press position and not from the last step, so a slow drag adds up
        // until it reaches the threshold.
        const bool far = Length(d.position - d.pressPosition) >= dragThreshold;
        if (d.useDragThreshold && !far) return;
        events::Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
        d.dragging = true;
    }
    // A drag takes the press over: the pressed control hears its release and gets no click.
    if (engine::GameObject* pressed = d.pointerPress.get(); pressed && pressed != drag) {
        events::Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
        d.eligibleForClick = false;
        // Clearing this keeps OnPointerUp from being sent again on later moves and on release. If
        // the pressed object is itself the drag handler, this block is skipped and the click stays
        // possible.
        d.pointerPress.reset();
        d.rawPointerPress.reset();
    }
    // Read again, since the handlers above may have destroyed the dragged object.
    if ((drag = d.pointerDrag.get())) events::Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
}

// Sends up, then click, then end of drag, and clears the related fields only afterwards, so
// handlers still see them. A cancelled pointer gets the up and end-drag events but no click.
void UiSystem::DoRelease(Pointer& p, engine::GameObject* hit, bool cancel) {
    PointerEventData& d = p.data;
    engine::GameObject* pressed = d.pointerPress.get();
    // Handlers may destroy the pressed object (a scene switch made outside a frame does so at once).
    const engine::Handle<engine::GameObject> pressedRef(pressed), hitRef(hit);
    d.pressed = false;
    if (pressed) events::Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    pressed = pressedRef.get();
    hit = hitRef.get();
    engine::GameObject* clickHandler = events::GetEventHandler<IPointerClickHandler>(hit);
    // A click needs the release to resolve to the same object as the press, with no drag having
    // taken over and the object having survived its own OnPointerUp.
    if (!cancel && pressed && pressed == clickHandler && d.eligibleForClick && d.pointerPress.get() == pressed)
        events::Execute<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
    d.eligibleForClick = false;
    // After a drag has taken the press over, this is empty, so the next press starts again at a
    // click count of 1.
    d.lastPress = pressedRef;
    d.pointerPress.reset();
    d.rawPointerPress.reset();
    if (engine::GameObject* drag = d.pointerDrag.get(); drag && d.dragging)
        events::Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    d.dragging = false;
    d.pointerDrag.reset();
}

// Advances one pointer by one frame in a fixed order: hover, press or drag, hover again, release.
// Touches, mouse and scripted pointers all come through here. It tests against the items of the
// last layout pass, so the layout must be current.
void UiSystem::Step(Pointer& p, Vec2 position, bool press, bool release, bool cancel, bool hovers) {
    PointerEventData& d = p.data;
    // A finger that is not down has no travel, so landing far from its last position does not
    // count as movement.
    d.delta = (d.pressed || hovers) ? position - d.position : Vec2{};
    d.position = position;
    engine::GameObject* hit = Raycast(position);
    d.pointerCurrentRaycast = hit;

    if (press && !d.pressed) {
        HandleEnterExit(p, hit);
        DoPress(p, hit);
    } else if (d.pressed && (d.delta.x != 0 || d.delta.y != 0)) {
        DoDrag(p);
    }
    if (d.pressed || hovers) HandleEnterExit(p, hit);
    if (release && d.pressed) {
        DoRelease(p, hit, cancel);
        // A lifted finger is over nothing, so it leaves everything it had entered.
        if (!hovers) HandleEnterExit(p, nullptr);
    }
}

void UiSystem::ProcessTouches() {
    const std::vector<input::Touch>& touches = m_engine.input().touches();
    std::set<int> listed;
    for (const input::Touch& t : touches) {
        listed.insert(t.fingerId);
        auto [it, inserted] = m_touches.try_emplace(t.fingerId);
        Pointer& p = it->second;
        if (inserted) {
            p.data.pointerId = t.fingerId;
            p.data.isTouch = true;
            p.data.position = t.position;
        }
        // An ended touch may stay listed for further frames; without this it would press again.
        if (p.done) continue;
        const bool ended = t.phase == input::TouchPhase::Ended || t.phase == input::TouchPhase::Canceled;
        // A finger we have not pressed yet presses now, also when it began and ended in one frame.
        Step(p, t.position, !p.data.pressed, ended, t.phase == input::TouchPhase::Canceled, false);
        if (ended) p.done = true;
    }
    for (auto it = m_touches.begin(); it != m_touches.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        // A finger that vanished without an end phase is released as cancelled, so no control
        // stays pressed and no click is sent.
        if (it->second.data.pressed) Step(it->second, it->second.data.position, false, true, true, false);
        it = m_touches.erase(it);
    }
}

void UiSystem::ProcessMouse() {
    const input::Input& in = m_engine.input();
    const Vec2 pos = in.mousePosition();
    const bool down = in.GetMouseButton(0);
    const bool pressEdge = in.GetMouseButtonDown(0);
    const bool releaseEdge = in.GetMouseButtonUp(0);
    if (!m_mouseSeen) {
        // Until the mouse moves off (0, 0) or a button is used, it is treated as absent and hovers
        // nothing.
        if (pos.x == 0 && pos.y == 0 && !down && !pressEdge && !releaseEdge) return;
        m_mouseSeen = true;
        m_mouse.data.position = pos;
    }
    PointerEventData& d = m_mouse.data;
    // Touch screens also report their fingers as a mouse; the fingers win.
    const bool fingers = !in.touches().empty() || !m_touches.empty();
    if (fingers && !d.pressed) {
        HandleEnterExit(m_mouse, nullptr);
        return;
    }
    const bool imguiWants = ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureMouse;
    const bool press = pressEdge && !d.pressed && !imguiWants && !fingers;
    // A button found up also counts as a release, so a missed release edge cannot leave a control
    // held. A press and release in the same frame do both in one Step.
    const bool release = (d.pressed || press) && (releaseEdge || !down);
    // Only an idle mouse is withheld. A press that began on the screen UI continues over a Dear
    // ImGui window until it is released.
    if (imguiWants && !d.pressed) {
        // Over a Dear ImGui window: the screen UI below is not hovered.
        HandleEnterExit(m_mouse, nullptr);
        d.position = pos;
        return;
    }
    Step(m_mouse, pos, press, release, false, true);
    if (in.scroll() != 0) {
        d.scrollDelta = {0, in.scroll()};
        if (engine::GameObject* hit = d.pointerCurrentRaycast.get())
            events::ExecuteHierarchy<IScrollHandler>(hit, [&](IScrollHandler& h) { h.OnScroll(d); });
        // Scroll is set only for the OnScroll call, so other events do not see a stale value.
        d.scrollDelta = {};
    }
}

void UiSystem::OnFrameStart() {
    // Layout comes first so that input hits the current rectangles. Touches precede the mouse
    // because ProcessMouse checks m_touches to yield to fingers.
    if (layoutEachFrame) UpdateLayout();
    if (!processInput) return;
    ProcessTouches();
    ProcessMouse();
}

// ---------------------------------------------------------------------------------------------
// Scripted pointers

UiSystem::Pointer& UiSystem::Synthetic(int finger) {
    auto [it, inserted] = m_synthetic.try_emplace(finger);
    if (inserted) {
        it->second.data.pointerId = SyntheticPointerId(finger);
        it->second.data.isTouch = true;
    }
    return it->second;
}

void UiSystem::PressAt(Vec2 screen, int finger) {
    UpdateLayout();
    Pointer& p = Synthetic(finger);
    if (!p.data.pressed) p.data.position = screen;
    // If this finger is already down, Step does not press again and treats the call as a move.
    Step(p, screen, true, false, false, false);
}

void UiSystem::MoveTo(Vec2 screen, int finger) {
    UpdateLayout();
    Step(Synthetic(finger), screen, false, false, false, false);
}

void UiSystem::ReleaseAt(Vec2 screen, int finger) {
    UpdateLayout();
    // Releasing away from the last position first counts as a drag to that point. If the finger is
    // not down, only its position and raycast result change.
    Step(Synthetic(finger), screen, false, true, false, false);
}

void UiSystem::Release(int finger) {
    Pointer& p = Synthetic(finger);
    ReleaseAt(p.data.position, finger);
}

// Presses the centre of the target as a user could, refusing with a warning if it is hidden or
// something outside its subtree is on top. A hit on one of its children is accepted.
bool UiSystem::Press(engine::GameObject& target, int finger) {
    const std::optional<Vec2> at = ScreenPointOf(target);
    if (!at) {
        engine::Log::Warning("UI press on '" + target.name() + "' refused: it is not shown");
        return false;
    }
    engine::GameObject* hit = Raycast(*at);
    if (!hit || !hit->transform().IsChildOf(target.transform())) {
        engine::Log::Warning("UI press on '" + target.name() + "' refused: " +
                             (hit ? "'" + hit->name() + "' is on top there" : std::string("nothing takes pointers there")));
        return false;
    }
    PressAt(*at, finger);
    return true;
}

bool UiSystem::Release(engine::GameObject& target, int finger) {
    const std::optional<Vec2> at = ScreenPointOf(target);
    if (!at) {
        // The target is no longer shown, so the finger is lifted where it last was instead of
        // staying down.
        Release(finger);
        return false;
    }
    engine::GameObject* hit = Raycast(*at);
    ReleaseAt(*at, finger);
    return hit && hit->transform().IsChildOf(target.transform());
}

bool UiSystem::Click(engine::GameObject& target, int finger) {
    if (!Press(target, finger)) return false;
    // The target's position is looked up afresh, so the release follows a control that its own
    // press handler moved.
    return Release(target, finger);
}

// The id selects the store: the mouse constant, ids from kSyntheticPointerBase upwards for
// scripted fingers, and the rest for touches. The result is null for a pointer not yet seen. A
// touch's data lasts only until ProcessTouches erases its entry, so the pointer should not be kept
// across frames.
const PointerEventData* UiSystem::pointer(int pointerId) const {
    if (pointerId == kMousePointerId) return m_mouseSeen ? &m_mouse.data : nullptr;
    if (pointerId >= kSyntheticPointerBase) {
        auto it = m_synthetic.find(pointerId - kSyntheticPointerBase);
        return it == m_synthetic.end() ? nullptr : &it->second.data;
    }
    auto it = m_touches.find(pointerId);
    return it == m_touches.end() ? nullptr : &it->second.data;
}

}  // namespace ui
