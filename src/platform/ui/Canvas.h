#pragma once
// The root of one screen of UI. Everything under the canvas's object is laid out in the canvas's
// reference units and drawn over the 3D scene, canvases with a higher sortOrder on top (ties: the
// canvas enabled first is below).
//
// ScaleWithScreenSize scales the reference resolution to the window the way mainstream engines'
// "scale with screen size / match width or height" does: the scale is the geometric blend
// 2^lerp(log2(screenW / refW), log2(screenH / refH), matchWidthOrHeight), so 0 keeps the width,
// 1 keeps the height. ShrinkToFit scales by the smaller of the two ratios, so the whole reference
// rectangle always fits: on a screen of another shape the canvas only grows (in reference units)
// in one direction, and nothing laid out for the reference size is ever cut off. The canvas then
// spans screen / scale reference units.
//
// A Canvas under another canvas adds nothing: it is part of its parent's screen. Only canvases
// whose Canvas component is enabled and whose object is active are drawn and receive pointers.

#include "platform/engine/Component.h"
#include "platform/ui/Geometry.h"

namespace ui {

class Canvas : public engine::Component {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize, ShrinkToFit };

    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{1280, 720};
    // 0 = match the width, 1 = the height; 0.5 balances both for phones of any shape.
    float matchWidthOrHeight = 0.5f;
    // Pixels per reference unit with ConstantPixelSize.
    float scaleFactor = 1;
    int sortOrder = 0;
    // Pointers are hit-tested against this canvas's graphics (a canvas of pure decoration can
    // turn it off so that it never blocks a press).
    bool receivesEvents = true;

    // Pixels per reference unit for a screen of the given size.
    float ScaleFor(Vec2 screenSize) const;
    // The scale and size (reference units) of the last layout pass.
    float scale() const { return m_scale; }
    Vec2 size() const { return m_size; }
    // True when no ancestor carries a Canvas.
    bool isRootCanvas() const;

    void OnEnable() override;
    void OnDisable() override;
    bool WantsFrameCallbacks() const override { return false; }

    void SetLayoutResult(float scale, Vec2 size) {
        m_scale = scale;
        m_size = size;
    }

private:
    float m_scale = 1;
    Vec2 m_size{1280, 720};
};

}  // namespace ui
