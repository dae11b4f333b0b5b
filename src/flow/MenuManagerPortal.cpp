// The game's doors to the portal: the main menu's high scores, login and logout, and the ride
// times posted to each level's leaderboard.

#include <algorithm>
#include <cmath>

#include "economy/GameKeys.h"
#include "flow/MenuManager.h"
#include "flow/Screens.h"
#include "platform/engine/Log.h"
#include "platform/services/Settings.h"
#include "platform/storage/PlayerPrefs.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"

namespace flow {

using engine::Log;
using portal::Kovra;
using storage::PlayerPrefs;
using screens::Hide;
using screens::SetText;
using screens::Show;

namespace {

// The client, initialised with the deployment's app id on first use. (Initialising forgets the
// session of an earlier run: a player logs in once per run.)
Kovra& Portal() {
    Kovra& kovra = Kovra::I();
    if (Kovra::AppId.empty()) Kovra::Initialize(services::Settings::Current().kovraAppId);
    return kovra;
}

bool PortalLoggedIn() { return !Kovra::AppId.empty() && Kovra::User::LoggedIn(); }

// Runs a portal action from a button; a refusal is logged, the game goes on.
template <class F>
void FromButton(const char* what, F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        Log::Warning(std::string(what) + ": " + e.what());
    }
}

}  // namespace

std::string MenuManager::LevelTimesTable(int levelNumber) { return "Level " + std::to_string(levelNumber); }

void MenuManager::AutoLoginGUIWindowCode() { _HasAutoLoggedIn = true; }
void MenuManager::OnlineSavesButton() {}
void MenuManager::LoggedIn() { UpdatePortalButtons(); }

void MenuManager::HighscoresButton() {
    const int unlocked = PlayerPrefs::GetInt(economy::keys::levelMax, 1);
    const int level = std::clamp(_LevelNumber > 0 ? _LevelNumber : unlocked, 1, kLevelCount);
    FromButton("High scores", [&] {
        Kovra& kovra = Portal();
        kovra.TimerLeaderboard = true;  // times: the fastest first
        kovra.Leaderboard(LevelTimesTable(level),
                          [self = engine::Handle<MenuManager>(this)](const std::vector<portal::Highscore>&, std::exception_ptr) {
                              if (self) self->UpdatePortalButtons();
                          });
    });
}

void MenuManager::LogInButton() {
    FromButton("Log in", [&] {
        Portal().LoginRegister([self = engine::Handle<MenuManager>(this)](std::exception_ptr) {
            if (self) self->UpdatePortalButtons();
        });
    });
}

void MenuManager::LogOutButton() {
    FromButton("Log out", [&] { Portal().Logout(nullptr); });
    UpdatePortalButtons();
}

void MenuManager::UpdatePortalButtons() {
    const bool loggedIn = PortalLoggedIn();
    Show(_HighScoresButton);
    if (loggedIn) {
        Show(_LogOutButton);
        Hide(_LogInButton);
    } else {
        Hide(_LogOutButton);
        Show(_LogInButton);
    }
    SetText(_UserText2, loggedIn ? "Logged in as " + Kovra::CurrentUser()->Nickname : std::string());
}

void MenuManager::PostRideTime(int levelNumber, float seconds) {
    if (!PortalLoggedIn() || !(seconds > 0)) return;
    const auto milliseconds = static_cast<std::int32_t>(std::lround(std::min(seconds, 3600.0f * 24) * 1000));
    FromButton("Posting the ride time", [&] {
        Kovra& kovra = Kovra::I();
        kovra.TimerLeaderboard = true;
        kovra.PostHighscore(milliseconds, LevelTimesTable(levelNumber), [levelNumber](std::int64_t, std::exception_ptr error) {
            if (error)
                Log::Warning("The time of level " + std::to_string(levelNumber) +
                             " did not reach the leaderboard: " + portal::ErrorMessage(error));
        });
    });
}

}  // namespace flow
