#pragma once
// The screen UI service: lays out every active canvas, dispatches pointer events (the UI event
// dispatcher) and draws the canvases with Dear ImGui.
//
// Frame: OnFrameStart lays out every root canvas (see Rect.h), then hit-tests the mouse and every
// touch against the graphics, topmost first (higher canvas sortOrder first, then later in the
// hierarchy first), and sends the events described in PointerEvents.h. DrawGui lays out again (so
// changes made during the frame show) and draws the canvases in order, world-space particles
// behind them. Created on first use by engine.Service<ui::UiSystem>(); every Canvas and
// ParticleEmitter creates it when enabled.
//
// Pointers: the left mouse button is one pointer (not processed while any finger is down, which
// also ignores the mouse events a touch screen synthesises, nor pressed while a Dear ImGui window
// wants the mouse); each finger is its own pointer, so several buttons can be held at once. The
// mouse counts only once it has reported a position or a button, so a headless run with no mouse
// hovers nothing. A finger lifted in the same frame it touched gives a press and a release; a
// finger that vanishes or is cancelled (focus lost) gives a release without a click.
//
// Scripted pointers (tests, the headless game, bots) go through the same dispatch at once:
// PressAt/MoveTo/ReleaseAt by position, Press/Release/Click by object (at the centre of its
// rectangle; refused, with a warning, when something else is on top there or the object is not
// shown).
//
// Headless: everything but DrawGui works without an ImGui context.

#include <functional>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <optional>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/gui/GuiLayer.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PointerEvents.h"

namespace ui {

class Canvas;
class CanvasGroup;
class LayoutElement;
class LayoutGroup;
class Rect;
class RectMask;
class Graphic;
class Image;
class Text;
class ParticleEmitter;

// A world point on screen: pixel position and pixels per world unit at its depth.
struct ProjectedPoint {
    Vec2 screen;
    float pixelsPerUnit = 1;
};
using WorldProjection = std::function<std::optional<ProjectedPoint>(const engine::Vec3& world)>;

// A texture for an Image's spriteName: a Dear ImGui texture id and uv corners.
struct Sprite {
    void* texture = nullptr;
    Vec2 uvMin{0, 0};
    Vec2 uvMax{1, 1};
};
using SpriteResolver = std::function<std::optional<Sprite>(const std::string& spriteName)>;

class UiSystem : public engine::Subsystem, public gui::GuiLayer {
public:
    explicit UiSystem(engine::Engine& engine);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // Pixels the pointer must move while down before a drag starts.
    float dragThreshold = 10;
    // Read pointers from the engine's input every frame (tests that only script pointers may
    // turn it off).
    bool processInput = true;
    // Lay the canvases out at every frame start. A run that draws nothing and reads no pointers
    // (the headless simulator) turns it off; scripted presses and queries still lay out first.
    bool layoutEachFrame = true;
    // Whole shapes in flat colour go to the draw list as one quad each (gui::AddShape), which
    // the window draws with exact edges; false draws them as ImGui polygons, for a back end that
    // draws ImGui's geometry alone.
    bool quadShapes = true;

    // --- registration (Canvas and ParticleEmitter do it themselves)
    void Register(Canvas& canvas);
    void Unregister(Canvas& canvas);
    void Register(ParticleEmitter& emitter);
    void Unregister(ParticleEmitter& emitter);

    // Lays out every active root canvas now.
    void UpdateLayout();

    // The topmost pointer target at a screen point, from the last layout; null over nothing.
    engine::GameObject* Raycast(Vec2 screen) const;
    // Every target there, topmost first.
    std::vector<engine::GameObject*> RaycastAll(Vec2 screen) const;
    // The screen point where a press on `target` lands: the centre of its rectangle (or of its
    // nearest ancestor's). Nothing for an object that is not shown.
    std::optional<Vec2> ScreenPointOf(engine::GameObject& target);

    // --- scripted pointers; `finger` numbers them (pointer id SyntheticPointerId(finger))
    void PressAt(Vec2 screen, int finger = 0);
    void MoveTo(Vec2 screen, int finger = 0);
    void ReleaseAt(Vec2 screen, int finger = 0);
    // Lifts the finger where it is.
    void Release(int finger = 0);
    // Presses at the centre of `target`; false (and nothing happens) when the press would not
    // reach it.
    bool Press(engine::GameObject& target, int finger = 0);
    // Moves the finger over `target` and lifts it there; false when `target` is not under it
    // (the finger is still lifted where it was).
    bool Release(engine::GameObject& target, int finger = 0);
    // Press and release on `target`.
    bool Click(engine::GameObject& target, int finger = 0);

