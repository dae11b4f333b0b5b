/*
 * Loads a scene in the background behind a panel. ShowAndLoad stores the scene index on the
 * panel's component and activates the panel; Start then launches the Load coroutine, which updates
 * the label once a frame until the operation is done.
 */
#include "flow/LoadingScreen.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "platform/ui/Text.h"

namespace flow {

std::string LoadingScreen::Caption(float progress) {
    // Halves go to the even neighbour, as the loader's percentage always has.
    const long percent = std::lrint(static_cast<double>(progress) * 100.0);
    // With the default rounding mode, 0.125 gives 12.5 and so "12 %", while 0.375 gives 37.5 and
    // so "38 %".
    return "LOADING\n" + std::to_string(percent) + " %";
}

void LoadingScreen::ShowAndLoad(const engine::Handle<engine::GameObject>& panel, engine::Engine& engine, int index) {
    if (panel) {
        if (panel->activeSelf()) return;
        if (auto* loader = panel->GetComponentInChildren<LoadingScreen>(true)) {
            // Set before activation, because Load reads the index when Start runs; set later, the
            // default of 1 could be loaded.
            loader->_LevelIndex = index;
            panel->SetActive(true);
            return;
        }
        panel->SetActive(true);
    }
    engine.LoadSceneAsync(index);
}

void LoadingScreen::Start() { StartCoroutine(Load()); }

engine::Task LoadingScreen::Load() {
    const std::shared_ptr<engine::AsyncOperation> op = engine().LoadSceneAsync(_LevelIndex);
    while (!op->isDone) {
        if (_LoadingLabel) _LoadingLabel->text = Caption(op->progress);
        co_await engine::WaitForEndOfFrame{};
    }
}

// The addresses are checked by OpenUrl: only well-formed http and https addresses open.
void LoadingScreen::PelgoButton() { services::OpenUrl(services::Settings::Current().studioStorePage); }
void LoadingScreen::AppStoreButton() { services::OpenUrl(services::Settings::Current().appStorePage); }
void LoadingScreen::GooglePlayButton() { services::OpenUrl(services::Settings::Current().storePage); }

}  // namespace flow
