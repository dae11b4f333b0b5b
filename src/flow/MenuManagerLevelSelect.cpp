// MenuManager: the level list (list builder, scroll jump, screen switch).

#include <cstdio>

#include "economy/FuelScript.h"
#include "flow/LevelButtonScript.h"
#include "flow/MenuManager.h"
#include "flow/Screens.h"
#include "platform/engine/Log.h"
#include "platform/ui/ScrollRect.h"

namespace flow {

using namespace screens;
using engine::Log;

// Levels 1 to 3 keep the list at its start; after that each level adds a tenth, so 4 gives 0.4 and
// 7 gives 0.7. With nothing unlocked, 0 gives 0 as well.
float MenuManager::ScrollPositionFor(int highest) {
    if (highest >= 1 && highest <= 3) return 0;
    return static_cast<float>(highest) / 10.0f;
}

void MenuManager::LoadLevelSelect() {
    StartCoroutine(ListBuilder());
    Hide(cashcoin);
    if (auto* fuel = economy::FuelScript::instance.get()) Show(fuel->fuelBar);
    StartCoroutine(ScreenSwitch());
}

engine::Task MenuManager::ScreenSwitch() {
    // Undoes any time scale left by the ride, which the list builder's scaled wait also depends
    // on.
    engine().time().SetTimeScale(1);
    DestroyPlayers(engine());
    Hide(_WinScreen);
    Hide(_PausedScreen);
    Hide(_GameScreen1);
    Hide(_GameScreen2);
    Hide(_CrashedScreen);
    Hide(_MainMenu);
    Show(_LevelSelect);
    if (auto* fuel = economy::FuelScript::instance.get()) fuel->ActivateFuelBar();
    co_await engine::NextFrame{};
}

engine::Task MenuManager::ListBuilder() {
    Hide(_PleaseWaitText);
    int highest = 0;
    // Only the buttons that exist now: a second builder started meanwhile keeps its own.
    if (_LevelButtonsContainer)
        for (engine::Transform* child : _LevelButtonsContainer->transform().children())
            engine().Destroy(&child->gameObject());
    co_await engine::WaitForSeconds{0.1f};

    // Checked only after the wait, since the container may have been destroyed in the meantime.
    if (!_LevelButtonsContainer || !_LevelButtonPrefab) {
        Log::Error("The level list has no button template or no container; no level buttons are shown");
        co_return;
    }
    for (int n = 1; n <= kLevelCount; ++n) {
        if (!_LevelButtonsContainer) co_return;
        engine::GameObject& button = engine().Instantiate(_LevelButtonPrefab, &_LevelButtonsContainer->transform());
        LevelButtonScript* script = button.GetComponentInChildren<LevelButtonScript>(true);
        // The button stays in the list, but its level can't count towards the scroll position.
        if (!script) {
            Log::Error("The level button template carries no LevelButtonScript");
            continue;
        }
        script->SetLevelNumber(n);
        // Read after SetLevelNumber, once the button knows its level. The last unlocked level wins
        // even across a gap: with 1 to 4 and 6 open, highest is 6.
        if (!script->LevelLocked) highest = n;
    }
    StartCoroutine(ScrollJump(ScrollPositionFor(highest)));
}

engine::Task MenuManager::ScrollJump(float position) {
    // Waits in real time, so the jump happens whatever the time scale is.
    co_await engine::WaitForSecondsRealtime{0.01f};
    // Kept in the log for whoever tunes the list, but as information: it is no error.
    char text[64];
    std::snprintf(text, sizeof text, "Level list scrolled to %g", static_cast<double>(position));
    Log::Info(text);
    if (scrollRect) scrollRect->SetHorizontalNormalizedPosition(position);
}

}  // namespace flow