    // Every enabled CanvasGroup from `obj` up to the canvas (or the first that ignores its parents)
    // lets its sub-tree be interacted with. Reads the groups' current flags.
    bool GroupsAllowInteraction(engine::GameObject& obj);

    // The state of a pointer (see PointerEvents.h for ids), or null when it never appeared.
    const PointerEventData* pointer(int pointerId) const;

    // --- hooks for the renderer
    void SetWorldProjection(WorldProjection projection) { m_projection = std::move(projection); }
    void SetSpriteResolver(SpriteResolver resolver) { m_sprites = std::move(resolver); }

    // One drawn element of the last layout, in drawing order (bottom first).
    struct Item {
        engine::Handle<engine::GameObject> object;
        engine::Handle<Graphic> graphic;          // Image or Text
        engine::Handle<ParticleEmitter> emitter;  // screen-space emitter
        engine::Handle<Canvas> canvas;
        RectF local;        // the object's rectangle in its own space
        Affine2 toScreen;
        float alpha = 1;    // product of the enclosing CanvasGroups' alpha
        bool blocksRaycasts = true;
        bool interactable = true;
        bool clipped = false;
        RectF clip;         // screen pixels, when clipped
    };
    const std::vector<Item>& items() const { return m_items; }

    // engine::Subsystem
    void OnFrameStart() override;
    // gui::GuiLayer
    void DrawGui(ImDrawList& background) override;
    int GuiOrder() const override { return 0; }

private:
    struct Pointer {
        PointerEventData data;
        bool done = false;  // a finger already released, still listed until its touch goes away
    };
    struct LayoutContext;
    // What a UI object carries, found once with dynamic_cast and reused while its component list
    // stays the same (casts dominate the cost of a layout pass otherwise).
    struct NodeInfo {
        std::vector<const engine::Component*> components;  // the list it was made from
        Rect* rect = nullptr;
        LayoutGroup* group = nullptr;
        RectMask* mask = nullptr;
        LayoutElement* element = nullptr;
        std::vector<CanvasGroup*> groups;
        std::vector<Graphic*> graphics;          // in component order, with the emitters
        std::vector<ParticleEmitter*> emitters;  // null where graphics has one, and the reverse
        unsigned seen = 0;
    };
    NodeInfo& Node(engine::GameObject& obj);
    // The children a layout group places and their own sizes (LayoutElement, a fitting group's
    // preferred size, else sizeDelta).
    void LayoutChildren(engine::GameObject& groupObj, std::vector<Rect*>& rects, std::vector<Vec2>& sizes);
    Vec2 OwnSize(engine::GameObject& child, const NodeInfo& node);

    void LayoutNode(engine::GameObject& obj, const RectF& parentLocal, const Affine2& parentToScreen, LayoutContext ctx,
                    bool canvasRoot);
    std::vector<Canvas*> SortedCanvases() const;
    bool Hits(const Item& item, Vec2 screen) const;

    // Dispatch of one pointer for one step.
    void Step(Pointer& p, Vec2 position, bool press, bool release, bool cancel, bool hovers);
    void DoPress(Pointer& p, engine::GameObject* hit);
    void DoDrag(Pointer& p);
    void DoRelease(Pointer& p, engine::GameObject* hit, bool cancel);
    void HandleEnterExit(Pointer& p, engine::GameObject* target);
    void ProcessTouches();
    void ProcessMouse();
    Pointer& Synthetic(int finger);

    // Drawing (UiDraw.cpp)
    void DrawItem(ImDrawList& dl, const Item& item);
    void DrawImage(ImDrawList& dl, const Item& item, const Image& image);
    void DrawText(ImDrawList& dl, const Item& item, const Text& text);
    void DrawParticles(ImDrawList& dl, const Item& item, const ParticleEmitter& emitter);
    void DrawWorldParticles(ImDrawList& dl);

    engine::Engine& m_engine;
    std::vector<engine::Handle<Canvas>> m_canvases;          // in registration order
    std::vector<engine::Handle<ParticleEmitter>> m_emitters; // every enabled emitter
    std::vector<Item> m_items;
    std::unordered_map<std::uint64_t, NodeInfo> m_nodes;  // by object id; looked up, never iterated in order
    unsigned m_pass = 0;
    std::map<int, Pointer> m_touches;     // by finger id
    std::map<int, Pointer> m_synthetic;   // by finger
    Pointer m_mouse;
    bool m_mouseSeen = false;
    bool m_mouseDown = false;
    WorldProjection m_projection;
    SpriteResolver m_sprites;
};

}  // namespace ui
