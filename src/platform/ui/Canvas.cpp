/*
 * Computes how many pixels one reference unit takes, and keeps the canvas registered with the UI
 * system while it is enabled.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/ui/UiSystem.h"

namespace ui {

float Canvas::ScaleFor(Vec2 screen) const {
    if (scaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
    // Keeps zero sizes out of the divisions and logarithms below.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0f;
    if (scaleMode == ScaleMode::ShrinkToFit)
        return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
    const float logW = std::log2(screen.x / referenceResolution.x);
    const float logH = std::log2(screen.y / referenceResolution.y);
    const float match = engine::Clamp01(matchWidthOrHeight);
    // At 2560x720 against 1280x720 the logs are 1 and 0, so a match of 0.5 gives 2^0.5, about
    // 1.41.
    return std::exp2(engine::Lerp(logW, logH, match));
}

bool Canvas::isRootCanvas() const {
    for (engine::Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::OnEnable() { engine().Service<UiSystem>().Register(*this); }

void Canvas::OnDisable() {
    if (UiSystem* ui = engine().FindService<UiSystem>()) ui->Unregister(*this);
}

}  // namespace ui
