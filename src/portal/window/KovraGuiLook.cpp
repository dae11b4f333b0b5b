// The Kovra window's look: the chrome's pictures, drawn here pixel by pixel, the skin and the
// styles. The component template applies it; nothing else sets them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "portal/window/KovraGui.h"

namespace portal {

namespace {

using engine::Color;

// A picture drawn by a coverage function: (x, y) of the pixel centre -> the colour there.
gui::TexturePtr Draw(int width, int height, const std::function<Color(float x, float y)>& paint) {
    // Four bytes per pixel, row after row. The width is widened first, so the product is computed
    // in size_t and not in int.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    // Clamping comes before the cast, because a value outside 0 to 1 would not fit a byte. 0.5
    // becomes 127.5 and rounds to 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Color c = paint(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // In a picture 50 wide, the pixel x = 2, y = 1 starts at byte (50 + 2) * 4 = 208.
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = byte(c.r), p[1] = byte(c.g), p[2] = byte(c.b), p[3] = byte(c.a);
        }
    return std::make_shared<gui::Texture>(width, height, std::move(rgba));
}

// Coverage of a shape edge at signed distance d (negative inside), one pixel of smoothing.
float Cover(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// Projects the point onto the line and clamps t to 0..1, so beyond an end the distance is taken to
// that end and strokes get round caps. From (25, 30) to the segment (16, 16)-(34, 34), t is about
// 0.64, the nearest point (27.5, 27.5) and the distance about 3.54. The two ends must differ, or
// the division is 0 / 0.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float vx = bx - ax, vy = by - ay;
    const float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(px - ax - t * vx, py - ay - t * vy);
}

Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, c.a * a}; }

// A round grey button with a white cross.
gui::TexturePtr CloseButton() {
    // Drawn at 50 x 50, twice the 25 units ShowGui gives the button, so there is detail left when
    // the window is scaled up.
    return Draw(50, 50, [](float x, float y) {
        const float r = std::hypot(x - 25, y - 25);
        const float disc = Cover(r - 23);
        // Subtracting 2.6 from the distance makes each stroke about 5.2 pixels thick, and the
        // larger coverage joins the two strokes without brightening their crossing.
        const float cross = std::max(Cover(SegmentDistance(x, y, 16, 16, 34, 34) - 2.6f),
                                     Cover(SegmentDistance(x, y, 34, 16, 16, 34) - 2.6f));
        const Color grey{0.55f, 0.57f, 0.6f, 1};
        // The cross only moves the colour from grey towards white; the alpha comes from the disc
        // alone, so pixels outside the disc stay transparent.
        return Color{grey.r + (1 - grey.r) * cross, grey.g + (1 - grey.g) * cross, grey.b + (1 - grey.b) * cross, disc};
    });
}

// A ring of twelve dots fading round, as a waiting sign.
gui::TexturePtr LoadingRing() {
    return Draw(60, 60, [](float x, float y) {
        float alpha = 0;
        for (int i = 0; i < 12; ++i) {
            const float a = static_cast<float>(i) / 12 * 6.2831853f;
            const float dx = x - (30 + 21 * std::cos(a)), dy = y - (30 + 21 * std::sin(a));
            // Dot 0 has a strength of 0.2 and dot 11 the full 1.0, rising evenly between them.
            // That step from strongest to faintest makes the turning visible. Dots reach 21 + 4.2
            // = 25.2 pixels from the centre, inside the 30 available.
            alpha = std::max(alpha, Cover(std::hypot(dx, dy) - 4.2f) * (0.2f + 0.8f * static_cast<float>(i) / 11));
        }
        return WithAlpha(KovraGui::KovraBlue, alpha);
    });
}

// A blue disc with a white chevron pointing left or right.
gui::TexturePtr Arrow(bool right) {
    return Draw(26, 26, [right](float x, float y) {
        const float disc = Cover(std::hypot(x - 13, y - 13) - 12);
        // The two directions mirror each other about the centre at 13: a tip at 17 becomes 9, and
        // a back at 10 becomes 16.
        const float tip = right ? 17.0f : 9.0f, back = right ? 10.0f : 16.0f;
        const float chevron = std::max(Cover(SegmentDistance(x, y, back, 7, tip, 13) - 1.8f),
                                       Cover(SegmentDistance(x, y, tip, 13, back, 19) - 1.8f));
        const Color b = KovraGui::KovraBlue;
        return Color{b.r + (1 - b.r) * chevron, b.g + (1 - b.g) * chevron, b.b + (1 - b.b) * chevron, disc};
    });
}

