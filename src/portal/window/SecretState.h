#pragma once
// The diagnostics screen of the Kovra window (reached with the diagnostics shortcut): what the
// client runs with, and buttons that clear saved data, log out or open the leaderboard and the
// achievement list.

#include <string>

#include "portal/window/KovraGui.h"

namespace portal {

class SecretState : public KovraGui::GuiState {
public:
    using GuiState::GuiState;
    std::string Title() const override { return "Secret Menu"; }
    // Grey status, cleared.
    void Enter() override;
    void CustomGui() override;
};

}  // namespace portal
