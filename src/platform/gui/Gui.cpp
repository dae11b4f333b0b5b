// The immediate-mode GUI facade over Dear ImGui (see Gui.h).
//
// Index: pass state and coordinates; textures; text layout; controls; scroll views; events.

#include "platform/gui/Gui.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>

namespace gui {

// ---- pass state and coordinates ---------------------------------------------------------------

namespace {

struct ScrollFrame {
    ImVec2 origin;  // pixel position of content coordinate (0, 0)
    ImGuiID id;
};

// Pass resets all of this when it begins and when it ends, so skin, tint and the enabled flag have
// to be set again inside each pass.
struct PassState {
    GuiSkin skin;
    Color tint = Color::White();
    bool enabled = true;
    float scale = 1;
    std::vector<ScrollFrame> scrolls;
    int areaDepth = 0;
};

PassState& State() {
    static PassState state;
    return state;
}

// The scroll positions last handed back, so that a caller passing them back unchanged keeps
// ImGui's own (wheel, bar) movement.
std::map<ImGuiID, float>& LastScrolls() {
    // Kept outside PassState because the positions have to outlive the reset that each pass makes.
    static std::map<ImGuiID, float> scrolls;
    return scrolls;
}

// The drawing and input calls test this first, so GUI code can run without an ImGui context:
// nothing is drawn and controls report no input.
bool HaveContext() { return ImGui::GetCurrentContext() != nullptr; }

// The innermost scroll view decides where coordinates start; outside any scroll view they start at
// pixel (0, 0).
ImVec2 Origin() { return State().scrolls.empty() ? ImVec2(0, 0) : State().scrolls.back().origin; }

// The origin is already in pixels, so only the offset is scaled. With scale 2 and origin (100,
// 50), the point (10, 20) lands on (120, 90).
ImVec2 ToPixels(float x, float y) {
    const float s = State().scale;
    const ImVec2 o = Origin();
    return {o.x + x * s, o.y + y * s};
}

struct PixelRect {
    ImVec2 min, max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};

PixelRect ToPixels(const Rect& r) {
    const ImVec2 min = ToPixels(r.x, r.y);
    const float s = State().scale;
    return {min, {min.x + r.width * s, min.y + r.height * s}};
}

// GetColorU32 also multiplies by ImGui's style alpha, which BeginDisabled lowers, so shapes and
// text drawn by hand fade along with disabled controls.
ImU32 Tinted(Color c) {
    const Color t = State().tint;
    return ImGui::GetColorU32(ImVec4(c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a));
}

ImVec4 TintedVec(Color c) {
    const Color t = State().tint;
    const float alpha = ImGui::GetStyle().Alpha;
    return ImVec4(c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a * alpha);
}

// A control's id: stable across passes for the same place and kind, so a focused text field
// keeps its focus.
ImGuiID ControlId(const Rect& r, const char* kind) {
    // The key uses GUI units before scaling, so a change of scale or scroll position keeps the id,
    // while moving or resizing the control gives it a new one. Two controls of the same kind on
    // the same rectangle share an id.
    const float key[4] = {r.x, r.y, r.width, r.height};
    return ImHashData(key, sizeof key, ImHashStr(kind));
}

ImFont* TextFont(bool bold) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Slots 1 and 2 of the atlas hold the regular and the bold font. With fewer than three fonts
    // loaded the current ImGui font serves for both, and bold has no effect.
    if (atlas.Fonts.Size > 2) return atlas.Fonts[bold ? 2 : 1];
    return ImGui::GetFont();
}

float FontPixels(const GuiStyle& style) {
    // A style without a size of its own takes the skin's.
    const float size = style.fontSize > 0 ? style.fontSize : State().skin.fontSize;
    return size * State().scale;
}

}  // namespace

Pass::Pass(float scale) {
    PassState& s = State();
    s = PassState{};
    // A scale of zero or less becomes 1, which also keeps the divisions by scale in ScreenWidth
    // and ScrollView code valid.
    s.scale = scale > 0 ? scale : 1;
}

