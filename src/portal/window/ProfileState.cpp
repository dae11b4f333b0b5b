/*
 * Draws the player's account fields and handles the logout, which asks the client first and then
 * moves the window on to its closing state.
 */
#include "portal/window/ProfileState.h"

#include "portal/core/Kovra.h"
#include "portal/window/ScreenControls.h"

namespace portal {

void ProfileState::Enter() {
    Gui.SetStatusTextColor(KovraGui::StatusGrey);
    Gui.StatusText = "You are logged into to Kovra.";
}

void ProfileState::CustomGui() {
    UpdateSmallRects();
    EmailNicknamePasswordFields(54, true, true);
    if (gui::Button({cx() + 40, cy() + 25, 170, 30}, "LOGOUT", Gui.loginButStyle)) {
        // Guarded logs a std::exception from the logout, so the window still closes after a
        // refusal.
        if (Kovra* kovra = client()) screens::Guarded([&] { kovra->Logout(nullptr); });
        Gui.Cfsm.SetState<ClosingState>();
    }
}

}  // namespace portal
