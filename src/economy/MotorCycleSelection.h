#pragma once
// The garage's pager: shows one bike at a time (its object active, the others not), pages with
// the arrow buttons, the Left/Right (or A/D) keys and a horizontal swipe, buys the bike on show
// with coins and selects it for riding ("SelectedBike").
//
// The bikes are in garage order; bike p's BikeStats.bikeNumber must be p (the scene builder makes
// it so). The list does not wrap. Paging input is ignored while a notice, a fuel panel or one of
// `modalPanels` is shown; Escape or a pad's back then closes the one on top.

#include <vector>

#include "flow/PanelKeys.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace ui {
class Text;
}

namespace economy {

class BikeStats;

class MotorCycleSelection : public engine::Component {
public:
    using ObjectRef = engine::Handle<engine::GameObject>;

    // A swipe pages when the pointer travels this fraction of the screen width, mostly sideways.
    static constexpr float kSwipeFraction = 0.12f;

    std::vector<ObjectRef> totalBikes;  // each carries a BikeStats
    engine::Handle<ui::Text> counterText;
    ObjectRef loadingScreen;  // shown while the menu scene reloads (Back)
    engine::Handle<ui::Text> buyStatus;
    std::vector<flow::ClosablePanel> modalPanels;  // the one drawn on top first

    void Next();
    void Previous();
    // Buys the bike on show: refused (the lacking-coins panel opens) with fewer coins than its
    // price; an owned bike is never charged again.
    void BuyBike();
    void SelectBike();
    // Back to the garage from elsewhere: reloads the menu scene.
    void Back();
    void DisableText();
    // Owned or locked, and the buttons to match.
    void BikeLockedStatus(const BikeStats& stats);

    int counter() const { return m_counter; }
    bool found() const { return m_found; }
    // The stats of the bike on show, or null.
    BikeStats* Current() const;

    void Start() override;
    void Update() override;
    std::string TypeName() const override { return "MotorCycleSelection"; }

private:
    void ShowBike(int position);
    // True while a panel is over the garage; back closes the one on top.
    bool PanelTakesTheKeys();
    void ReadSwipe();

    int m_counter = 0;
    bool m_found = false;
    bool m_swiping = false;
    engine::Vec2 m_swipeStart;
};

}  // namespace economy
