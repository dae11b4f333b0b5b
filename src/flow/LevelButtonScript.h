#pragma once
// One button of the level list: playable (with its best time) or locked (with a button that offers
// a rewarded video to unlock it). Made from the manager's _LevelButtonPrefab, whose object is
// tagged "LevelNum"; the advert manager finds it by tag and LevelName to unlock it.
//
// LevelSelectButtonPress holds the pause screen's "leave" and "restart" handlers.

#include <exception>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace ui {
class Text;
}

namespace flow {

class LevelButtonScript : public engine::Component {
public:
    int LevelName = 0;        // this button's level, 1..14
    bool LevelLocked = true;  // the level cannot be started from this button
    engine::Handle<ui::Text> scoreText;  // best-time caption; the template gives its leading text
    engine::Handle<engine::GameObject> rewardButton;  // unlock-by-video, shown only while locked
    engine::Handle<ui::Text> _Text;  // the level number

    // Sets the button up for level `levelNumber` from "levelMax", "RewardLevel" and "best" + n.
    void SetLevelNumber(int levelNumber);
    // The button's press: clicks, and starts the level when it is playable.
    void LoadLevel();
    // The reward button's press: asks the advert manager for the unlock video.
    void UnlockLevel();
    // Makes the button playable (the unlock video paid out).
    void UnlockthisLevel();
    void GetBestScoreCallback(std::exception_ptr error);

    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "LevelButtonScript"; }

private:
    void ShowPlayable(const char* noBestCaption);
};

class LevelSelectButtonPress : public engine::Component {
public:
    // Hides "InGameGUI", removes "Motorcycle", and resumes through PausePressed.
    void ButtonPress();
    // Restarts the level.
    void RestartPress();
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "LevelSelectButtonPress"; }
};

}  // namespace flow
