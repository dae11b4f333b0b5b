#pragma once
// Coins: the level reward shown on the win screen with its offer to double it by video
// (WinCashAmount), and the balance display (TotalCash). The balance is the stored "TotalCash";
// there is no copy of it in memory.

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace ui {
class Text;
class Button;
}  // namespace ui

namespace economy {

class WinCashAmount : public engine::Component {
public:
    // The live instance, set when it starts.
    static inline engine::Handle<WinCashAmount> instance;

    engine::Handle<ui::Text> amountEarnedText;  // the reward, "<n> Coins"
    engine::Handle<ui::Button> doubleCashButton;
    int amountEarned = 0;  // coins of the current finish; 0 between levels
    engine::Handle<engine::GameObject> winCashObject;  // hidden once the reward is doubled

    // Records and credits the reward of a finish.
    void TotalAmount(int totalEarnedCash);
    // Credits the reward a second time (a doubling video was watched). False when the store could
    // not write the balance: then nothing changes.
    bool DoubleAmount();
    // The double button: asks for a doubling video; the button works once per finish.
    void WatchRewardVideo();
    // A level load or course restart: the button works again, no reward pending.
    void Reset();

    // Credits a finish reward through the live instance, or straight to "TotalCash" (logged) when
    // the win screen's component has not started, so a finish never loses its coins.
    static void PayFinish(int totalEarnedCash);

    void Start() override;
    bool WantsFrameCallbacks() const override { return true; }
    std::string TypeName() const override { return "WinCashAmount"; }

private:
    void ShowAmount();
};

// Shows the balance on its own object's text label, every frame. Its first start on a device sets
// the starting balance (200) and the free spin (first-run flag "OneTime2").
class TotalCash : public engine::Component {
public:
    // The first-run set-up, for any start of a balance display.
    static void FirstRun();
    // Adds `coins` (negative: takes them) to "TotalCash"; false when the store could not write it.
    static bool Add(int coins);
    void Start() override;
    void Update() override;
    std::string TypeName() const override { return "TotalCash"; }

private:
    engine::Handle<ui::Text> m_text;
};

}  // namespace economy
