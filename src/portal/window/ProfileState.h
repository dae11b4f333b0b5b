#pragma once
// The profile screen of the Kovra window: the logged-in player's e-mail and nickname, and a
// button that logs out.

#include <string>

#include "portal/window/KovraGui.h"

namespace portal {

class ProfileState : public KovraGui::GuiState {
public:
    using GuiState::GuiState;
    std::string Title() const override { return "PROFILE"; }
    // Grey status "You are logged into to Kovra.".
    void Enter() override;
    void CustomGui() override;
};

}  // namespace portal
