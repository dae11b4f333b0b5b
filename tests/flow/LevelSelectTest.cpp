// The level list: playable and locked buttons, best times, the scroll jump, unlocking by video.

#include <set>

#include "economy/GameKeys.h"
#include "flow/GameFixture.h"

using namespace gametest;
namespace keys = economy::keys;

// Levels up to 3 stay at the top of the list, and from 4 on the position is a tenth of the level,
// so 6 gives 0.6. The value isn't cut off at 1, as level 14 gives 1.4.
TEST(ScrollPosition, JumpsTowardsTheHighestPlayableLevel) {
    const std::pair<int, float> cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0.4f}, {6, 0.6f}, {9, 0.9f}, {10, 1.0f}, {14, 1.4f}};
    for (auto [highest, position] : cases) {
        SCOPED_TRACE(highest);
        EXPECT_FLOAT_EQ(flow::MenuManager::ScrollPositionFor(highest), position);
    }
}

using LevelList = GameScene;

TEST_F(LevelList, PlayableAndLockedLevelsFromTheStore) {
    struct Case {
        const char* name;
        int levelMax;
        const char* rewardLevel;
        std::set<int> playable;
        const char* scrollLog;
    };
    // The expected scroll text follows from the highest playable level, whether it was won or
    // unlocked: levelMax 2 with ",9" stored makes 9 the highest, so "0.9". In ",1,4" the entries 1
    // and 4 stand side by side and must not open level 14. A levelMax of 15 means that all 14
    // levels are won, and the position still comes from 14.
    const std::vector<Case> cases = {
        {"fresh store", 1, "", {1}, "0"},
        {"six won", 6, "", {1, 2, 3, 4, 5, 6}, "0.6"},
        {"nine by video", 2, ",9", {1, 2, 9}, "0.9"},
        {"entries are whole texts", 1, ",1,4", {1, 4}, "0.4"},
        {"all won", 15, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, "1.4"},
    };
    BuildScene();
    e.RunSeconds(0.3f);  // the list the manager opened at start-up
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPrefs::SetInt(keys::levelMax, c.levelMax);
        PlayerPrefs::SetString(keys::RewardLevel, c.rewardLevel);
        // Each case gets its own capture, begun before the list is opened, so a scroll line logged
        // for an earlier case can't satisfy a later one.
        engine::Log::Capture log;
        manager->LoadLevelSelect();
        e.RunSeconds(0.3f);
        const auto buttons = Buttons();
        // A wrong count ends the whole test here, not just this case, since the checks below pair
        // buttons with level numbers by index.
        ASSERT_EQ(buttons.size(), 14u);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            SCOPED_TRACE(n);
            const bool playable = c.playable.count(n) != 0;
            EXPECT_EQ(buttons[i]->LevelName, n);
            EXPECT_EQ(buttons[i]->LevelLocked, !playable);
            EXPECT_EQ(buttons[i]->rewardButton->activeSelf(), !playable);
            // No best time is stored in any case, so a playable button reads "Play" and a locked
            // one shows no text.
            EXPECT_EQ(buttons[i]->scoreText->text, playable ? "Play" : "");
            EXPECT_EQ(buttons[i]->_Text->text, std::to_string(n));
        }
        // One pass over the log does two jobs: it looks for the scroll line of this case and fails
        // on any error line.
        bool logged = false;
        for (const auto& line : log.Lines()) {
            logged = logged || (line.level == engine::LogLevel::Info &&
                                line.text == std::string("Level list scrolled to ") + c.scrollLog);
            EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
        }
        EXPECT_TRUE(logged) << "scroll position " << c.scrollLog;
    }
}

