// The achievement list screen's drawing: one card per achievement in a scroll view, with its
// downloaded icon, name, description and difficulty.

#include <algorithm>

#include "platform/engine/Log.h"
#include "portal/accounts/User.h"
#include "portal/achievements/PlayerAchievement.h"
#include "portal/core/Kovra.h"
#include "portal/window/ListScreens.h"

namespace portal {

namespace {

using Difficulty = PlayerAchievement::Difficulty;

// A value outside the four enumerators still gets "Unknown" here, whereas DifficultyColor throws
// for it.
const char* DifficultyName(Difficulty difficulty) {
    switch (difficulty) {
        case Difficulty::Unknown: return "Unknown";
        case Difficulty::Easy: return "Easy";
        case Difficulty::Medium: return "Medium";
        case Difficulty::Hard: return "Hard";
    }
    return "Unknown";
}

engine::Color DifficultyColor(Difficulty difficulty) {
    switch (difficulty) {
        case Difficulty::Unknown: return {0.5f, 0.5f, 0.5f, 1};
        case Difficulty::Easy: return {0, 1, 0, 1};
        case Difficulty::Medium: return {1, 0.92f, 0.016f, 1};
        case Difficulty::Hard: return {1, 0, 0, 1};
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer; the
    // four named ones have returned by now.
    throw Exception("No color for Difficulty " + std::to_string(static_cast<int>(difficulty)));
}

}  // namespace

// The base class must run first, because both rectangles are derived from the ContentRect it
// leaves. The height is counted from the current user's achievements, not from m_achievements, so
// a guest counts as 0.
void ListAchievementsState::UpdateRects() {
    GuiState::UpdateRects();
    m_outer = {ContentRect.x + SMALL_BORDER, ContentRect.y + SMALL_BORDER, ContentRect.width - 2 * SMALL_BORDER,
               ContentRect.height - 2 * SMALL_BORDER};
    const auto& user = Kovra::CurrentUser();
    const float count = user ? static_cast<float>(user->Achievements.size()) : 0;
    // Each card takes 85 + 5 = 90 units, so 10 achievements make the content 900 high. The maximum
    // keeps it at least as high as the view for a short or empty list.
    m_content = {m_outer.x, m_outer.y, m_outer.width - 20,
                 std::max(count * (ACHIEVEMENT_HEIGHT + ACHIEVEMENT_SPACE), m_outer.height)};
}

// Textures are cached under the image's address, and the weak pointer beside each one tells
// whether that image still exists. The returned pointer is owned by m_icons and lasts only as long
// as its entry.
const gui::Texture* ListAchievementsState::IconOf(const PlayerAchievement& achievement) {
    const net::Image* image = achievement.IconTexture.get();
    if (!image) return nullptr;
    auto it = m_icons.find(image);
    // An expired source at a matching address means the old image was freed and a new one was
    // allocated in its place, so the cached texture shows the wrong picture and has to be rebuilt.
    if (it == m_icons.end() || it->second.source.expired()) {
        // Pictures of icons that are gone (an earlier list) go with them.
        std::erase_if(m_icons, [](const auto& entry) { return entry.second.source.expired(); });
        Icon icon{achievement.IconTexture, std::make_shared<gui::Texture>(image->width, image->height, image->rgba)};
        // The purge above may have erased the entry that the iterator pointed to, so it is set
        // afresh from the insertion.
        it = m_icons.insert_or_assign(image, std::move(icon)).first;
    }
    return it->second.texture.get();
}

void ListAchievementsState::CustomGui() {
    UpdateRects();
    Kovra* kovra = client();
    if (!kovra) return;
    // The login test comes first, so a logged-in player never gets the button drawn.
    if (!Kovra::User::LoggedIn() && gui::Button({cx() + 9, cy() - 156, 170, 30}, "REGISTER", Gui.registerButStyle)) {
        kovra->CloseGui();
        UpdateSmallRects();
        // The callback captures nothing of this screen, so it does not matter whether the screen
        // still exists when the answer arrives.
        kovra->Register([](std::exception_ptr error) {
            if (!error && Kovra::User::LoggedIn())
                engine::Log::Info("User logged in: Nickname: " + Kovra::CurrentUser()->Nickname);
        });
        return;
    }
    if (m_achievements.empty()) return;

    gui::FillRect(ContentRect, {0.8f, 0.8f, 0.8f, 1});
    m_scroll = gui::BeginScrollView(m_outer, m_scroll, m_content, true);
    // The enabled state is remembered because the loop changes it for each card; without the
    // restore after the loop, the last card's lock would carry over to whatever is drawn next.
    const bool interactable = gui::Enabled();
    for (std::size_t i = 0; i < m_achievements.size(); ++i) {
        // A null entry is skipped but keeps its index, so its slot stays blank and later cards do
        // not move up. The card at index 2 starts 180 units below the content's top.
        if (!m_achievements[i]) continue;
        const gui::Rect card{m_content.x, m_content.y + static_cast<float>(i) * (ACHIEVEMENT_HEIGHT + ACHIEVEMENT_SPACE),
                             m_content.width, ACHIEVEMENT_HEIGHT};
        gui::SetEnabled(interactable && m_achievements[i]->HasUserUnlocked());
        DrawCard(*m_achievements[i], card);
    }
    gui::SetEnabled(interactable);
    gui::EndScrollView();
}

void ListAchievementsState::DrawCard(const PlayerAchievement& achievement, const gui::Rect& card) {
    gui::FillRect(card, {0.1f, 0.1f, 0.1f, 1});
    // The icon side is 85 - 35 = 50. The 35 is made up of the border above the icon, the border
    // below it, the 5-unit difficulty bar and the 20-unit bottom row: 5 + 5 + 5 + 20.
    const float s = ACHIEVEMENT_HEIGHT - 35;
    const gui::Rect icon{card.x + ACHIEVEMENT_BORDER, card.y + ACHIEVEMENT_BORDER, s, s};
    if (const gui::Texture* texture = IconOf(achievement))
        gui::DrawTexture(icon, texture);
    else
        gui::FillRect(icon, {0.25f, 0.25f, 0.25f, 1});

    // A copy of the skin's label style, so the changes below stay within this card.
    gui::GuiStyle text = gui::Skin().label;
    text.textColor = engine::Color::White();
    text.alignment = gui::TextAnchor::UpperLeft;
    text.fontSize = 12;
    text.bold = true;
    const float textX = card.x + s + ACHIEVEMENT_BORDER_X2;
    const float textWidth = card.width - s - 15;
    gui::Label({textX, card.y + ACHIEVEMENT_BORDER, textWidth, 20}, achievement.achievement(), text);
    text.fontSize = 10;
    text.bold = false;
    text.wordWrap = true;
    gui::Label({textX, card.y + ACHIEVEMENT_BORDER + 20, textWidth, 50}, achievement.description(), text);

    const Difficulty difficulty = achievement.DifficultyValue;
    const engine::Color colour = DifficultyColor(difficulty);
    gui::FillRect({icon.x, icon.yMax() + ACHIEVEMENT_BORDER, s, 5}, colour);
    // Both bottom labels share this rectangle: the difficulty is aligned to its left end and the
    // lock state to its right.
    const gui::Rect bottom{card.x + ACHIEVEMENT_BORDER, card.yMax() - 20, card.width - ACHIEVEMENT_BORDER_X2, 20};
    text.wordWrap = false;
    text.alignment = gui::TextAnchor::MiddleLeft;
    text.textColor = colour;
    gui::Label(bottom, DifficultyName(difficulty), text);
    text.alignment = gui::TextAnchor::MiddleRight;
    text.textColor = engine::Color::White();
    gui::Label(bottom, achievement.HasUserUnlocked() ? "Unlocked" : "Locked", text);
}

}  // namespace portal
