/*
 * Supplies the titles and the enter and exit effects of the account and leaderboard screens.
 * Entering sets a grey status line through ShowStatus; leaving the login or registration stores
 * the current user locally, so both exits share one helper.
 */
#include "portal/window/Screens.h"

#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"

namespace portal {

namespace {

constexpr std::size_t kLongestTitledAppName = 15;

// A name of exactly 15 bytes is still appended; one of 16 leaves just the action.
std::string TitleWithAppName(const std::string& action) {
    const std::string name = Kovra::GameName();
    return name.size() > kLongestTitledAppName ? action : action + " on " + name;
}

void ShowStatus(KovraGui& gui, std::string text) {
    gui.SetStatusTextColor(KovraGui::StatusGrey);
    gui.StatusText = std::move(text);
}

void SaveCurrentUser() {
    if (Kovra::User::Current) Kovra::User::Current->SaveLocally();
}

}  // namespace

void AutoLoginState::Enter() {
    ShowStatus(Gui, "Attempting to login using the browser. Please wait.");
    // Exit turns this back on, so the window stays without input until the state is left.
    Gui.Interactable = false;
}

void AutoLoginState::Exit() { Gui.Interactable = true; }

std::string LoginState::Title() const { return TitleWithAppName("Login"); }
void LoginState::Enter() { ShowStatus(Gui, "Kovra login. Please enter your details below."); }
void LoginState::Exit() { SaveCurrentUser(); }

std::string RegisterState::Title() const { return TitleWithAppName("Register"); }
void RegisterState::Enter() { ShowStatus(Gui, "Kovra registration. Please enter your details below."); }
void RegisterState::Exit() { SaveCurrentUser(); }

std::string LeaderboardState::Title() const {
    const Kovra* client = Gui.client();
    if (client && !client->LeaderboardTable.empty() && client->LeaderboardTable != "highscores")
        return client->LeaderboardTable;
    return "LEADERBOARD";
}

void LeaderboardState::Enter() { ShowStatus(Gui, ""); }

// The list passed in is not read here; only the status line changes, from grey to white and empty.
void LeaderboardState::LeaderboardsUpdated(const std::vector<Highscore>&) {
    Gui.SetStatusTextColor(engine::Color::White());
    Gui.StatusText.clear();
}

}  // namespace portal
