// The Kovra client's window operations: opening its screens, whether the window shows, and
// closing it, which hands every pending close callback its outcome exactly once.

#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/window/KovraGui.h"
#include "portal/window/ProfileState.h"
#include "portal/window/Screens.h"
#include "portal/window/SecretState.h"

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

// Runs an opening operation: its own failure goes to the callback, or is thrown without one.
template <class F>
void Opening(const ErrorCallback& callback, F&& open) {
    try {
        open();
    } catch (...) {
        if (!callback) throw;
        callback(std::current_exception());
    }
}

KovraGui& RequireGui(const engine::Handle<KovraGui>& gui) {
    if (!gui) throw InvalidOperationException("The Kovra client has no window.");
    return *gui;
}

// Opens a login or registration screen with a pending close callback.
template <class Screen>
void OpenLoginRegister(Kovra& client, ErrorCallback callback) {
    Opening(callback, [&] {
        Kovra::RequireUserLoggedIn(false);
        KovraGui& gui = RequireGui(client.Gui);
        client.ClosedLoginRegister = [callback](const Kovra::UserPtr&, std::exception_ptr error) {
            if (callback) callback(error);
        };
        gui.Cfsm.SetState<Screen>();
    });
}

}  // namespace

void Kovra::LoginRegister(ErrorCallback callback) { OpenLoginRegister<LoginState>(*this, std::move(callback)); }
void Kovra::Login(ErrorCallback callback) { OpenLoginRegister<LoginState>(*this, std::move(callback)); }
void Kovra::Register(ErrorCallback callback) { OpenLoginRegister<RegisterState>(*this, std::move(callback)); }

void Kovra::Profile(ErrorCallback callback) {
    Opening(callback, [&] {
        RequireUserLoggedIn(true);
        KovraGui& gui = RequireGui(Gui);
        ClosedProfile = callback;
        gui.Cfsm.SetState<ProfileState>();
    });
}

void Kovra::SecretWindow(ErrorCallback callback) {
    Opening(callback, [&] { RequireGui(Gui).Cfsm.SetState<SecretState>(); });
}

void Kovra::ShowLeaderboard(const std::string& leaderboardTable, ErrorCallback callback,
                            std::optional<std::int32_t> pageNumber, std::optional<LeaderboardMode> mode,
                            std::optional<bool> allowDuplicateResults) {
    Opening(callback, [&] {
        const std::string table = leaderboardTable == "highscores" ? LeaderboardTable : leaderboardTable;
        Leaderboard(table, nullptr, pageNumber, mode, allowDuplicateResults);
    });
}

void Kovra::RefreshShowLeaderboard() {
    if (!Gui || !Gui->Cfsm.IsActive<LeaderboardState>())
        throw InvalidOperationException("RefreshLeaderboard must be called while leaderboard is active.");
    ShowLeaderboard(LeaderboardTable, nullptr, LeaderboardPage, LeaderboardModeValue);
}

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