// Closes the scroll views a caller left open, so that each BeginChild gets its EndChild.
// EndScrollView pops a frame even without a context, so the loop ends in either case.
Pass::~Pass() {
    PassState& s = State();
    while (!s.scrolls.empty()) EndScrollView();
    s = PassState{};
}

Area::Area(const Rect& rect, std::string_view id) {
    if (!HaveContext()) return;
    const PixelRect px = ToPixels(rect);
    ImGui::SetNextWindowPos(px.min);
    ImGui::SetNextWindowSize(ImVec2(px.width(), px.height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // ImGui's default minimum window size would enlarge small areas; 1 by 1 lets them keep the
    // requested size.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    // The window keeps its ImGui state between frames under this name, so the id should stay the
    // same for the same area and differ between areas.
    const std::string name = "##gui." + std::string(id);
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav);
    // Begin has already read these values, so popping them here keeps them from reaching windows
    // opened inside the area.
    ImGui::PopStyleVar(3);
    ++State().areaDepth;
}

Area::~Area() {
    if (!HaveContext()) return;
    // ImGui requires End after each Begin, whatever Begin returned, so the constructor does not
    // look at its result.
    ImGui::End();
    --State().areaDepth;
}

void SetSkin(const GuiSkin& skin) { State().skin = skin; }
// The reference points into the shared state: SetSkin and the start or end of a pass change what
// it shows.
const GuiSkin& Skin() { return State().skin; }
GuiSkin& MutableSkin() { return State().skin; }
void SetColor(Color tint) { State().tint = tint; }
Color GetColor() { return State().tint; }
void SetEnabled(bool enabled) { State().enabled = enabled; }
bool Enabled() { return State().enabled; }
float Scale() { return State().scale; }
// Converts to the units the rectangles use: 1920 pixels at scale 2 are 960 units.
float ScreenWidth() { return HaveContext() ? ImGui::GetIO().DisplaySize.x / State().scale : 0; }
float ScreenHeight() { return HaveContext() ? ImGui::GetIO().DisplaySize.y / State().scale : 0; }

// ---- textures ---------------------------------------------------------------------------------

namespace {

// The generation rises each time the functions are replaced. A texture remembers the generation
// its id was made in and can so tell whether the id belongs to the current backend.
struct Backend {
    TextureBackend functions;
    std::uint64_t generation = 1;
};

Backend& TheBackend() {
    static Backend backend;
    return backend;
}

}  // namespace

Texture::Texture(int width, int height, std::vector<std::uint8_t> rgba)
    : m_width(width), m_height(height), m_rgba(std::move(rgba)) {
    // The pixels need 4 bytes each, so 2 by 3 takes 24 bytes. On a mismatch the texture becomes
    // empty instead of failing, and id() then returns null. Widening to size_t before multiplying
    // avoids an int overflow with large sizes.
    if (m_width < 0 || m_height < 0 || m_rgba.size() != static_cast<std::size_t>(m_width) * m_height * 4) {
        m_width = m_height = 0;
        m_rgba.clear();
    }
}

std::shared_ptr<Texture> Texture::Solid(Color c) {
    // Clamping comes before the conversion because a value outside 0 to 255 would wrap in a byte.
    // A channel of 0.5 gives 127.5, which rounds to 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return std::make_shared<Texture>(1, 1, std::vector<std::uint8_t>{byte(c.r), byte(c.g), byte(c.b), byte(c.a)});
}

Texture::~Texture() {
    Backend& b = TheBackend();
    // An id from an earlier generation is not handed to the current backend, which did not create
    // it.
    if (m_id && m_backendGeneration == b.generation && b.functions.destroy) b.functions.destroy(m_id);
}

// Creates the backend texture on first use and again after the backend changes. The generation is
// stored even when create returns null, so a failed creation is not repeated on every draw.
void* Texture::id() const {
    Backend& b = TheBackend();
    if (!b.functions.create || m_width == 0 || m_height == 0) return nullptr;
    if (m_backendGeneration != b.generation) {
        m_id = b.functions.create(*this);
        m_backendGeneration = b.generation;
    }
    return m_id;
}

void SetTextureBackend(TextureBackend backend) {
    Backend& b = TheBackend();
    b.functions = std::move(backend);
    // Raising the generation makes each texture create a new id the next time it is drawn.
    ++b.generation;
}

// ---- text layout --------------------------------------------------------------------------------

namespace {

// A stretch of text with one colour on one line. Its x counts from the start of the line, because
// where the line itself starts is known only after its full width has been measured.
struct Piece {
    std::string text;
    ImU32 colour;
    float x, width;
    int line;
};

// Lays rich text out inside `area` as the style asks and draws it.
void DrawText(const PixelRect& area, std::string_view text, const GuiStyle& style) {
    if (text.empty()) return;
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    ImFont* font = TextFont(style.bold);
    const float size = FontPixels(style);
    const float s = State().scale;
    const float left = area.min.x + style.padding.left * s, right = area.max.x - style.padding.right * s;
    const float top = area.min.y + style.padding.top * s, bottom = area.max.y - style.padding.bottom * s;
    // At least one pixel, so padding wider than the area cannot produce a negative width.
    const float wrapWidth = style.wordWrap ? std::max(right - left, 1.0f) : FLT_MAX;

    // Works in two steps: first the text is split into pieces and the line widths are added up,
    // then the pieces are drawn, since centring and right alignment need the finished widths.
    std::vector<Piece> pieces;
    std::vector<float> lineWidths{0};
    auto measure = [&](std::string_view t) { return font->CalcTextSizeA(size, FLT_MAX, 0, t.data(), t.data() + t.size()).x; };
    for (const TextRun& run : ParseRichText(text, style.textColor)) {
        const ImU32 colour = Tinted(run.colour);
        std::string_view rest = run.text;
        while (!rest.empty()) {
            if (rest.front() == '\n') {
                lineWidths.push_back(0);
                rest.remove_prefix(1);
                continue;
            }
            // A word with the blanks before it, up to the next blank or line break.
            std::size_t end = rest.find_first_not_of(' ');
            // For "one two" the pieces are "one" and " two". If only blanks are left, they form
            // one piece. A line break at the front was handled above, so the end is at least 1 and
            // the loop moves on.
            end = end == std::string_view::npos ? rest.size() : rest.find_first_of(" \n", end);
            if (end == std::string_view::npos) end = rest.size();
            const std::string_view word = rest.substr(0, end);
            const float width = measure(word);
            // Breaks only when the line already holds something, so a word wider than the area
            // gets a line of its own and runs over. With a wrap width of 100, a line at 80 and "
            // word" 30 wide, 110 is too much and the word moves down.
            if (style.wordWrap && lineWidths.back() > 0 && lineWidths.back() + width > wrapWidth) {
                lineWidths.push_back(0);
                // The blanks before the word are dropped at a break so that the new line starts
                // flush, and the width is measured again without them.
                const std::string_view trimmed = word.substr(std::min(word.find_first_not_of(' '), word.size()));
                const float trimmedWidth = measure(trimmed);
                pieces.push_back({std::string(trimmed), colour, 0, trimmedWidth, static_cast<int>(lineWidths.size()) - 1});
                lineWidths.back() = trimmedWidth;
            } else {
                pieces.push_back({std::string(word), colour, lineWidths.back(), width, static_cast<int>(lineWidths.size()) - 1});
                lineWidths.back() += width;
            }
            rest.remove_prefix(end);
        }
    }
    const float lineHeight = size * 1.15f;
    const float textHeight = lineHeight * static_cast<float>(lineWidths.size());
    // The alignments count row by row in threes: 5 gives column 2 and row 1, which is right and
    // middle.
    const int column = static_cast<int>(style.alignment) % 3;  // 0 left, 1 centre, 2 right
    const int row = static_cast<int>(style.alignment) / 3;     // 0 upper, 1 middle, 2 lower
    // At font size 20 a line is 23 high, so two lines take 46 and start 27 below the top of a
    // space of 100. Text taller than the space overflows equally above and below when it is in the
    // middle row.
    const float y0 = row == 0 ? top : row == 1 ? top + (bottom - top - textHeight) / 2 : bottom - textHeight;
    if (style.clipText) dl.PushClipRect(area.min, area.max, true);
    for (const Piece& p : pieces) {
        const float lineWidth = lineWidths[static_cast<std::size_t>(p.line)];
        const float x0 = column == 0 ? left : column == 1 ? left + (right - left - lineWidth) / 2 : right - lineWidth;
        // Whole pixel positions keep the glyphs sharp.
        dl.AddText(font, size, ImVec2(std::round(x0 + p.x), std::round(y0 + lineHeight * static_cast<float>(p.line))), p.colour,
                   p.text.data(), p.text.data() + p.text.size());
    }
    if (style.clipText) dl.PopClipRect();
}

void DrawBackground(const PixelRect& px, const GuiStyle& style, bool hovered) {
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    // A background texture takes the place of the background colour, even while it has no id and
    // nothing can be drawn for it. The hover colour goes over either one, and the border comes
    // last so that neither covers it.
    if (style.background) {
        if (void* id = style.background->id()) dl.AddImage(static_cast<ImTextureID>(id), px.min, px.max, {0, 0}, {1, 1}, Tinted(Color::White()));
    } else if (style.backgroundColor.a > 0) {
        dl.AddRectFilled(px.min, px.max, Tinted(style.backgroundColor));
    }
    if (hovered && style.hoverBackgroundColor.a > 0) dl.AddRectFilled(px.min, px.max, Tinted(style.hoverBackgroundColor));
    if (style.borderColor.a > 0) dl.AddRect(px.min, px.max, Tinted(style.borderColor));
}

// Runs `body` with the control disabled when the pass is.
template <class F>
auto WithEnabled(F&& body) {
    // The flag is read once, so BeginDisabled and EndDisabled stay paired even if the body changes
    // it. The body has to return a value, which is why purely drawing callers return 0.
    const bool disabled = !State().enabled;
    if (disabled) ImGui::BeginDisabled();
    auto result = body();
    if (disabled) ImGui::EndDisabled();
    return result;
}

}  // namespace

// ---- controls -----------------------------------------------------------------------------------

void Box(const Rect& rect, std::string_view text, const GuiStyle& style) {
    if (!HaveContext()) return;
    const PixelRect px = ToPixels(rect);
    WithEnabled([&] {
        DrawBackground(px, style, false);
        // The caption uses a copy of the style with its own top padding of 4 and none at the
        // bottom. UpperLeft is drawn centred at the top; other alignments are kept.
        GuiStyle caption = style;
        caption.padding = {style.padding.left, style.padding.right, 4, 0};
        if (style.alignment == TextAnchor::UpperLeft) caption.alignment = TextAnchor::UpperCenter;
        DrawText(px, text, caption);
        return 0;
    });
}

void Label(const Rect& rect, std::string_view text, const GuiStyle& style) {
    if (!HaveContext()) return;
    WithEnabled([&] {
        DrawText(ToPixels(rect), text, style);
        return 0;
    });
}

void Label(const Rect& rect, std::string_view text) { Label(rect, text, State().skin.label); }

// Only draws text on a background and takes no input; TextField is the one that can be edited.
void TextArea(const Rect& rect, std::string_view text, const GuiStyle& style) {
    if (!HaveContext()) return;
    const PixelRect px = ToPixels(rect);
    WithEnabled([&] {
        DrawBackground(px, style, false);
        DrawText(px, text, style);
        return 0;
    });
}

namespace {

// Shared by the buttons and Toggle: an invisible ImGui button does the hit test, then the callback
// paints the same rectangle. The callback needs the hover result, so it runs second.
bool ButtonBehaviour(const Rect& rect, const char* kind, const std::function<void(const PixelRect&, bool hovered)>& draw) {
    if (!HaveContext()) return false;
    const PixelRect px = ToPixels(rect);
    return WithEnabled([&] {
        ImGui::SetCursorScreenPos(px.min);
        ImGui::PushID(static_cast<int>(ControlId(rect, kind)));
        // ImGui does not accept an invisible button of zero size, so each side is at least one
        // pixel.
        const bool pressed = ImGui::InvisibleButton("##button", ImVec2(std::max(px.width(), 1.0f), std::max(px.height(), 1.0f)));
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        draw(px, hovered);
        return pressed;
    });
}

}  // namespace

bool Button(const Rect& rect, std::string_view text, const GuiStyle& style) {
    // The text is part of the id, so a button whose caption changes between mouse press and
    // release counts as another button and misses the click.
    const std::string kind = "button:" + std::string(text);
    return ButtonBehaviour(rect, kind.c_str(), [&](const PixelRect& px, bool hovered) {
        DrawBackground(px, style, hovered);
        DrawText(px, text, style);
    });
}

bool Button(const Rect& rect, const Texture* image, const GuiStyle* style) {
    return ButtonBehaviour(rect, "image-button", [&](const PixelRect& px, bool hovered) {
        // Without a style or an image the matching layer is skipped, but the rectangle still
        // reacts to clicks.
        if (style) DrawBackground(px, *style, hovered);
        if (image)
            if (void* id = image->id())
                ImGui::GetWindowDrawList()->AddImage(static_cast<ImTextureID>(id), px.min, px.max, {0, 0}, {1, 1},
                                                     Tinted(Color::White()));
    });
}

namespace {

// Keeps a UTF-8 text at no more than maxBytes bytes without splitting a character.
void Truncate(std::string& text, std::size_t maxBytes) {
    // A limit of 0 means no limit.
    if (maxBytes == 0 || text.size() <= maxBytes) return;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to where a
    // character starts. A one-byte letter followed by a two-byte one, limited to 2 bytes, keeps
    // just the first letter.
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

// Dresses ImGui's single-line input in the given style by pushing font, sizes and colours around
// one call. Each push needs its pop below, so a new style entry also means a higher count there.
bool Field(const Rect& rect, std::string& text, const GuiStyle& style, std::size_t maxLength, ImGuiInputTextFlags flags) {
    if (!HaveContext()) return false;
    const PixelRect px = ToPixels(rect);
    const GuiSkin& skin = State().skin;
    ImFont* font = TextFont(style.bold);
    const float size = FontPixels(style);
    const float s = State().scale;
    return WithEnabled([&] {
        ImGui::SetCursorScreenPos(px.min);
        ImGui::PushID(static_cast<int>(ControlId(rect, "field")));
        ImGui::PushFont(font);
        // The font is used at its loaded size, and the window's font scale brings it to the wanted
        // one: a 20 pixel font shown at 30 needs 1.5.
        ImGui::SetWindowFontScale(size / font->FontSize);
        // ImGui makes the field as tall as the font plus twice the vertical padding. For a height
        // of 40 and a font of 20 that is 10 on each side, which fills the rectangle and centres
        // the text.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(std::max(style.padding.left, 3.0f) * s, std::max((px.height() - size) / 2, 0.0f)));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, style.borderColor.a > 0 ? 1.0f : 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0);
        // A style without a visible background gets white.
        const Color bg = style.backgroundColor.a > 0 ? style.backgroundColor : Color::White();
        ImGui::PushStyleColor(ImGuiCol_FrameBg, TintedVec(bg));
        ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, TintedVec(bg));
        ImGui::PushStyleColor(ImGuiCol_FrameBgActive, TintedVec(bg));
        ImGui::PushStyleColor(ImGuiCol_Border, TintedVec(style.borderColor));
        ImGui::PushStyleColor(ImGuiCol_Text, TintedVec(style.textColor));
        ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, TintedVec(skin.selectionColor));
        // This is a setting of the whole ImGui context, so each field writes it before its own
        // input call.
        ImGui::GetIO().ConfigInputTextCursorBlink = skin.cursorFlashSpeed > 0;
        ImGui::SetNextItemWidth(px.width());
        bool changed = ImGui::InputText("##field", &text, flags);
        ImGui::PopStyleColor(6);
        ImGui::PopStyleVar(3);
        // The scale belongs to the window, not to the field, and would otherwise enlarge what is
        // drawn after it.
        ImGui::SetWindowFontScale(1);
        ImGui::PopFont();
        ImGui::PopID();
        // The limit counts bytes, not characters, and applies after an edit; a longer text passed
        // in by the caller stays until it is edited.
        if (changed) Truncate(text, maxLength);
        return changed;
    });
}

}  // namespace

