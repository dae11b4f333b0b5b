/*
 * Pages through the garage bikes, sells the one on show and stores the player's choice. m_counter
 * is the shared position: Start loads it from the stored selection, Next and Previous move it, and
 * buying and selecting act on the bike it points at. Paging goes through ShowBike, which switches
 * the objects, passes the stats to the menu and refreshes the lock state. Update feeds keys and
 * swipes into paging unless a panel takes the input.
 */
#include "economy/MotorCycleSelection.h"

#include <cmath>

#include "ads/AnalyticsEvents.h"
#include "economy/BikeSelectionMenu.h"
#include "economy/BikeStats.h"
#include "economy/GameKeys.h"
#include "flow/GameAchievements.h"
#include "flow/LoadingScreen.h"
#include "flow/Notices.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Text.h"

namespace economy {

using engine::Log;
using input::Key;
using storage::PlayerPrefs;

namespace {

// The balance as the garage may spend it: a negative stored value counts as nothing.
int SpendableCash() {
    const int cash = PlayerPrefs::GetInt(keys::TotalCash, 0);
    if (cash < 0) {
        Log::Warning("Stored TotalCash " + std::to_string(cash) + " is negative; the garage reads it as 0");
        return 0;
    }
    return cash;
}

}  // namespace

// Null when the list is empty, the slot holds no object or the object has no BikeStats, so callers
// test the result.
BikeStats* MotorCycleSelection::Current() const {
    if (m_counter < 0 || m_counter >= static_cast<int>(totalBikes.size())) return nullptr;
    const ObjectRef& bike = totalBikes[static_cast<std::size_t>(m_counter)];
    return bike ? bike->GetComponent<BikeStats>() : nullptr;
}

void MotorCycleSelection::Start() {
    const int bikes = static_cast<int>(totalBikes.size());
    int selected = PlayerPrefs::GetInt(keys::SelectedBike, 0);
    if (selected < 0 || selected >= bikes) {
        Log::Warning("Stored SelectedBike " + std::to_string(selected) + " is not one of the " + std::to_string(bikes) +
                     " garage bikes; the garage opens on bike 0");
        selected = 0;
    }
    m_counter = selected;
    // The first-run step comes before ShowBike, so the lock check made there already sees whatever
    // it stored.
    if (PlayerPrefs::GetInt(keys::OneTime, 0) == 0) BikesUnlockedFirstRun();
    ShowBike(m_counter);
}

// Callers set m_counter before the call, because the stats come from Current(), which reads
// m_counter and not the argument.
void MotorCycleSelection::ShowBike(int position) {
    if (position < 0 || position >= static_cast<int>(totalBikes.size())) return;
    for (std::size_t i = 0; i < totalBikes.size(); ++i)
        if (totalBikes[i]) totalBikes[i]->SetActive(static_cast<int>(i) == position);
    BikeStats* stats = Current();
    if (!stats) return;
    if (BikeSelectionMenu* menu = BikeSelectionMenu::instance.get()) menu->ShowBikeStats(*stats);
    BikeLockedStatus(*stats);
}

void MotorCycleSelection::Next() {
    // The size becomes an int before 1 is taken off, so an empty list gives -1 and no move, where
    // an unsigned size would wrap to a huge number. With 5 bikes, paging stops at position 4.
    if (m_counter < static_cast<int>(totalBikes.size()) - 1) ShowBike(++m_counter);
}

void MotorCycleSelection::Previous() {
    if (m_counter > 0) ShowBike(--m_counter);
}

void MotorCycleSelection::BikeLockedStatus(const BikeStats& stats) {
    // Ends up true only for a bike that starts locked and is in the stored list; one that was
    // never locked leaves it false.
    m_found = false;
    BikeSelectionMenu* menu = BikeSelectionMenu::instance.get();
    if (!stats.locked) {
        if (menu) menu->BikeUnlocked(stats.bikeNumber);
        return;
    }
    if (BikeListContains(PlayerPrefs::GetString(keys::BikesUnlocked), stats.bikeNumber)) {
        if (menu) menu->BikeUnlocked(stats.bikeNumber);
        m_found = true;
        return;
    }
    if (menu) menu->BikeLocked(stats);
}

void MotorCycleSelection::BuyBike() {
    BikeStats* stats = Current();
    if (!stats) return;
    // One press pays once: a bike already owned (bought a moment ago, or never locked) costs nothing.
    if (!stats->locked || BikeListContains(PlayerPrefs::GetString(keys::BikesUnlocked), stats->bikeNumber)) {
        BikeLockedStatus(*stats);
        return;
    }
    const int cash = SpendableCash();
    // Exactly the price is enough: 500 coins buy a 500-coin bike and leave 0, while 499 open the
    // shop panel.
    if (cash < stats->price) {
        if (BikeSelectionMenu* menu = BikeSelectionMenu::instance.get()) menu->ShopPanelActive();
        return;
    }
    PlayerPrefs::SetInt(keys::TotalCash, cash - stats->price);
    // Ownership is stored under the position but looked up under bikeNumber, so the two must agree
    // or a paid bike would still show as locked.
    AddBikeUnlocked(m_counter);
    PlayerPrefs::Save();
    BikeLockedStatus(*stats);
    ads::AnalyticsEvents::SendCountedPair("BikeUnlocked", keys::BikeUnlockedCount(m_counter),
                                          "Bike Unlocked " + std::to_string(m_counter));
    flow::UnlockGameAchievement(flow::GameAchievement::NewWheels);
}

void MotorCycleSelection::SelectBike() {
    BikeStats* stats = Current();
    if (!stats) return;
    PlayerPrefs::SetInt(keys::SelectedBike, m_counter);
    PlayerPrefs::Save();
    BikeLockedStatus(*stats);
}

void MotorCycleSelection::Back() {
    PlayerPrefs::SetInt(keys::Garage, 1);
    flow::LoadingScreen::ShowAndLoad(loadingScreen, engine(), 0);
}

void MotorCycleSelection::DisableText() {
    if (buyStatus) buyStatus->gameObject().SetActive(false);
}

bool MotorCycleSelection::PanelTakesTheKeys() {
    if (flow::Notices::OnShow()) return true;  // the notice takes the keys that answer it
    std::vector<flow::ClosablePanel> panels = flow::FuelPanels();
    panels.insert(panels.end(), modalPanels.begin(), modalPanels.end());
    return flow::AnswerBackOnTopPanel(engine(), panels);
}

void MotorCycleSelection::Update() {
    if (counterText) counterText->text = std::to_string(m_counter + 1) + " / " + std::to_string(totalBikes.size());
    if (PanelTakesTheKeys()) {
        // Drops a drag begun before the panel opened, so that letting go after it closes does not
        // turn the page.
        m_swiping = false;
        return;
    }
    const input::Input& in = engine().input();
    if (in.GetKeyDown(Key::RightArrow) || in.GetKeyDown(Key::D)) Next();
    if (in.GetKeyDown(Key::LeftArrow) || in.GetKeyDown(Key::A)) Previous();
    ReadSwipe();
}

void MotorCycleSelection::ReadSwipe() {
    const input::Input& in = engine().input();
    engine::Vec2 at;
    bool down = false, up = false;
    if (!in.touches().empty()) {
        const input::Touch& t = in.touches().front();
        at = t.position;
        down = t.phase == input::TouchPhase::Began;
        up = t.phase == input::TouchPhase::Ended || t.phase == input::TouchPhase::Canceled;
    } else {
        at = in.mousePosition();
        down = in.GetMouseButtonDown(0);
        up = in.GetMouseButtonUp(0);
    }
    if (down) {
        m_swiping = true;
        m_swipeStart = at;
    }
    if (!up || !m_swiping) return;
    m_swiping = false;
    const engine::Vec2 d = at - m_swipeStart;
    const float needed = kSwipeFraction * static_cast<float>(engine().screenWidth());
    // On a screen 1000 wide a swipe needs about 120 of sideways travel, at least twice its
    // vertical travel. A drag of (-150, 60) passes and shows the next bike; (-150, 80) is too
    // steep, as 2 * 80 exceeds 150.
    if (std::abs(d.x) < needed || std::abs(d.x) < 2 * std::abs(d.y)) return;
    // Dragging the bike to the left brings the next one in from the right.
    if (d.x < 0)
        Next();
    else
        Previous();
}

}  // namespace economy
