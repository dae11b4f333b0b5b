/*
 * Turns the text of enabled signs into screen-space items and paints them. Layout projects each
 * board's centre and the midpoints of its four edges through the main camera, and derives a pixel
 * size and a first line height from them. DrawGui then measures the lines with the real font,
 * shrinks them if needed and adds them to the background draw list. Only DrawGui touches ImGui, so
 * Layout works without it. Nothing is kept between frames.
 */
#include "track/MessageSignRenderer.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "platform/engine/GameObject.h"
#include "platform/kits/MessageSign.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"

namespace track {

using engine::Vec2;
using engine::Vec3;

namespace {

constexpr float kMinPixels = 6;           // smaller boards are not worth drawing
constexpr Vec3 kDefaultBoard{2.0f, 1.2f, 0.1f};

// Blank input gives an empty string. '\r' is in the set so that text with CRLF line ends leaves no
// stray character on a line.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Channels are clamped before scaling, because a value above 255 would spill into the neighbouring
// byte of the packed colour. For example 0.78 becomes 199.
ImU32 ToImColor(engine::Color c, float alphaScale = 1) {
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a * alphaScale));
}

}  // namespace

std::vector<std::string> MessageSignRenderer::Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The <= allows one last pass with start == size, where substr is still valid. "a\n" yields
    // "a", then an empty piece that is dropped.
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        std::string line = Trim(text.substr(start, nl - start));
        if (!line.empty()) out.push_back(std::move(line));
        start = nl + 1;
    }
    return out;
}

std::vector<MessageSignRenderer::Item> MessageSignRenderer::Layout() const {
    std::vector<Item> items;
    render::Camera* cam = render::Camera::main(m_engine);
    if (!cam) return items;
    const float sw = static_cast<float>(m_engine.screenWidth());
    const float sh = static_cast<float>(m_engine.screenHeight());
    for (kits::MessageSign* sign : m_engine.FindObjectsOfType<kits::MessageSign>()) {
        if (!sign->isActiveAndEnabled()) continue;
        std::vector<std::string> lines = Lines(sign->text());
        // Also keeps the division by lines.size() below from dividing by zero.
        if (lines.empty()) continue;
        const engine::Transform& t = sign->transform();
        Vec3 size = kDefaultBoard;
        Vec3 localCenter;
        if (auto* board = sign->GetComponent<render::MeshRenderer>()) {
            size = board->size;
            localCenter = board->center;
        }
        // rot carries no scale, so the world scale has to go into the size before the half-extents
        // are built from it.
        size = engine::Scale(size, t.lossyScale());
        const engine::Quat rot = t.rotation();
        // The face towards the camera: the board's -z side.
        const Vec3 center = t.TransformPoint(localCenter) - rot * Vec3(0, 0, size.z * 0.5f + 0.01f);
        const Vec3 right = rot * Vec3(size.x * 0.5f, 0, 0);
        const Vec3 up = rot * Vec3(0, size.y * 0.5f, 0);
        const Vec3 c = cam->WorldToScreenPoint(center);
        const Vec3 l = cam->WorldToScreenPoint(center - right);
        const Vec3 r = cam->WorldToScreenPoint(center + right);
        const Vec3 top = cam->WorldToScreenPoint(center + up);
        const Vec3 bottom = cam->WorldToScreenPoint(center - up);
        // A point behind the camera has no usable screen position, so one such edge midpoint drops
        // the whole sign.
        if (c.z <= cam->nearClipPlane || l.z <= 0 || r.z <= 0 || top.z <= 0 || bottom.z <= 0) continue;
        Item item;
        item.center = {c.x, c.y};
        // Measured along the projected edge, so a tilted board keeps its length: edge ends 30 px
        // apart across and 40 px down give 50.
        item.width = std::hypot(r.x - l.x, r.y - l.y);
        item.height = std::hypot(top.x - bottom.x, top.y - bottom.y);
        if (item.width < kMinPixels || item.height < kMinPixels) continue;
        // The margin is a full width or height, not half: a board 100 px wide stays at c.x = -80
        // and goes at -101.
        if (c.x + item.width < 0 || c.x - item.width > sw || c.y + item.height < 0 || c.y - item.height > sh) continue;
        // Lines share 85% of the board's height; glyphs are about 0.6 of the line height wide.
        std::size_t longest = 1;
        for (const auto& line : lines) longest = std::max(longest, line.size());
        const float byHeight = item.height * 0.85f / static_cast<float>(lines.size());
        const float byWidth = item.width * 0.9f / (0.6f * static_cast<float>(longest));
        // A 200 x 100 px board with two lines, the longest of 10 bytes, gives min(42.5, 30) = 30.
        item.lineHeight = std::min(byHeight, byWidth);
        item.color = sign->active() ? kActiveColor
                     : sign->text() == kits::MessageSign::kIdleText ? kIdleColor
                                                                    : kPlainColor;
        item.lines = std::move(lines);
        items.push_back(std::move(item));
    }
    return items;
}

void MessageSignRenderer::DrawGui(ImDrawList& background) {
    const std::vector<Item> items = Layout();
    if (items.empty()) return;
    ImGuiIO& io = ImGui::GetIO();
    // The window service loads widgets, regular and bold fonts, in that order.
    ImFont* font = io.Fonts->Fonts.Size > 2 ? io.Fonts->Fonts[2] : ImGui::GetFont();
    if (!font) return;
    for (const Item& item : items) {
        float lineHeight = item.lineHeight;
        float widest = 0;
        for (const auto& line : item.lines)
            widest = std::max(widest, font->CalcTextSizeA(lineHeight, FLT_MAX, 0, line.c_str()).x);
        // Text width grows in proportion to font size, so one multiplication is enough: 240 px of
        // text on a 200 px board is scaled by 180 / 240 = 0.75. Text is only ever shrunk here.
        if (widest > item.width * 0.9f && widest > 0) lineHeight *= item.width * 0.9f / widest;
        if (lineHeight < 4) continue;
        const float total = lineHeight * static_cast<float>(item.lines.size());
        float y = item.center.y - total * 0.5f;
        for (const auto& line : item.lines) {
            // Measured again because lineHeight may have shrunk since the first pass.
            const ImVec2 size = font->CalcTextSizeA(lineHeight, FLT_MAX, 0, line.c_str());
            const ImVec2 pos(item.center.x - size.x * 0.5f, y);
            // A soft glow behind the letters, then the letters.
            const float glow = std::max(1.0f, lineHeight * 0.06f);
            background.AddText(font, lineHeight, ImVec2(pos.x + glow, pos.y + glow), ToImColor(engine::Color{0, 0, 0, 0.6f}),
                               line.c_str());
            background.AddText(font, lineHeight, pos, ToImColor(item.color), line.c_str());
            y += lineHeight;
        }
    }
}

}  // namespace track
