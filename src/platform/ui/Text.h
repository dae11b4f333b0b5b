#pragma once
// A text label drawn in its object's rectangle with the fonts the window service loaded into Dear
// ImGui (DejaVu; ImGui's built-in font as fall-back).
//
// Supported: UTF-8, line breaks ("\n"), word wrapping at the rectangle's width, nine alignments,
// line spacing, bold (a bold face when one is loaded, otherwise a doubled stroke), best fit (the
// largest size from minSize to maxSize that fits the rectangle), a drop shadow.
// Not supported: colour markup in the string, italic.

#include <string>

#include "platform/ui/Graphic.h"

namespace ui {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

class Text : public Graphic {
public:
    std::string text;
    float fontSize = 24;      // reference units (line height of the font)
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false;
    bool wrap = true;         // break lines at the rectangle's width; otherwise lines run on
    bool bestFit = false;
    float minSize = 10;
    float maxSize = 40;
    float lineSpacing = 1;    // multiple of the line height
    bool shadow = false;
    engine::Color shadowColor{0, 0, 0, 0.5f};
    engine::Vec2 shadowOffset{1, 1};  // reference units, y down

    Text() = default;
    explicit Text(std::string s) : text(std::move(s)) {}
};

// Horizontal and vertical parts of an alignment, each 0 (left/top), 0.5 or 1 (right/bottom).
engine::Vec2 AlignmentFactors(TextAnchor a);

}  // namespace ui
