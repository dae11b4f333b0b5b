#pragma once
// The rate prompt: at the end of a finished level, until the player rates the game or declines for
// good ("NeverRepeat" = 1), the win is held back behind a panel with three answers; each answer
// lets the finish through by calling the game manager's Finished() again.

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace economy {

class RateUs : public engine::Component {
public:
    static inline engine::Handle<RateUs> instance;

    engine::Handle<engine::GameObject> RateUsPanel;
    // True for the single finish after an answer, so that finish is not prompted again.
    bool rateusBool = false;

    void ShowPanel();
    // Opens the game's store page (deployment setting "store.rate_page"), never prompts again.
    void RateNow();
    // Never prompts again.
    void NoThanks();
    // Prompts again at the next finish.
    void RemindLater();

    void Awake() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "RateUs"; }

private:
    void HidePanelAndFinish();
};

}  // namespace economy