// The word KOVRA in a 5 x 7 dot font on a blue plate.
gui::TexturePtr Logo() {
    static const char* const kGlyphs[5][7] = {
        {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"},  // K
        {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},  // O
        {"X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."},  // V
        {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"},  // R
        {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},  // A
    };
    constexpr int kDot = 2, kLetter = 5 * kDot, kGap = 2, kPad = 3;
    // Comes to 6 + 50 + 8 = 64 by 6 + 14 = 20 pixels.
    constexpr int width = kPad * 2 + 5 * kLetter + 4 * kGap, height = kPad * 2 + 7 * kDot;
    return Draw(width, height, [&](float fx, float fy) {
        const int x = static_cast<int>(fx) - kPad, y = static_cast<int>(fy) - kPad;
        const Color plate = KovraGui::KovraBlue;
        // Must come before the division: integer division rounds towards zero, so x = -1 would
        // give letter 0 with a column offset of -1. The limits on y keep the glyph row within 0 to
        // 6.
        if (x < 0 || y < 0 || y >= 7 * kDot) return plate;
        // Letters repeat every 12 pixels, 10 of letter and 2 of gap: x = 12 is the first column of
        // the O, and x = 10 falls in the gap after the K.
        const int letter = x / (kLetter + kGap), inLetter = x % (kLetter + kGap);
        // Also catches the right margin, where x reaches 60 and the letter index would be 5, one
        // past the table.
        if (letter >= 5 || inLetter >= kLetter) return plate;
        return kGlyphs[letter][y / kDot][inLetter / kDot] == 'X' ? Color::White() : plate;
    });
}

gui::GuiStyle ButtonStyle(Color background, Color hover) {
    gui::GuiStyle style;
    style.textColor = Color::White();
    style.alignment = gui::TextAnchor::MiddleCenter;
    style.backgroundColor = background;
    style.hoverBackgroundColor = hover;
    style.bold = true;
    return style;
}

}  // namespace

// Fills in the pictures, skin and styles that the screens read. Several screens' drawing code
// copies a style before changing it, so the values set here remain the starting point; the status
// colour is the exception, as SetStatusTextColor writes to responseStyle itself.
void ApplyKovraGuiLook(KovraGui& window) {
    window.BluePixel = gui::Texture::Solid(KovraGui::KovraBlue);
    window.GreenPixel = gui::Texture::Solid({0.18f, 0.62f, 0.3f, 1});
    window.GreyPixel = gui::Texture::Solid({0.75f, 0.75f, 0.75f, 1});
    window.CloseButtonTexture = CloseButton();
    window.CompanyLogo = Logo();
    window.LoadingImage = LoadingRing();
    window.LeftArrow = Arrow(false);
    window.RightArrow = Arrow(true);

    gui::GuiSkin& skin = window.Skin;
    skin.fontSize = 15;
    // The box's padding is not set here, because UpdateRects and UpdateSmallRects write it
    // whenever they run.
    skin.box.backgroundColor = {0.97f, 0.97f, 0.98f, 1};
    skin.box.borderColor = {0.6f, 0.62f, 0.66f, 1};
    skin.box.textColor = KovraGui::KovraBlue;
    skin.box.fontSize = 18;
    skin.box.bold = true;
    skin.box.alignment = gui::TextAnchor::UpperCenter;
    skin.label.textColor = {0.15f, 0.15f, 0.15f, 1};
    skin.label.clipText = false;
    skin.textField.textColor = Color::Black();
    skin.textField.backgroundColor = Color::White();
    skin.textField.borderColor = {0.7f, 0.7f, 0.72f, 1};
    skin.textField.padding = {5, 5, 2, 2};
    skin.textArea.textColor = Color::Black();
    skin.textArea.wordWrap = true;
    skin.toggle.textColor = Color::Black();
    skin.button = ButtonStyle({0.45f, 0.47f, 0.5f, 1}, {1, 1, 1, 0.15f});

    window.loginButStyle = ButtonStyle(KovraGui::KovraBlue, {1, 1, 1, 0.15f});
    window.registerButStyle = ButtonStyle({0.18f, 0.62f, 0.3f, 1}, {1, 1, 1, 0.15f});
    window.linkStyle.textColor = KovraGui::KovraBlue;
    window.linkStyle.alignment = gui::TextAnchor::MiddleCenter;
    window.linkStyle.clipText = false;
    // KovraBlue's three channels at 8 percent alpha, so the text or picture stays readable under
    // the pointer.
    window.linkStyle.hoverBackgroundColor = {0.09375f, 0.328125f, 0.64453125f, 0.08f};
    window.responseStyle.textColor = Color::Black();
    window.responseStyle.alignment = gui::TextAnchor::UpperCenter;
    window.responseStyle.wordWrap = true;
    window.responseStyle.fontSize = 14;
    window.responseStyle.padding = {12, 12, 2, 2};
    window.leaderboardeStyle.textColor = Color::Black();
    window.leaderboardeStyle.alignment = gui::TextAnchor::UpperLeft;
    // Matches leaderboardeStyle except for the hover tint, which marks the names as clickable.
    window.leaderboardelinkStyle.textColor = Color::Black();
    window.leaderboardelinkStyle.alignment = gui::TextAnchor::UpperLeft;
    window.leaderboardelinkStyle.hoverBackgroundColor = {0.09375f, 0.328125f, 0.64453125f, 0.08f};
    // The leaderboard puts a green or blue pixel picture on a copy of this style to show which
    // period is chosen.
    window.modeButtonStyle = ButtonStyle(KovraGui::KovraBlue, {1, 1, 1, 0.15f});
    window.modeButtonStyle.fontSize = 13;
}

}  // namespace portal
