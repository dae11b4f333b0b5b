#pragma once
// Small building blocks for the screens the scene builders make in code: positioned nodes,
// rounded panels, labels and buttons in the game's look (dark translucent panels, bright accent
// buttons, white bold type).
//
// Positions are in the canvas's reference units (1280 x 720), y down. A node placed with an
// anchor has its pivot at that anchor unless given one, so Node(parent, "X", {1, 0}, {-20, 20},
// {100, 50}) is a 100 x 50 box whose top-right corner sits 20 units in from the parent's
// top-right corner.

#include <functional>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Text.h"

namespace scenes::uikit {

using engine::Color;
using engine::Vec2;

// The palette of the game's screens.
namespace palette {
inline constexpr Color kPanel{0.07f, 0.08f, 0.11f, 0.92f};
inline constexpr Color kPanelLight{0.13f, 0.15f, 0.20f, 0.95f};
inline constexpr Color kCard{0.16f, 0.18f, 0.24f, 1};
// Behind a modal panel: dark enough that what it stands on cannot be read through it.
inline constexpr Color kShade{0, 0, 0, 0.8f};
// A modal panel's card: opaque, so the screen beneath never shows through its text.
inline constexpr Color kModal{0.07f, 0.08f, 0.11f, 1};
inline constexpr Color kPrimary{1.0f, 0.55f, 0.12f, 1};   // orange: the main action
inline constexpr Color kGo{0.18f, 0.75f, 0.44f, 1};       // green: next, play
inline constexpr Color kSecondary{0.18f, 0.53f, 0.87f, 1}; // blue
inline constexpr Color kDanger{0.91f, 0.30f, 0.24f, 1};    // red: crash
inline constexpr Color kVideo{0.62f, 0.36f, 0.90f, 1};     // purple: rewarded video offers
inline constexpr Color kMuted{0.32f, 0.35f, 0.42f, 1};
inline constexpr Color kText{1, 1, 1, 1};
inline constexpr Color kTextDim{0.75f, 0.78f, 0.85f, 1};
inline constexpr Color kGold{1.0f, 0.82f, 0.22f, 1};
inline constexpr Color kCyan{0.35f, 0.85f, 1.0f, 1};
}  // namespace palette

// A child object with a Rect filling its parent.
engine::GameObject& Fill(engine::GameObject& parent, const std::string& name);
// A child object with a Rect of `size` whose pivot sits at `anchor` (0..1 in the parent), moved
// by `position`.
engine::GameObject& Node(engine::GameObject& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size);
engine::GameObject& Node(engine::GameObject& parent, const std::string& name, Vec2 anchor, Vec2 pivot, Vec2 position,
                         Vec2 size);

// A rounded panel image on `obj` (a raycast target, so it blocks presses behind it).
ui::Image& Panel(engine::GameObject& obj, Color color, float radius = 18, float outline = 0,
                 Color outlineColor = Color{1, 1, 1, 0.08f});
// A column on `obj` that stacks its children from the top, centred, and grows to hold them;
// hidden children take no room (optional buttons leave no gaps).
void StackChildren(engine::GameObject& obj, float spacing, ui::Padding padding);
// A text label filling `obj`.
ui::Text& Label(engine::GameObject& obj, const std::string& text, float size, ui::TextAnchor align,
                Color color = palette::kText, bool bold = false);
// A label on a new child filling `parent`.
ui::Text& LabelChild(engine::GameObject& parent, const std::string& name, const std::string& text, float size,
                     ui::TextAnchor align, Color color = palette::kText, bool bold = false);

struct ButtonLook {
    Color color = palette::kPrimary;
    Color textColor = palette::kText;
    float fontSize = 26;
    float radius = 16;
    bool bold = true;
};
// A rounded button with a centred caption. `onClick` may be empty.
ui::Button& MakeButton(engine::GameObject& obj, const std::string& caption, const ButtonLook& look,
                       std::function<void()> onClick);
// The caption label of a button made by MakeButton.
ui::Text* Caption(ui::Button& button);

// Icons drawn from shapes, so that they need no glyphs from the font. Each fills `obj`'s
// rectangle (use a square one).
enum class Direction { Right, Left, Up, Down };
// A chevron ">" pointing in `dir`, `thickness` reference units wide.
void Chevron(engine::GameObject& obj, Direction dir, Color color, float thickness = 10);
// A ring with an arrow head on its top: turning clockwise or counter-clockwise (the lean icons).
void TurnArrow(engine::GameObject& obj, bool clockwise, Color color);
// A round badge with a play chevron (offers that play a video).
void PlayBadge(engine::GameObject& obj, Color badge, Color mark);
// A four-pointed star (rating).
void Star(engine::GameObject& obj, Color color);

// A button offering a rewarded video: a play badge before the caption.
ui::Button& VideoButton(engine::GameObject& obj, const std::string& caption, const ButtonLook& look,
                        std::function<void()> onClick);

// A button that calls `press` when a pointer goes down on it and `release` when that pointer
// goes up (or is cancelled): the on-screen ride controls.
ui::Button& HoldButton(engine::GameObject& obj, const std::string& caption, const ButtonLook& look,
                       std::function<void()> press, std::function<void()> release);

}  // namespace scenes::uikit
