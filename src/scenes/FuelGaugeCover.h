#pragma once
// The fuel gauge lives on the persistent fuel panel's canvas, drawn above every scene's canvas so
// that it shows wherever a scene wants it (the garage, the level list, the crash screen, the
// store). A modal panel of a scene therefore cannot cover it by drawing order; these two make it
// look and act covered all the same:
//   CoversFuelGauge  on a modal panel: while the panel is shown, the gauge lies under it;
//   FuelGaugeShade   on the gauge: while any panel covers it, the gauge is drawn only as much as
//                    the panels' backdrops let through (not at all under an opaque one, faint
//                    under a shade, fading with the panel's own opacity group) and lets pointers
//                    pass to the panel.
// Panels that offer the gauge on purpose (the store and the crash screen: fuel is bought from
// there) carry no cover.

#include "platform/engine/Component.h"

namespace scenes {

class CoversFuelGauge : public engine::Component {
public:
    // How much of what lies under this panel shows through its backdrop now: 1 minus the alpha of
    // the panel's own image, times its opacity group's alpha.
    float seeThrough() const;

    void OnEnable() override;
    void OnDisable() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "CoversFuelGauge"; }
};

class FuelGaugeShade : public engine::Component {
public:
    // The gauge's opacity group (made when missing) follows the covers shown this frame.
    void OnEnable() override { Apply(); }
    void LateUpdate() override { Apply(); }
    std::string TypeName() const override { return "FuelGaugeShade"; }

private:
    void Apply();
};

}  // namespace scenes
