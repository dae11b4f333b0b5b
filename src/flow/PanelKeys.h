#pragma once
// Escape or a pad's back closes the panel on top, through its own close button (so it does
// exactly what a click does), and only that one: a panel over another is closed first. While a
// panel is shown it answers the keys; the screens under it take none.
//
// The fuel panels (the fuel station and the out-of-fuel panel) live on a canvas above every
// scene's, so they are on top of whatever a scene shows: each scene's key reader asks about them
// first (FuelPanels).

#include <string_view>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace flow {

struct ClosablePanel {
    engine::Handle<engine::GameObject> panel;
    const char* closeButton = nullptr;  // the name of its close button; none: back does nothing on it
};

// Clicks the first active button named `name` under `root`; false when there is none.
bool ClickButtonNamed(const engine::GameObject& root, std::string_view name);

// The fuel panels, the one drawn on top first.
std::vector<ClosablePanel> FuelPanels();

// The first shown panel of `panels` (top first) takes this frame's keys: a back press clicks its
// close button. True when one is shown.
bool AnswerBackOnTopPanel(engine::Engine& engine, const std::vector<ClosablePanel>& panels);

}  // namespace flow
