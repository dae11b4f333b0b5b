#include "scenes/UiKit.h"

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
    r.anchorMin = anchor;
    r.anchorMax = anchor;
    r.pivot = pivot;
    r.anchoredPosition = position;
    r.sizeDelta = size;
    return obj;
}

ui::Image& Panel(engine::GameObject& obj, Color color, float radius, float outline, Color outlineColor) {
    auto& img = obj.AddComponent<ui::Image>();
    img.color = color;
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
    if (onClick) b.onClick.AddListener(std::move(onClick));
    if (!caption.empty()) {
        ui::Text& t = LabelChild(obj, "Caption", caption, look.fontSize, ui::TextAnchor::MiddleCenter, look.textColor,
                                 look.bold);
        t.wrap = false;
    }
    return b;
}

ui::Text* Caption(ui::Button& button) {
    if (engine::Transform* c = button.transform().Find("Caption")) return c->gameObject().GetComponent<ui::Text>();
    return nullptr;
}

ui::Button& HoldButton(engine::GameObject& obj, const std::string& caption, const ButtonLook& look,
                       std::function<void()> press, std::function<void()> release) {
    ui::Button& b = MakeButton(obj, caption, look, {});
    if (press) b.onPointerDown.AddListener([press](const ui::PointerEventData&) { press(); });
    if (release) b.onPointerUp.AddListener([release](const ui::PointerEventData&) { release(); });
    return b;
}

}  // namespace scenes::uikit