bool TextField(const Rect& rect, std::string& text, const GuiStyle& style, std::size_t maxLength) {
    return Field(rect, text, style, maxLength, ImGuiInputTextFlags_None);
}

bool PasswordField(const Rect& rect, std::string& password, const GuiStyle& style, std::size_t maxLength) {
    return Field(rect, password, style, maxLength, ImGuiInputTextFlags_Password);
}

// ImGui keeps one shared editing state with its own copies of the text, apart from the caller's
// string. The field is deactivated first, then these copies are overwritten with zeros.
void ForgetTextFieldMemory() {
    if (!HaveContext()) return;
    ImGuiContext& g = *GImGui;
    ImGui::ClearActiveID();
    ImGuiInputTextState& state = g.InputTextState;
    if (!state.TextW.empty()) std::memset(state.TextW.Data, 0, static_cast<std::size_t>(state.TextW.size_in_bytes()));
    if (!state.TextA.empty()) std::memset(state.TextA.Data, 0, static_cast<std::size_t>(state.TextA.size_in_bytes()));
    if (!state.InitialTextA.empty())
        std::memset(state.InitialTextA.Data, 0, static_cast<std::size_t>(state.InitialTextA.size_in_bytes()));
    // Zero lengths and no owner id keep a field that is focused later from being matched with the
    // old state.
    state.CurLenW = state.CurLenA = 0;
    state.ID = 0;
}

