/*
 * Builds screen parts in code, by creating child objects under a given parent or by adding
 * components to an object the caller already has. Fill and Node make the positioned children;
 * Panel and Label put an image or a text on an object in place, and the buttons are put together
 * from these. The icons measure the Rect of their object and scale bars, rings and discs to it, so
 * that Rect needs its size before an icon is drawn. Nothing is kept between calls: all state lives
 * in the objects and components created.
 */
#include "scenes/UiKit.h"

#include <algorithm>

namespace scenes::uikit {

engine::GameObject& Fill(engine::GameObject& parent, const std::string& name) {
    engine::GameObject& obj = parent.engine().CreateGameObject(name, &parent.transform());
    obj.AddComponent<ui::Rect>().Stretch();
    return obj;
}

engine::GameObject& Node(engine::GameObject& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size) {
    return Node(parent, name, anchor, anchor, position, size);
}

engine::GameObject& Node(engine::GameObject& parent, const std::string& name, Vec2 anchor, Vec2 pivot, Vec2 position,
                         Vec2 size) {
    engine::GameObject& obj = parent.engine().CreateGameObject(name, &parent.transform());
    auto& r = obj.AddComponent<ui::Rect>();
    // With both anchors at one point the parent's size adds nothing, so sizeDelta is the node's
    // full size. SideOf and VideoButton rely on that when they read it back.
    r.anchorMin = anchor;
    r.anchorMax = anchor;
    r.pivot = pivot;
    r.anchoredPosition = position;
    r.sizeDelta = size;
    return obj;
}

void StackChildren(engine::GameObject& obj, float spacing, ui::Padding padding) {
    auto& column = obj.AddComponent<ui::VerticalLayout>();
    column.spacing = spacing;
    column.padding = padding;
    column.childAlignment = ui::TextAnchor::UpperCenter;
    column.fitHeight = true;
}

ui::Image& Panel(engine::GameObject& obj, Color color, float radius, float outline, Color outlineColor) {
    auto& img = obj.AddComponent<ui::Image>();
    img.color = color;
    // A radius of 0 gives square corners. Callers that want a disc or a ring overwrite the shape
    // after this returns.
    img.shape = radius > 0 ? ui::Shape::RoundedRectangle : ui::Shape::Rectangle;
    img.cornerRadius = radius;
    img.outlineWidth = outline;
    img.outlineColor = outlineColor;
    return img;
}

ui::Text& Label(engine::GameObject& obj, const std::string& text, float size, ui::TextAnchor align, Color color,
                bool bold) {
    auto& t = obj.AddComponent<ui::Text>(text);
    t.fontSize = size;
    t.alignment = align;
    t.color = color;
    t.bold = bold;
    // The label ignores the pointer, so a press on a caption reaches the button image beneath it.
    t.raycastTarget = false;
    t.shadow = true;
    t.shadowColor = Color{0, 0, 0, 0.35f};
    return t;
}

ui::Text& LabelChild(engine::GameObject& parent, const std::string& name, const std::string& text, float size,
                     ui::TextAnchor align, Color color, bool bold) {
    return Label(Fill(parent, name), text, size, align, color, bold);
}

ui::Button& MakeButton(engine::GameObject& obj, const std::string& caption, const ButtonLook& look,
                       std::function<void()> onClick) {
    ui::Image& img = Panel(obj, look.color, look.radius, 2, Color{1, 1, 1, 0.18f});
    auto& b = obj.AddComponent<ui::Button>();
    b.targetGraphic = &img;
    b.highlightedColor = Color{1.08f, 1.08f, 1.08f, 1};
    b.pressedColor = Color{0.80f, 0.80f, 0.80f, 1};
    b.disabledColor = Color{0.55f, 0.55f, 0.55f, 0.6f};
    // Calling an empty std::function throws, so an empty handler is not registered. Callers may
    // pass {} and add listeners to onClick later.
    if (onClick) b.onClick.AddListener(std::move(onClick));
    // Without a caption no child is made, and Caption() then returns null for this button.
    if (!caption.empty()) {
        ui::Text& t = LabelChild(obj, "Caption", caption, look.fontSize, ui::TextAnchor::MiddleCenter, look.textColor,
                                 look.bold);
        t.wrap = false;
    }
    return b;
}

ui::Text* Caption(ui::Button& button) {
    // Looks the label up by child name, which must stay the same as the one MakeButton gives it.
    if (engine::Transform* c = button.transform().Find("Caption")) return c->gameObject().GetComponent<ui::Text>();
    return nullptr;
}

ui::Button& VideoButton(engine::GameObject& obj, const std::string& caption, const ButtonLook& look,
                        std::function<void()> onClick) {
    ui::Button& b = MakeButton(obj, caption, look, std::move(onClick));
    // The badge and the caption's inset scale with the button's height, so `obj` needs a Rect with
    // its size set. At a height of 100 the badge spans 22 to 82 from the left and the caption's
    // area starts at 80.
    const float h = obj.GetComponent<ui::Rect>()->sizeDelta.y;
    if (ui::Text* t = Caption(b)) t->GetComponent<ui::Rect>()->SetOffsetMin({h * 0.8f, 0});
    engine::GameObject& badge = Node(obj, "Play", {0, 0.5f}, {h * 0.22f, 0}, {h * 0.6f, h * 0.6f});
    PlayBadge(badge, Color{1, 1, 1, 0.95f}, look.color);
    return b;
}

ui::Button& HoldButton(engine::GameObject& obj, const std::string& caption, const ButtonLook& look,
                       std::function<void()> press, std::function<void()> release) {
    // No click handler is given: the action follows the pointer going down and up, and either
    // callback may be empty.
    ui::Button& b = MakeButton(obj, caption, look, {});
    if (press) b.onPointerDown.AddListener([press](const ui::PointerEventData&) { press(); });
    if (release) b.onPointerUp.AddListener([release](const ui::PointerEventData&) { release(); });
    return b;
}

namespace {

// A bar through the middle of `parent`, turned by `degrees` (positive: counter-clockwise).
ui::Image& Bar(engine::GameObject& parent, const std::string& name, Vec2 pos, Vec2 size, float degrees, Color color) {
    engine::GameObject& bar = Node(parent, name, {0.5f, 0.5f}, pos, size);
    bar.transform().SetLocalEulerAngles({0, 0, degrees});
    // Half the shorter side as radius gives the bar round ends, and turns a square into a circle.
    ui::Image& img = Panel(bar, color, std::min(size.x, size.y) / 2);
    img.raycastTarget = false;
    return img;
}

// The shorter side keeps an icon inside a rectangle that is not square; 40 stands in when there is
// no Rect.
float SideOf(engine::GameObject& obj) {
    const auto* r = obj.GetComponent<ui::Rect>();
    return r ? std::min(r->sizeDelta.x, r->sizeDelta.y) : 40.0f;
}

}  // namespace

void Chevron(engine::GameObject& obj, Direction dir, Color color, float thickness) {
    const float s = SideOf(obj);
    const float len = s * 0.55f;
    // Two bars meeting at the tip; drawn for "right" and turned as a whole for the others.
    engine::GameObject& root = Node(obj, "Chevron", {0.5f, 0.5f}, {0, 0}, {s, s});
    // Positive angles turn counter-clockwise, so the right-pointing shape needs 90 for up and -90
    // for down.
    const float turn = dir == Direction::Right ? 0.0f : dir == Direction::Up ? 90.0f : dir == Direction::Left ? 180.0f : -90.0f;
    root.transform().SetLocalEulerAngles({0, 0, turn});
    // Half a bar's length projected at 45 degrees (0.7071 is its sine). With a side of 100 the
    // bars are 55 long and centred about 19.4 above and below the middle, so their right ends meet
    // there. The small share of the thickness taken off below pulls them together to overlap at
    // the tip.
    const float off = len * 0.5f * 0.7071f;
    // y points down on screen: the upper bar goes from top-left to the tip.
    Bar(root, "Upper", {0, -off + thickness * 0.15f}, {len, thickness}, -45, color);
    Bar(root, "Lower", {0, off - thickness * 0.15f}, {len, thickness}, 45, color);
}

void TurnArrow(engine::GameObject& obj, bool clockwise, Color color) {
    const float s = SideOf(obj);
    // The ring's centre is 0.06 below the middle and its radius is 0.36 of the side, so its top
    // lies at -0.30, which is where the head is centred.
    engine::GameObject& ring = Node(obj, "Ring", {0.5f, 0.5f}, {0, s * 0.06f}, {s * 0.72f, s * 0.72f});
    // A ring: a clear fill with an outline.
    ui::Image& img = Panel(ring, Color{color.r, color.g, color.b, 0}, s * 0.36f, s * 0.085f, color);
    img.shape = ui::Shape::Ellipse;
    img.raycastTarget = false;
    // The arrow head on the ring's top, pointing the way it turns.
    engine::GameObject& head = Node(obj, "Head", {0.5f, 0.5f}, {clockwise ? s * 0.1f : -s * 0.1f, -s * 0.3f}, {s * 0.42f, s * 0.42f});
    Chevron(head, clockwise ? Direction::Right : Direction::Left, color, s * 0.085f);
}

void PlayBadge(engine::GameObject& obj, Color badge, Color mark) {
    const float s = SideOf(obj);
    // The disc is drawn on `obj` itself, so the badge needs a node of its own, as VideoButton
    // gives it.
    ui::Image& disc = Panel(obj, badge, s / 2);
    disc.shape = ui::Shape::Ellipse;
    disc.raycastTarget = false;
    engine::GameObject& c = Node(obj, "Mark", {0.5f, 0.5f}, {s * 0.06f, 0}, {s * 0.6f, s * 0.6f});
    Chevron(c, Direction::Right, mark, s * 0.14f);
}

void Star(engine::GameObject& obj, Color color) {
    const float s = SideOf(obj);
    Bar(obj, "Vertical", {0, 0}, {s * 0.3f, s}, 0, color).shape = ui::Shape::Ellipse;
    Bar(obj, "Horizontal", {0, 0}, {s, s * 0.3f}, 0, color).shape = ui::Shape::Ellipse;
    // Bar would round this square into a circle, so its radius is cut back. Turned by 45 degrees
    // its corners reach about 0.32 of the side from the centre, inside the arms' 0.5.
    Bar(obj, "Diamond", {0, 0}, {s * 0.45f, s * 0.45f}, 45, color).cornerRadius = s * 0.05f;
}

}  // namespace scenes::uikit
