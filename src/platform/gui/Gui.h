#pragma once
// The immediate-mode GUI facade: every pass redraws all controls, and a control reports a press
// in the pass in which it happens. Drawn with Dear ImGui inside the window service's GUI frame
// (components' OnGUI hooks), so every call below must come from an OnGUI hook.
//
//   gui::Pass pass(scale);                       // one per OnGUI call; restores everything
//   gui::Area area(rect);                        // controls live inside an area (mouse input
//                                                // outside it goes on to the game)
//   gui::Box(rect, "Title", skin.box);
//   if (gui::Button(rect, "Login", loginStyle)) ...
//   gui::TextField(rect, email, skin.textField);
//
// Coordinates are GUI units with the origin top-left and y growing downwards; a pass maps them
// to pixels with its scale (so a layout made for 1280 x 720 can grow with a larger window).
// ScreenWidth/ScreenHeight are the screen in GUI units.
//
// Supported: boxes, labels and text areas with rich text (spans "<color=name>" or
// "<color=#RRGGBB[AA]>" ... "</color>", nested), buttons with text or an image, text fields,
// password fields (each character shown as *), toggles, vertical scroll views, images,
// the draw colour (tints everything), the enabled flag (dims and disables controls), and styles
// with text colour, font size, alignment, background colour or image, and padding.
// Not supported: other rich-text tags (<b>, <size>, ... are drawn as written), horizontal
// scroll bars, multi-line text fields, keyboard focus control.
//
// Keys typed while a text field has the focus are ImGui's: the window service keeps them from
// the game's input (TypingInTextField).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace gui {

using Color = engine::Color;

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    bool Contains(engine::Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const RectOffset&) const = default;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// A picture for the GUI: RGBA pixels, uploaded to the graphics card on first draw. Without a
// graphics back end (headless runs) it is never uploaded and draws nothing.
class Texture {
public:
    Texture(int width, int height, std::vector<std::uint8_t> rgba);
    // One pixel of one colour.
    static std::shared_ptr<Texture> Solid(Color colour);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<std::uint8_t>& rgba() const { return m_rgba; }
    // The Dear ImGui texture id, or null without a graphics back end.
    void* id() const;

private:
    int m_width, m_height;
    std::vector<std::uint8_t> m_rgba;
    mutable void* m_id = nullptr;
    mutable std::uint64_t m_backendGeneration = 0;
};
using TexturePtr = std::shared_ptr<Texture>;

// The graphics side of textures, set by the window service while it has a GL context.
struct TextureBackend {
    std::function<void*(const Texture&)> create;
    std::function<void(void*)> destroy;
};
// Installs (or, with an empty backend, removes) the back end. Textures uploaded through an earlier
// back end are uploaded again.
void SetTextureBackend(TextureBackend backend);

struct GuiStyle {
    Color textColor = Color::Black();
    float fontSize = 0;  // 0: the skin's font size
    TextAnchor alignment = TextAnchor::UpperLeft;
    Color backgroundColor{0, 0, 0, 0};  // drawn when there is no background image
    TexturePtr background;              // stretched over the control
    Color hoverBackgroundColor{0, 0, 0, 0};  // over the background while the pointer is on a button
    Color borderColor{0, 0, 0, 0};
    RectOffset padding;
    bool wordWrap = false;
    bool bold = false;
    bool clipText = true;  // false: text may run past the control's rectangle
};

struct GuiSkin {
    float fontSize = 15;
    GuiStyle box, label, button, textField, textArea, toggle;
    Color selectionColor{0.6f, 0.75f, 1.0f, 1.0f};
    bool doubleClickSelectsWord = true;
    float cursorFlashSpeed = 1;
};

// ---- one GUI pass -----------------------------------------------------------------------------
class Pass {
public:
    // `scale`: pixels per GUI unit.
    explicit Pass(float scale = 1);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
};

// Controls are placed inside an area: an input region of the screen.
class Area {
public:
    explicit Area(const Rect& rect, std::string_view id = "area");
    ~Area();
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;
};

// The pass's state; each Pass starts from the defaults.
void SetSkin(const GuiSkin& skin);
const GuiSkin& Skin();
GuiSkin& MutableSkin();
void SetColor(Color tint);  // the draw colour, multiplied into everything drawn
Color GetColor();
void SetEnabled(bool enabled);  // false: controls are dimmed and ignore the pointer
bool Enabled();
float Scale();
float ScreenWidth();
float ScreenHeight();

// ---- controls ---------------------------------------------------------------------------------
void Box(const Rect& rect, std::string_view text, const GuiStyle& style);
void Label(const Rect& rect, std::string_view text, const GuiStyle& style);
void Label(const Rect& rect, std::string_view text);  // the skin's label style
void TextArea(const Rect& rect, std::string_view text, const GuiStyle& style);
// True in the pass in which the button is released over itself after a press on it.
bool Button(const Rect& rect, std::string_view text, const GuiStyle& style);
bool Button(const Rect& rect, const Texture* image, const GuiStyle* style = nullptr);
// Edits `text` in place; true when it changed in this pass. maxLength 0: unlimited.
bool TextField(const Rect& rect, std::string& text, const GuiStyle& style, std::size_t maxLength = 0);
// Each character is shown as *. Copying out of the field is refused.
bool PasswordField(const Rect& rect, std::string& password, const GuiStyle& style, std::size_t maxLength = 0);
// Overwrites the text-editing memory of the GUI (the copy of the focused field's text that the
// GUI keeps while editing) and drops the keyboard focus: call when a screen with a password
// closes, so the password does not outlive it.
void ForgetTextFieldMemory();
// A check box with its text; returns the new value.
bool Toggle(const Rect& rect, bool value, std::string_view text, const GuiStyle& style);
// The picture stretched over `rect`, turned by `radians` (clockwise on screen) about its centre;
// nothing for a null texture.
void DrawTexture(const Rect& rect, const Texture* texture, float radians = 0);
// A flat rectangle in `colour` (tinted by the draw colour).
void FillRect(const Rect& rect, Color colour);

// A vertical scroll view: `outer` on screen shows `content` (in content coordinates, in which the
// controls until EndScrollView are placed), scrolled by `scroll`. Returns the scroll position
// after this pass's wheel and bar input.
engine::Vec2 BeginScrollView(const Rect& outer, engine::Vec2 scroll, const Rect& content, bool alwaysShowVertical);
void EndScrollView();

// True when the left mouse button went down inside `rect` in this pass (disabled or not).
bool MouseDownIn(const Rect& rect);
// A text field has the keyboard focus: typed keys belong to it.
bool TypingInTextField();

// ---- rich text ------------------------------------------------------------------------------
struct TextRun {
    std::string text;
    Color colour;
    bool operator==(const TextRun&) const = default;
};
// Splits `text` into runs of one colour: "<color=X>" opens a span (X a name such as red, grey,
// white or a #RRGGBB / #RRGGBBAA value), "</color>" closes the innermost one. A tag that does not
// read is kept as text.
std::vector<TextRun> ParseRichText(std::string_view text, Color base);
// The colour of a name or hexadecimal value as written in a colour tag.
bool ParseColor(std::string_view value, Color& colour);

}  // namespace gui