// Returns the new value and stores nothing, so the caller has to keep the result. The caption is
// inside the clickable rectangle, and a click on it switches the value too.
bool Toggle(const Rect& rect, bool value, std::string_view text, const GuiStyle& style) {
    if (!HaveContext()) return value;
    const std::string kind = "toggle:" + std::string(text);
    bool pressed = ButtonBehaviour(rect, kind.c_str(), [&](const PixelRect& px, bool hovered) {
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        // The box is a square that never exceeds the control's height. With a 20 pixel font in a
        // control 30 high, its side is 22 and it starts 4 below the top.
        const float side = std::min(px.height(), FontPixels(style) * 1.1f);
        const ImVec2 boxMin(px.min.x, px.min.y + (px.height() - side) / 2);
        const ImVec2 boxMax(boxMin.x + side, boxMin.y + side);
        dl.AddRectFilled(boxMin, boxMax, Tinted(style.backgroundColor.a > 0 ? style.backgroundColor : Color::White()));
        dl.AddRect(boxMin, boxMax, Tinted(hovered ? Color{0.3f, 0.5f, 0.9f, 1} : Color{0.4f, 0.4f, 0.4f, 1}));
        if (value) {
            // The mark is inset by 22 percent on each side: a box of 20 has a margin of 4.4 and a
            // mark of 11.2.
            const float pad = side * 0.22f;
            dl.AddRectFilled(ImVec2(boxMin.x + pad, boxMin.y + pad), ImVec2(boxMax.x - pad, boxMax.y - pad), Tinted(style.textColor));
        }
        PixelRect label = px;
        label.min.x += side + 6 * State().scale;
        GuiStyle labelStyle = style;
        labelStyle.alignment = TextAnchor::MiddleLeft;
        DrawText(label, text, labelStyle);
    });
    // The box was painted with the old value before the click is answered here, so the change
    // shows in the next pass.
    return pressed ? !value : value;
}

