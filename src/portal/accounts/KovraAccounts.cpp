// The account operations of the Kovra client (the session and the user record).

#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/window/KovraGui.h"

namespace portal {

void Kovra::ResetUser() {
    User* user = User::Current.get();
    if (User::LoggedIn(user)) {
        user->SessionToken.clear();
        user->SessionCookie.clear();
        user->Nickname.clear();
        user->Email.clear();
        user->Pid.clear();
    }
    User::SetCurrentScore(0);
    User::SetBestScore(0);
    User::SetKovraPoints(0);
    if (KovraGui* gui = Gui.get()) gui->PasswordField.clear();
    if (user) user->SaveLocally();
}

}  // namespace portal
