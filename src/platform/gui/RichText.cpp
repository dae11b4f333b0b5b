// Inline colour markup of the GUI's text: "<color=...>" spans.

#include <array>
#include <cctype>
#include <utility>

#include "platform/gui/Gui.h"

namespace gui {

namespace {

struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};

// The colour names a rich-text tag may use, with their usual web values.
constexpr std::array<NamedColor, 23> kNamedColors{{
    {"aqua", 0x00ffff},      {"black", 0x000000},  {"blue", 0x0000ff},   {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},      {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000},
    {"grey", 0x808080},      {"gray", 0x808080},   {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff},   {"maroon", 0x800000}, {"navy", 0x000080},   {"olive", 0x808000},
    {"orange", 0xffa500},    {"purple", 0x800080}, {"red", 0xff0000},    {"silver", 0xc0c0c0},
    {"teal", 0x008080},      {"white", 0xffffff},  {"yellow", 0xffff00},
}};

// Value of one hexadecimal digit in either case, or -1 for another character, which callers must
// test before combining digits. The cast to unsigned char is needed because std::tolower is
// undefined for negative values, which a plain char may hold for non-ASCII bytes.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr std::string_view kOpen = "<color=";
constexpr std::string_view kClose = "</color>";

}  // namespace

bool ParseColor(std::string_view value, Color& colour) {
    if (!value.empty() && value.front() == '#') {
        value.remove_prefix(1);
        // Checking the length first also keeps value[i + 1] in range below, since both accepted
        // lengths are even.
        if (value.size() != 6 && value.size() != 8) return false;
        // Alpha starts at 1, so a six-digit value is opaque.
        float channels[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < value.size(); i += 2) {
            const int hi = HexDigit(value[i]), lo = HexDigit(value[i + 1]);
            if (hi < 0 || lo < 0) return false;
            channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        // Assigned only once every digit has been read, so a failed parse leaves the caller's
        // colour as it was.
        colour = {channels[0], channels[1], channels[2], channels[3]};
        return true;
    }
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedColor& named : kNamedColors) {
        if (named.name != lower) continue;
        // Unpacks red, green and blue from high byte to low: orange, 0xffa500, gives 255, 165 and
        // 0, so about (1, 0.647, 0) with alpha 1.
        colour = {static_cast<float>((named.rgb >> 16) & 0xff) / 255.0f,
                  static_cast<float>((named.rgb >> 8) & 0xff) / 255.0f, static_cast<float>(named.rgb & 0xff) / 255.0f, 1};
        return true;
    }
    return false;
}

std::vector<TextRun> ParseRichText(std::string_view text, Color base) {
    std::vector<TextRun> runs;
    // Stack of open colours, innermost last. The base colour at the bottom is never popped, so
    // spans.back() is valid throughout.
    std::vector<Color> spans{base};
    auto append = [&](std::string_view piece) {
        if (piece.empty()) return;
        // Text in an unchanged colour joins the previous run, so "a < b" comes out as one run
        // although it is appended in three pieces.
        if (!runs.empty() && runs.back().colour == spans.back())
            runs.back().text += piece;
        else
            runs.push_back({std::string(piece), spans.back()});
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t tag = text.find('<', i);
        if (tag == std::string_view::npos) {
            append(text.substr(i));
            break;
        }
        append(text.substr(i, tag - i));
        const std::string_view rest = text.substr(tag);
        // With no span open, a closing tag falls through and is drawn as text.
        if (rest.starts_with(kClose) && spans.size() > 1) {
            spans.pop_back();
            i = tag + kClose.size();
            continue;
        }
        if (rest.starts_with(kOpen)) {
            const std::size_t end = rest.find('>');
            Color colour;
            if (end != std::string_view::npos) {
                std::string_view value = rest.substr(kOpen.size(), end - kOpen.size());
                // The value may stand in double quotes; the size test keeps a lone quote from
                // counting as both ends.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
                if (ParseColor(value, colour)) {
                    spans.push_back(colour);
                    i = tag + end + 1;
                    continue;
                }
            }
        }
        append("<");  // not a colour tag: drawn as written
        // Steps past the "<" alone, so the rest of the rejected tag is scanned again and a valid
        // tag inside it still takes effect.
        i = tag + 1;
    }
    return runs;
}

}  // namespace gui