void DrawTexture(const Rect& rect, const Texture* texture, float radians) {
    if (!HaveContext() || !texture) return;
    void* id = texture->id();
    if (!id) return;
    const PixelRect px = ToPixels(rect);
    WithEnabled([&] {
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        if (radians == 0) {
            dl.AddImage(static_cast<ImTextureID>(id), px.min, px.max, {0, 0}, {1, 1}, Tinted(Color::White()));
            return 0;
        }
        const ImVec2 c((px.min.x + px.max.x) / 2, (px.min.y + px.max.y) / 2);
        const float hw = px.width() / 2, hh = px.height() / 2, cs = std::cos(radians), sn = std::sin(radians);
        // Turns an offset from the centre by the angle. As y grows downwards on the screen,
        // positive angles turn clockwise. Corners of a rotated image may lie outside the
        // rectangle.
        auto corner = [&](float x, float y) { return ImVec2(c.x + x * cs - y * sn, c.y + x * sn + y * cs); };
        dl.AddImageQuad(static_cast<ImTextureID>(id), corner(-hw, -hh), corner(hw, -hh), corner(hw, hh), corner(-hw, hh),
                        {0, 0}, {1, 0}, {1, 1}, {0, 1}, Tinted(Color::White()));
        return 0;
    });
}

void FillRect(const Rect& rect, Color colour) {
    if (!HaveContext()) return;
    const PixelRect px = ToPixels(rect);
    WithEnabled([&] {
        ImGui::GetWindowDrawList()->AddRectFilled(px.min, px.max, Tinted(colour));
        return 0;
    });
}

