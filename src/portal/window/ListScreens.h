#pragma once
// The window screens that the achievement and user-level operations enter: their titles, the
// status line each shows when entered, and what they do with the lists that arrive. Their
// controls are drawn by CustomGui.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/WebRequest.h"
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
    // Logged out, "REGISTER"; then one card per achievement in a scroll view: its icon (an empty
    // box until it has loaded), name, description and difficulty, dimmed while locked.
    void CustomGui() override;
    // Grey status, cleared; the list being shown is emptied.
    void Enter() override;
    // The large window, and inside its content the scroll view, as tall as the current user's
    // achievements need.
    void UpdateRects() override;

    // A list arrived: it is kept, every icon starts downloading on the window, and the status line
    // tells how many are unlocked (cleared for a guest).
    void AchievementListUpdated(const std::vector<std::shared_ptr<PlayerAchievement>>& achievements);

    const std::vector<std::shared_ptr<PlayerAchievement>>& achievements() const { return m_achievements; }
    // The scroll view's rectangle on screen and its content rectangle.
    gui::Rect scrollOuter() const { return m_outer; }
    gui::Rect scrollContent() const { return m_content; }

private:
    struct Icon {
        std::weak_ptr<const net::Image> source;
        gui::TexturePtr texture;
    };
    void DrawCard(const PlayerAchievement& achievement, const gui::Rect& card);
    // The GUI picture of an achievement's downloaded icon (made once per image), or null.
    const gui::Texture* IconOf(const PlayerAchievement& achievement);

    std::vector<std::shared_ptr<PlayerAchievement>> m_achievements;
    gui::Rect m_outer, m_content;
    engine::Vec2 m_scroll;
    std::map<const net::Image*, Icon> m_icons;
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
