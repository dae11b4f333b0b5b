// The leaderboard screen's drawing: period buttons, the player's best, one page of entries and
// the page arrows.

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/engine/Log.h"
#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/window/ScreenControls.h"
#include "portal/window/Screens.h"

namespace portal {

namespace {

bool IsDefaultTable(const std::string& table) {
    return table.empty() || table == "highscores" || table == "default" || table == "Default";
}

// Indexed by the numeric value of LeaderboardMode: CustomGui casts the button number straight to
// the mode, so this order has to follow the enum.
constexpr const char* kModeNames[] = {"Today", "7 Days", "30 Days", "All Time"};

}  // namespace

// Minutes, seconds and milliseconds: 83456 gives "01:23:456". Minutes are not folded into hours,
// so 3600000 gives "60:00:000".
std::string LeaderboardState::TimeText(std::int64_t milliseconds) {
    const std::int64_t seconds = milliseconds / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%03lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60), static_cast<long long>(milliseconds % 1000));
    return text;
}

std::string LeaderboardState::NameText(const std::string& nickname) {
    if (nickname.empty()) return "Anonymous";
    // Characters, not bytes: a name is cut before its fifteenth character.
    std::size_t characters = 0, i = 0;
    for (; i < nickname.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and do not count as characters. The loop
        // can therefore stop only at the first byte of a character, and the cut never splits one:
        // a two-byte letter counts once and is kept whole.
        if ((static_cast<unsigned char>(nickname[i]) & 0xC0) == 0x80) continue;
        if (characters == 14) break;
        ++characters;
    }
    return nickname.substr(0, i);
}

std::string LeaderboardState::RankText(std::int32_t page, std::size_t index) {
    // Ranks run on across pages of ten: page 1, index 0 gives 1 - written as 10 - 9 + 0 - and page
    // 3, index 4 gives 25. The 10 has to agree with HighscoresPerLeaderboardPage. Widening to 64
    // bits keeps a large page number from overflowing.
    return "<color=grey>" + std::to_string(static_cast<std::int64_t>(page) * 10 - 9 + static_cast<std::int64_t>(index)) +
           ".</color>";
}

std::string LeaderboardState::HeaderText() const {
    const Kovra* kovra = client();
    if (Kovra::User::LoggedIn()) {
        if (kovra && kovra->TimerLeaderboard) {
            const std::string best = TimeText(Kovra::User::BestScore());
            // A best time of zero formats to exactly this text and is shown as no time yet.
            if (best == "00:00:000") return "<color=grey>Personal best: --:--:--</color>";
            return "<color=grey>Personal best:</color><color=#335EA7> " + best + "</color>";
        }
        return "<color=grey>Personal best:</color><color=#335EA7> " + std::to_string(Kovra::User::BestScore()) + "</color>";
    }
    const std::int32_t recent = Kovra::User::CurrentScore();
    if (recent != 0) return "<color=grey>Recent score:</color><color=#335EA7> " + std::to_string(recent) + "</color>";
    return "<color=grey>Recent score:</color><color=#335EA7>  None yet</color>";
}