// ---- scroll views ---------------------------------------------------------------------------------

engine::Vec2 BeginScrollView(const Rect& outer, engine::Vec2 scroll, const Rect& content, bool alwaysShowVertical) {
    PassState& st = State();
    if (!HaveContext()) {
        // Without a context a placeholder is still pushed, so that EndScrollView finds a frame to
        // pop.
        st.scrolls.push_back({ImVec2(0, 0), 0});
        return scroll;
    }
    // Converted before the new frame is pushed, so a nested view is placed in the coordinates of
    // the one around it.
    const PixelRect px = ToPixels(outer);
    const ImGuiID id = ControlId(outer, "scroll");
    ImGui::SetCursorScreenPos(px.min);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 12 * st.scale);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(px.width(), px.height()), false,
                      ImGuiWindowFlags_NoSavedSettings |
                          (alwaysShowVertical ? ImGuiWindowFlags_AlwaysVerticalScrollbar : 0));
    // The child has taken these settings over, so its content goes back to the usual style.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    auto& last = LastScrolls();
    const auto known = last.find(id);
    // The caller moved the view if it passes something other than what it last got back. After a
    // returned 40 and a wheel turn to 60, passing 40 again yields 60, while passing 0 jumps to the
    // top. An unknown view starts where the caller says.
    const bool callerMoved = known == last.end() || std::fabs(known->second - scroll.y) > 0.01f;
    if (callerMoved) ImGui::SetScrollY(scroll.y * st.scale);
    // SetScrollY takes effect when the child next begins, so in this pass the requested position
    // is used directly instead of ImGui's older one.
    const float scrollY = callerMoved ? scroll.y * st.scale : ImGui::GetScrollY();
    const ImVec2 pos = ImGui::GetWindowPos();
    // Content coordinates are shifted by the scroll. At scale 2 with the child at y 100, content y
    // 0 and a scroll of 60 pixels, the origin is 40, and content y 30 lands on the child's top
    // edge at 100.
    st.scrolls.push_back({ImVec2(pos.x - content.x * st.scale, pos.y - content.y * st.scale - scrollY), id});
    // The content's extent sets the scroll range.
    ImGui::SetCursorPos(ImVec2(0, content.height * st.scale));
    // ImGui measures content by the items in it, so an empty item marks the bottom edge.
    ImGui::Dummy(ImVec2(0, 0));
    const float result = scrollY / st.scale;
    last[id] = result;
    // Just the vertical position is managed here; the horizontal one goes back as it came.
    return {scroll.x, result};
}

void EndScrollView() {
    PassState& st = State();
    // An extra call without an open view is ignored, which keeps EndChild from being called
    // without its BeginChild.
    if (st.scrolls.empty()) return;
    st.scrolls.pop_back();
    if (HaveContext()) ImGui::EndChild();
}

// ---- events -------------------------------------------------------------------------------------

bool MouseDownIn(const Rect& rect) {
    if (!HaveContext() || !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
    const PixelRect px = ToPixels(rect);
    const ImVec2 m = ImGui::GetIO().MousePos;
    // The right and bottom edges are excluded, so a click on the border between two adjoining
    // rectangles counts for one of them. Position alone decides: the enabled flag has no
    // influence.
    return m.x >= px.min.x && m.x < px.max.x && m.y >= px.min.y && m.y < px.max.y;
}

bool TypingInTextField() { return HaveContext() && ImGui::GetIO().WantTextInput; }

}  // namespace gui
