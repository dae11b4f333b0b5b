/*
 * Finds the topmost shown panel in a list and, on a back press, closes it by clicking its own
 * button.
 */
#include "flow/PanelKeys.h"

#include "economy/FuelScript.h"
#include "platform/input/Bindings.h"
#include "platform/ui/Button.h"

namespace flow {

bool ClickButtonNamed(const engine::GameObject& root, std::string_view name) {
    // The search ends at the first name match, whatever Click returns.
    for (ui::Button* b : root.GetComponentsInChildren<ui::Button>(false))
        if (b->gameObject().name() == name) return b->Click();
    return false;
}

std::vector<ClosablePanel> FuelPanels() {
    const economy::FuelScript* fuel = economy::FuelScript::instance.get();
    if (!fuel) return {};
    // The fuel station is made after the out-of-fuel panel, so it is drawn over it.
    return {{fuel->fuelPanel, "Close"}, {fuel->activePanel, "Close"}};
}

bool AnswerBackOnTopPanel(engine::Engine& engine, const std::vector<ClosablePanel>& panels) {
    for (const ClosablePanel& p : panels) {
        if (!p.panel || !p.panel->activeInHierarchy()) continue;
        if (p.closeButton && engine.bindings().Pressed(engine.input(), input::Action::Back))
            ClickButtonNamed(*p.panel, p.closeButton);
        // A shown panel claims the frame even without a back press or a close button, so panels
        // later in the list are not reached.
        return true;
    }
    return false;
}

}  // namespace flow
