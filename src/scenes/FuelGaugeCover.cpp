#include "scenes/FuelGaugeCover.h"

#include <algorithm>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"

namespace scenes {

namespace {

// The covers shown now, of every engine (a test may run more than one, one after another).
std::vector<engine::Handle<CoversFuelGauge>>& Shown() {
    static std::vector<engine::Handle<CoversFuelGauge>> shown;
    return shown;
}

}  // namespace

float CoversFuelGauge::seeThrough() const {
    const auto* backdrop = GetComponent<ui::Image>();
    const auto* group = GetComponent<ui::CanvasGroup>();
    const float alpha = (backdrop ? backdrop->color.a : 1.0f) * (group && group->enabled() ? group->alpha : 1.0f);
    return std::clamp(1.0f - alpha, 0.0f, 1.0f);
}

void CoversFuelGauge::OnEnable() { Shown().emplace_back(this); }

void CoversFuelGauge::OnDisable() {
    auto& shown = Shown();
    std::erase_if(shown, [this](const engine::Handle<CoversFuelGauge>& c) { return !c || c.get() == this; });
}

void FuelGaugeShade::Apply() {
    float through = 1;
    bool covered = false;
    for (const engine::Handle<CoversFuelGauge>& c : Shown())
        if (c && &c->engine() == &engine()) {
            through *= c->seeThrough();  // shades over shades darken further
            covered = true;
        }
    auto* group = GetComponent<ui::CanvasGroup>();
    if (!group) group = &gameObject().AddComponent<ui::CanvasGroup>();
    group->alpha = through;
    // Even while the panel fades in, a press on the gauge's place belongs to the panel.
    group->blocksRaycasts = group->interactable = !covered;
}

}  // namespace scenes
