#pragma once
// The window screens that the achievement and user-level operations enter: their titles, the
// status line each shows when entered, and what they do with the lists that arrive. Their
// controls are drawn by CustomGui.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "portal/window/KovraGui.h"

namespace portal {

class PlayerAchievement;

// The app's achievements with the player's unlocks.
class ListAchievementsState : public KovraGui::GuiState {
public:
    using GuiState::GuiState;
    static constexpr float SMALL_BORDER = 10.0f;
    static constexpr float ACHIEVEMENT_HEIGHT = 85.0f;
    static constexpr float ACHIEVEMENT_SPACE = 5.0f;
    static constexpr int ACHIEVEMENT_BORDER = 5;
    static constexpr int ACHIEVEMENT_BORDER_X2 = 10;

    std::string Title() const override { return "Achievements"; }
    void CustomGui() override {}
    // Grey status, cleared; the list being shown is emptied.
    void Enter() override;

    // A list arrived: it is kept, every icon starts downloading on the window, and the status line
    // tells how many are unlocked (cleared for a guest).
    void AchievementListUpdated(const std::vector<std::shared_ptr<PlayerAchievement>>& achievements);

    const std::vector<std::shared_ptr<PlayerAchievement>>& achievements() const { return m_achievements; }

private:
    std::vector<std::shared_ptr<PlayerAchievement>> m_achievements;
};

// The user levels: the levels themselves arrive in the client's UserLevels.
class ListUserLevelsState : public KovraGui::GuiState {
public:
    using GuiState::GuiState;
    std::string Title() const override { return "User Levels"; }
    void CustomGui() override {}
    // Grey status "Loading worldwide user maps..."; page 0.
    void Enter() override;

    std::int32_t page = 0;
};

}  // namespace portal
