// The Kovra client's window operations: whether the window shows, and closing it, which hands
// every pending close callback its outcome exactly once.

#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/window/KovraGui.h"
#include "portal/window/Screens.h"

namespace portal {

namespace {

// Takes the callback out before calling it, so that a callback that opens the window again
// (and so sets a new pending callback) does not lose it to the clearing.
template <class Callback, class... Args>
bool CallOnce(Callback& pending, Args&&... args) {
    if (!pending) return false;
    Callback callback = std::move(pending);
    pending = nullptr;
    callback(std::forward<Args>(args)...);
    return true;
}

// Opens a login or registration screen with a pending close callback.
template <class Screen>
void OpenLoginRegister(Kovra& client, ErrorCallback callback) {
    try {
        Kovra::RequireUserLoggedIn(false);
    } catch (...) {
        if (!callback) throw;
        callback(std::current_exception());
        return;
    }
    client.ClosedLoginRegister = [callback = std::move(callback)](const Kovra::UserPtr&, std::exception_ptr error) {
        if (callback) callback(error);
    };
    if (KovraGui* gui = client.Gui.get()) gui->Cfsm.SetState<Screen>();
}

}  // namespace

void Kovra::LoginRegister(ErrorCallback callback) { OpenLoginRegister<LoginState>(*this, std::move(callback)); }
void Kovra::Login(ErrorCallback callback) { OpenLoginRegister<LoginState>(*this, std::move(callback)); }
void Kovra::Register(ErrorCallback callback) { OpenLoginRegister<RegisterState>(*this, std::move(callback)); }

bool Kovra::IsShowingGui() const {
    const KovraGui* gui = Gui.get();
    return gui && gui->drawing();
}

void Kovra::CloseGui() {
    CloseLoginRegisterGui();
    CloseProfileGui();
    CloseAutoLoginGui();
    CloseLeaderboardGui();
    CloseListAchievementsGui();
    CloseUserLevelsGui();
    if (KovraGui* gui = Gui.get(); gui && !gui->Cfsm.IsActive<ClosedState>()) gui->Cfsm.SetState<ClosedState>();
}

void Kovra::CloseLoginRegisterGui() { CallOnce(ClosedLoginRegister, User::Current, LoginRegisterException); }

void Kovra::CloseProfileGui() { CallOnce(ClosedProfile, ProfileException); }

void Kovra::CloseAutoLoginGui() { CallOnce(ClosedAutoLogin, User::Current, AutoLoginException); }

void Kovra::CloseLeaderboardGui() {
    if (!CallOnce(ClosedLeaderboard, Highscores, LeaderboardException)) return;
    if (KovraGui* gui = Gui.get()) gui->Cfsm.SetState<ClosedState>();
}

void Kovra::CloseListAchievementsGui() { CallOnce(ClosedListAchievements, ListAchievementsException); }

void Kovra::CloseUserLevelsGui() { CallOnce(ClosedUserLevels, UserLevelsException); }

}  // namespace portal