void LeaderboardState::CustomGui() {
    // Asks for the large layout at each draw, because the base Update ends with the small
    // rectangles after a resize.
    UpdateRects();
    Kovra* kovra = client();
    if (!kovra) return;
    gui::GuiSkin& skin = gui::MutableSkin();
    skin.label.alignment = gui::TextAnchor::UpperLeft;
    skin.label.fontSize = 12;
    const gui::Rect& content = ContentRect;
    const bool loggedIn = Kovra::User::LoggedIn();

    if (loggedIn) {
        // With a content width of 380 a button is about 83 wide and the next starts about 92
        // further on, so the fourth ends near 370, inside the area.
        const float w = content.width / 4.58f;
        for (int i = 0; i < 4; ++i) {
            gui::GuiStyle style = Gui.modeButtonStyle;
            style.background = static_cast<int>(kovra->LeaderboardModeValue) == i ? Gui.GreenPixel : Gui.BluePixel;
            if (gui::Button({content.x + static_cast<float>(i) * w * 1.112f + 10, content.y - 15, w, 18 * 1.7f}, kModeNames[i],
                            style)) {
                const auto mode = static_cast<Kovra::LeaderboardMode>(i);
                // Another period starts at its first page, while pressing the current one reloads
                // the page being shown.
                if (mode != kovra->LeaderboardModeValue) kovra->LeaderboardPage = 1;
                kovra->LeaderboardModeValue = mode;
                screens::Guarded([&] { kovra->RefreshLeaderboard(); });
            }
        }
    }

    gui::GuiStyle header = Gui.leaderboardeStyle;
    header.alignment = gui::TextAnchor::MiddleLeft;
    header.fontSize = 20;
    gui::Label({content.x + 62, content.y + 30, content.width / 1.3f, 36}, HeaderText(), header);

    if (!loggedIn && gui::Button({cx() + 7.6f, cy() - 133, 180, 30}, "Register to submit", Gui.registerButStyle)) {
        // Closing has to come before Register. The other way round, CloseGui would find the new
        // login callback pending and run it at once.
        kovra->CloseGui();
        // Runs only when the registration window closes, so it holds a handle that can be tested,
        // not a bare pointer. Closing without registering can also arrive here with no error,
        // hence the LoggedIn test.
        kovra->Register([kovra = engine::Handle<Kovra>(kovra)](std::exception_ptr error) {
            if (error || !kovra || !Kovra::User::LoggedIn()) return;
            engine::Log::Info("User logged in: Nickname: " + Kovra::CurrentUser()->Nickname);
            const std::int32_t score = Kovra::User::CurrentScore();
            if (score == 0) return;
            screens::Guarded([&] {
                if (IsDefaultTable(kovra->LeaderboardTable))
                    kovra->PostHighscore(score, nullptr);
                else
                    kovra->PostHighscore(score, kovra->LeaderboardTable, nullptr);
            });
        });
        // The window has moved on to another screen, so the rest of the leaderboard is not drawn
        // in this pass.
        return;
    }

    // Left empty when logged out, and the row test below skips an empty value, so entries without
    // a Pid are not marked as the player's own.
    const std::string ownPid = loggedIn ? Kovra::CurrentUser()->Pid : std::string();
    const float W = content.width;
    const float N = W - 85 - 112 - 85;
    // Limits drawing to one page even if the list holds more; an empty list draws no rows.
    const std::size_t rows = std::min<std::size_t>(kovra->Highscores.size(), Kovra::HighscoresPerLeaderboardPage);
    for (std::size_t i = 0; i < rows; ++i) {
        const Highscore& entry = kovra->Highscores[i];
        const float y = content.y + 72 + static_cast<float>(i) * 19;
        const engine::Color colour = !ownPid.empty() && entry.Pid == ownPid ? KovraGui::StatusGrey : engine::Color::Black();
        gui::GuiStyle cell = Gui.leaderboardeStyle;
        cell.textColor = colour;
        gui::GuiStyle name = Gui.leaderboardelinkStyle;
        name.textColor = colour;
        name.fontSize = 14;
        gui::Label({content.x + 31.481481f, y, 85, 18}, RankText(kovra->LeaderboardPage, i), cell);
        // The name stops where the score column begins, so a long one is cut, not overdrawn.
        const float scoreX = content.x + 85 + N / 3 + N / 10;
        // At a content width of 380, N is 98 and the score starts about 127 from the left, so the
        // name gets about 60.5 units, not 98.
        const gui::Rect nameRect{content.x + 62.962963f, y, std::min(N, scoreX - 4 - (content.x + 62.962963f)), 18};
        if (gui::MouseDownIn(nameRect) && !entry.Pid.empty())
            services::OpenUrl(services::Settings::Current().portalProfilePage + entry.Pid);
        gui::Button(nameRect, NameText(entry.Nickname), name);
        gui::Label({scoreX, y, 112, 18},
                   kovra->TimerLeaderboard ? TimeText(entry.Score) : std::to_string(entry.Score), cell);
        // Works on a copy, so the stored entry keeps its spelling. The cast to unsigned char
        // matters because toupper is undefined for negative values.
        std::string date = entry.RDate;
        for (char& c : date) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        gui::Label({content.x + 80.188683f + N + 85, y, 85, 18}, "<color=grey>" + date + "</color>", cell);
    }

    gui::Label({content.x + W / 2.8f, content.y + 273, 112, 36}, "page " + std::to_string(kovra->LeaderboardPage),
               Gui.leaderboardeStyle);
    // Page 1 has no left arrow, so the number cannot be stepped below 1 here.
    if (kovra->LeaderboardPage >= 2 && Gui.LeftArrow) {
        const gui::Rect at{content.x + W / 3.2f + 31, content.y + 273 + 11.2f, static_cast<float>(Gui.LeftArrow->width()),
                           static_cast<float>(Gui.LeftArrow->height())};
        if (gui::Button(at, Gui.LeftArrow.get())) {
            --kovra->LeaderboardPage;
            screens::Guarded([&] { kovra->RefreshLeaderboard(); });
        }
    }
    // A full page may have a successor, so the right arrow shows; a shorter page is taken as the
    // last.
    if (kovra->Highscores.size() >= static_cast<std::size_t>(Kovra::HighscoresPerLeaderboardPage) && Gui.RightArrow) {
        const gui::Rect at{content.x + 2 * W / 3.2f - 15, content.y + 273 + 11.2f, static_cast<float>(Gui.RightArrow->width()),
                           static_cast<float>(Gui.RightArrow->height())};
        if (gui::Button(at, Gui.RightArrow.get())) {
            ++kovra->LeaderboardPage;
            screens::Guarded([&] { kovra->RefreshLeaderboard(); });
        }
    }
}

}  // namespace portal
