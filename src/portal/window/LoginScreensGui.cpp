// The drawing of the login and registration screens.

#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/window/ScreenControls.h"
#include "portal/window/Screens.h"

namespace portal {

using screens::FieldHabits;
using screens::Link;
using screens::WithSize;

// The positions hang on cx() and cy(), so the rectangles are updated before anything is drawn.
// Each control is drawn and tested for a press in the same call.
void LoginState::CustomGui() {
    UpdateSmallRects();
    FieldHabits();
    EmailNicknamePasswordFields(54, false, false);
    if (gui::Button({cx() + 43, cy() + 24, 190, 35}, "Login", WithSize(Gui.loginButStyle, 17))) {
        if (Kovra* kovra = client()) {
            const auto& user = Kovra::CurrentUser();
            // The e-mail comes from the current user and the password from the window; without a
            // user the e-mail is sent empty.
            kovra->Login(user ? user->Email : std::string(), Gui.PasswordField,
                         [window = &Gui](Kovra::UserPtr u, std::exception_ptr e) { window->LoginRegisterGuiCallback(u, e); });
        }
    }
    // The mouse press in this rectangle is what opens the page; the Link after it only draws, and
    // its result is not used.
    if (gui::MouseDownIn({cx() + 58, cy() + 60, 80, 15}))
        services::OpenUrl(services::Settings::Current().portalHome + "accounts/password/new");
    Link({cx() + 62, cy() + 68, 80, 15}, "Forgot Password?", WithSize(Gui.linkStyle, 12), Gui.BluePixel.get(),
         {cx() + 53, cy() + 82, 96, 1});
    gui::Label({cx() - 57, cy() + 107, 190, 20}, "Don't have an account?");
    if (Link({cx() + 74, cy() + 110, 125, 18}, "Create an Account", WithSize(Gui.linkStyle, 13), Gui.BluePixel.get(),
             {cx() + 83, cy() + 126, 109, 1}))
        Gui.Cfsm.SetState<RegisterState>();
}

void RegisterState::CustomGui() {
    UpdateSmallRects();
    FieldHabits();
    EmailNicknamePasswordFields(54, true, false);
    if (gui::Button({cx() + 43, cy() + 62, 190, 32}, "Register", WithSize(Gui.registerButStyle, 17))) {
        if (Kovra* kovra = client()) {
            const auto& user = Kovra::CurrentUser();
            // As in the login, the callback holds the window and not the screen. A missing user
            // gives an empty e-mail and nickname.
            kovra->Register(user ? user->Email : std::string(), Gui.PasswordField, user ? user->Nickname : std::string(),
                            [window = &Gui](Kovra::UserPtr u, std::exception_ptr e) { window->LoginRegisterGuiCallback(u, e); });
        }
    }
    gui::Label({cx() - 51, cy() + 107, 190, 20}, "Already have an account?");
    if (Link({cx() + 61, cy() + 110, 125, 18}, "Login", Gui.linkStyle, Gui.BluePixel.get(), {cx() + 107, cy() + 126, 35, 1}))
        Gui.Cfsm.SetState<LoginState>();
}

}  // namespace portal
