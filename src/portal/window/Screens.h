#pragma once
// The window screens that the client's account and leaderboard operations enter and consult:
// their titles, the status line each shows when entered, and what entering and leaving them
// does. Their controls are drawn by CustomGui.

#include <cstdint>
#include <string>
#include <vector>

#include "portal/leaderboards/Highscore.h"
#include "portal/window/KovraGui.h"

namespace portal {

// Waits for the host page's automatic login; the window takes no input meanwhile.
class AutoLoginState : public KovraGui::GuiState {
public:
    using GuiState::GuiState;
    std::string Title() const override { return "Browser Auto-Login"; }
    void CustomGui() override {}
    void Enter() override;
    void Exit() override;
};

// E-mail and password. Leaving it saves the current user (what was typed stays for next time).
class LoginState : public KovraGui::GuiState {
public:
    using GuiState::GuiState;
    // "Login on " + the app's name, or "Login" when that name is longer than 15 characters.
    std::string Title() const override;
    // The e-mail and password fields, "Login", the password-reset link and the link to the
    // registration.
    void CustomGui() override;
    void Enter() override;
    void Exit() override;
};

// E-mail, nickname and password. Leaving it saves the current user.
class RegisterState : public KovraGui::GuiState {
public:
    using GuiState::GuiState;
    // "Register on " + the app's name, or "Register" when that name is longer than 15 characters.
    std::string Title() const override;
    // The e-mail, nickname and password fields, "Register" and the link back to the login.
    void CustomGui() override;
    void Enter() override;
    void Exit() override;
};

// One page of a leaderboard (the client's Highscores).
class LeaderboardState : public KovraGui::GuiState {
public:
    using GuiState::GuiState;
    // The client's table when it is set and not "highscores", else "LEADERBOARD".
    std::string Title() const override;
    // The period buttons (logged in), the header with the player's best or recent score, one row
    // per entry and the page arrows; logged out, "Register to submit".
    void CustomGui() override;
    void Enter() override;
    // The client replaced its Highscores: the status line is cleared.
    void LeaderboardsUpdated(const std::vector<Highscore>& highscores);

    // "mm:ss:mmm" of a time in milliseconds.
    static std::string TimeText(std::int64_t milliseconds);
    // The header line for the current user and board.
    std::string HeaderText() const;
    // A row's name: "Anonymous" for none, the first 14 characters of a longer one.
    static std::string NameText(const std::string& nickname);
    // The rank text of row `index` on `page`.
    static std::string RankText(std::int32_t page, std::size_t index);
};

}  // namespace portal
