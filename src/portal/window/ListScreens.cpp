/*
 * Prepares what the list screens show before anything is drawn. Entering the achievement screen
 * empties its list, and AchievementListUpdated later fills it, starts the icon downloads and words
 * the status line from the number of unlocks. The user-level screen only resets its page and
 * status.
 */
#include "portal/window/ListScreens.h"

#include "portal/accounts/User.h"
#include "portal/achievements/PlayerAchievement.h"
#include "portal/core/Kovra.h"

namespace portal {

void ListAchievementsState::Enter() {
    Gui.SetStatusTextColor(KovraGui::StatusGrey);
    Gui.StatusText.clear();
    m_achievements.clear();
}

void ListAchievementsState::AchievementListUpdated(const std::vector<std::shared_ptr<PlayerAchievement>>& achievements) {
    m_achievements = achievements;
    int unlocked = 0;
    for (const auto& achievement : m_achievements) {
        PlayerAchievement::AsyncCache(achievement, Gui);
        if (achievement && achievement->HasUserUnlocked()) ++unlocked;
    }
    UpdateRects();
    Gui.SetStatusTextColor(KovraGui::StatusGrey);
    if (m_achievements.empty())
        Gui.StatusText = "The developer has not set up any achievements.";
    else if (unlocked == 0)
        Gui.StatusText = "No Achievements unlocked. ";
    else
        Gui.StatusText = "Congratulations! You have unlocked " + std::to_string(unlocked) +
                         (unlocked == 1 ? " achievement." : " achievements.");
    // Comes last so that it overrides whichever text was chosen above: a guest sees no count.
    if (!Kovra::User::LoggedIn()) Gui.StatusText.clear();
}

void ListUserLevelsState::Enter() {
    Gui.SetStatusTextColor(KovraGui::StatusGrey);
    Gui.StatusText = "Loading worldwide user maps...";
    page = 0;
}

}  // namespace portal