TEST_F(LevelList, PlayableLevelShowsItsBestTimeInCyan) {
    PlayerPrefs::SetInt(keys::levelMax, 3);
    // 65.5 seconds is 1 minute, 5 seconds and 50 hundredths, hence "01:05:50" below. The value
    // belongs to level 2, which is the button at index 1.
    PlayerPrefs::SetFloat(keys::Best(2), 65.5f);
    StartScene();
    e.RunSeconds(0.3f);
    auto buttons = Buttons();
    ASSERT_EQ(buttons.size(), 14u);
    EXPECT_EQ(buttons[1]->scoreText->text, "Best - 01:05:50");
    EXPECT_EQ(buttons[1]->scoreText->color, engine::Color::Cyan());
    EXPECT_EQ(buttons[0]->scoreText->text, "Play");
}

TEST_F(LevelList, LockedButtonOnlyClicksAndPlayableOneStarts) {
    StartScene();
    e.RunSeconds(0.3f);
    auto buttons = Buttons();
    // Index 4 is level 5, locked in a fresh store. A few frames pass before the checks, so that a
    // load started by mistake would have time to show.
    buttons[4]->LoadLevel();
    e.RunFrames(5);
    EXPECT_TRUE(Shown(manager->_LevelSelect));
    EXPECT_EQ(manager->_LevelNumber, 0);
    buttons[0]->LoadLevel();
    e.RunSeconds(2.2f);
    EXPECT_EQ(manager->_LevelNumber, 1);
    EXPECT_TRUE(RideOnScreen());
}

TEST_F(LevelList, UnlockByVideoFlagsTheAdvertManagerAndWaits) {
    GameObject& adsObject = e.CreateGameObject("Ads");
    auto& ads = adsObject.AddComponent<ads::MaxManager>();
    StartScene();
    e.RunSeconds(0.3f);
    auto buttons = Buttons();
    buttons[7]->UnlockLevel();
    EXPECT_TRUE(ads.UnlockReward);
    // The request carries the level number, not the index: button 7 stands for level 8.
    EXPECT_EQ(ads.levelNumRew, 8);
    EXPECT_TRUE(buttons[7]->LevelLocked);  // no video without an SDK
    // A showing video would hold the time scale at 0, so 1 confirms that the game was not stopped.
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);

    buttons[7]->UnlockthisLevel();  // what a paid-out unlock does
    EXPECT_FALSE(buttons[7]->LevelLocked);
    // This text differs from the "Play" that a freshly built list gives a playable level without a
    // best time.
    EXPECT_EQ(buttons[7]->scoreText->text, "No Score");
    EXPECT_FALSE(buttons[7]->rewardButton->activeSelf());
}

TEST_F(LevelList, RebuildingReplacesTheButtons) {
    StartScene();
    e.RunSeconds(0.3f);
    // The handle turns false once its object is destroyed, where a plain pointer would be left
    // dangling.
    Handle<GameObject> first = &Buttons()[0]->gameObject();
    manager->LoadLevelSelect();
    manager->LoadLevelSelect();  // twice in quick succession
    e.RunSeconds(0.3f);
    EXPECT_FALSE(first);
    EXPECT_EQ(Buttons().size(), 28u);  // each builder made its own set
    // This call has to clear both overlapping sets, 28 buttons in all, before one set of 14 is
    // left.
    manager->LoadLevelSelect();
    e.RunSeconds(0.3f);
    EXPECT_EQ(Buttons().size(), 14u);
}

TEST_F(LevelList, PauseScreenLeaveButtonResumes) {
    StartScene();
    LoadAndRide(1);
    manager->PausePressed();
    GameObject& holder = e.CreateGameObject("PauseButtons");
    // The component is given no reference to the manager, and its press alone must remove the
    // vehicle, restore the time scale and bring the game screen back.
    auto& press = holder.AddComponent<flow::LevelSelectButtonPress>();
    Handle<GameObject> vehicle = &Vehicle()->gameObject();
    press.ButtonPress();
    e.RunFrames(1);
    EXPECT_FALSE(vehicle);  // the object named "Motorcycle"
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
    EXPECT_TRUE(Shown(manager->_GameScreen2));
}
