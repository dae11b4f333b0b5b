// MenuManager: LoadLevel and the level loading sequence, the time format and the distance to the
// finish.

#include <cmath>
#include <utility>

#include "content/Content.h"
#include "content/UserLevel.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "economy/WinCashAmount.h"
#include "flow/CheckPointController.h"
#include "flow/MenuManager.h"
#include "flow/Notices.h"
#include "flow/Screens.h"
#include "platform/engine/Log.h"
#include "platform/kits/SplinePath.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "ride/CameraController.h"
#include "ride/Motorcycle_Controller.h"

namespace flow {

using namespace screens;
namespace keys = economy::keys;
using engine::Log;
using engine::Vec3;
using storage::PlayerPrefs;

std::string MenuManager::FormatTime(float seconds) {
    // Whole milliseconds, then minutes (hours dropped), seconds and hundredths.
    const long long ms = seconds > 0 ? std::llround(static_cast<double>(seconds) * 1000.0) : 0;
    const long long minutes = (ms / 60000) % 60;
    const long long secs = (ms / 1000) % 60;
    const long long hundredths = (ms % 1000) / 10;
    // By hand, not by printf: the ride's clock label is made every frame.
    std::string text = "00:00:00";
    for (const auto& [at, value] : {std::pair{0, minutes}, std::pair{3, secs}, std::pair{6, hundredths}}) {
        text[at] = static_cast<char>('0' + value / 10);
        text[at + 1] = static_cast<char>('0' + value % 10);
    }
    return text;
}

int MenuManager::DistanceToFinish(Vec3 finish, Vec3 chassis) {
    const float dx = finish.x - chassis.x;
    const float dz = finish.z - chassis.z;
    return static_cast<int>(std::lround(std::sqrt(dx * dx + dz * dz)));
}

void MenuManager::LoadLevel(int levelNumber) {
    Log::Info("Level Not Locked2");
    if (PlayerPrefs::GetInt(keys::TotalFuelBars, 0) <= 0) {
        if (auto* fuel = economy::FuelScript::instance.get()) fuel->ActivatePanel();
        return;
    }
    StopAllCoroutines();
    Log::Info("Level Not Locked3");
    StartCoroutine(LevelLoadingSequence(levelNumber));
}

engine::Task MenuManager::LevelLoadingSequence(int levelNumber) {
    engine::Engine& e = engine();

    // Step 0: forget the stored checkpoint unless the next load was told to keep it.
    Hide(_LogOutButton);
    if (!deleteCheckPoints) {
        Log::Info("Deleting Checkpoints");
        PlayerPrefs::DeleteKey(keys::CheckPoint(levelNumber));
    }
    deleteCheckPoints = false;
    co_await engine::WaitForEndOfFrame{};

    // Restarting the level on screen takes the same steps without the loading screen and its two
    // waits: the level is at hand, and the player wants to ride again at once.
    const bool quick = levelNumber == _LevelNumber && m_levelOnScreen && !m_levelOnScreen->destroying();

    // Step 1: the loading screen, and the previous vehicle goes.
    e.time().SetTimeScale(1);
    if (!quick) {
        ShowOverlayOpaque();
        Show(_LoadingImage);
        Show(loadingBG);
        Show(_LoadScreen);
    }
    if (auto* cash = economy::WinCashAmount::instance.get()) cash->Reset();
    Hide(_PausedScreen);
    Hide(_LevelSelect);
    Hide(_CrashedScreen);
    Hide(_GameScreen1);
    Hide(_GameScreen2);
    Hide(_WinScreen);
    if (auto* fuel = economy::FuelScript::instance.get()) fuel->DeactivateFuelBar();
    if (levelNumber != _LevelNumber) DeleteCheckpoint();  // the level being left
    _LevelNumber = levelNumber;
    DestroyPlayers(e);
    if (quick)
        co_await engine::NextFrame{};  // the old vehicle is gone by then
    else
        co_await engine::WaitForSeconds{1};

    // Step 2: the previous level goes (a moment later), the new one is loaded.
    for (engine::GameObject* old : e.FindGameObjectsWithTag("Level")) e.Destroy(old, quick ? 0.0f : 0.1f);
    Log::Info("Level Number Select " + std::to_string(levelNumber));
    std::optional<engine::Template> level;
    if (const engine::Template* loaded = e.resources().Load(content::LevelName(levelNumber))) level = *loaded;
    if (quick)
        co_await engine::NextFrame{};  // and the old level too, before the new one stands in its place
    else
        co_await engine::WaitForSeconds{1};

    if (!level || !*level) {
        // A level that cannot be loaded never strands the player on the loading screen.
        Log::Error("Level " + std::to_string(levelNumber) + " could not be loaded; back to the level list");
        Notices::Post("Level " + std::to_string(levelNumber) + " could not be loaded",
                      "Its file is missing or damaged (the log names the problem). Reinstalling the game "
                      "brings it back; the other levels play as before.");
        Hide(_LoadScreen);
        Hide(_LoadingImage);
        Hide(loadingBG);
        if (_Overlay) _Overlay->gameObject().SetActive(false);
        LoadLevelSelect();
        co_return;
    }

    // Step 3: the level at the origin, the vehicle at the start or at the kept checkpoint.
    engine::GameObject& placed = e.Instantiate(*level, Vec3{}, engine::Quat::Identity());
    m_levelOnScreen = &placed;
    auto findInLevel = [&](const std::string& name) -> engine::GameObject* {
        if (engine::GameObject* o = FindInTree(placed, name); o && o->activeInHierarchy()) return o;
        return e.Find(name);
    };
    engine::GameObject* start = findInLevel("StartPosition");

    Vec3 spawn;
    bool atCheckpoint = false;
    const std::string checkPointKey = keys::CheckPoint(_LevelNumber);
    if (PlayerPrefs::HasKey(checkPointKey)) {
        const std::string name = PlayerPrefs::GetString(checkPointKey);
        if (engine::GameObject* checkpoint = name.empty() ? nullptr : findInLevel(name)) {
            if (auto* controller = checkpoint->GetComponent<CheckPointController>()) {
                controller->DisableTrigger();
                controller->Activate();
            } else {
                CheckPointController::DisableTriggerOf(*checkpoint);
            }
            spawn = checkpoint->transform().position() + Vec3(0, 2, 0);
            _LevelTimer = PlayerPrefs::GetFloat(keys::CheckPointTime(_LevelNumber), 0);
            PlayerPrefs::SetString(keys::CurrentCheckpoint, name);
            PlayerPrefs::Save();
            atCheckpoint = true;
        } else {
            // A stale or foreign name: ride from the start, and drop the record so no screen offers a
            // checkpoint restart that cannot happen.
            Log::Warning("Stored checkpoint \"" + name + "\" is not in level " + std::to_string(_LevelNumber) +
                         "; starting from StartPosition");
            PlayerPrefs::DeleteKey(checkPointKey);
            PlayerPrefs::DeleteKey(keys::CheckPointTime(_LevelNumber));
            PlayerPrefs::Save();
        }
    }
    m_rideFromStart = !atCheckpoint;
    if (!atCheckpoint) {
        if (start) {
            spawn = start->transform().position();
        } else {
            Log::Error("Level " + std::to_string(_LevelNumber) + " has no StartPosition; the vehicle starts at the origin");
        }
        _LevelTimer = 0;
        PlayerPrefs::DeleteKey(keys::CurrentCheckpoint);
    }
    if (_MotorCyclePrefab)
        e.Instantiate(_MotorCyclePrefab, spawn, engine::Quat::Identity());
    else
        Log::Error("No vehicle template is set; level " + std::to_string(_LevelNumber) + " has no vehicle");

    _FinishTransform = e.FindWithTag("Finish");
    ride::Motorcycle_Controller* vehicle = ride::Motorcycle_Controller::Instance.get();
    _PlayerTransform = vehicle ? vehicle->chassis() : nullptr;
    if (_FinishTransform && _PlayerTransform)
        SetText(_DistanceLabel, "Distance To Finish: " +
                                    std::to_string(DistanceToFinish(_FinishTransform->transform().position(),
                                                                    _PlayerTransform->transform().position())) +
                                    "m");
    SetText(_LevelLabel, levelNumber == content::kUserLevelNumber  ? std::string("User Level")
                         : levelNumber == content::kShowcaseLevel ? std::string("Showcase")
                                                                  : "Level " + std::to_string(levelNumber));
    SetText(_TimeLabel, FormatTime(_LevelTimer));
    _Crashed = false;
    if (ride::CameraController* camera = ride::CameraController::Instance.get()) {
        engine::GameObject* path = findInLevel("CameraSpline");
        camera->_CameraSpline = path ? path->GetComponent<kits::SplinePath>() : nullptr;
        if (!camera->_CameraSpline) Log::Warning("Level " + std::to_string(levelNumber) + " has no CameraSpline path");
    }
    if (_Overlay) _Overlay->CrossFadeAlpha(0.01f, 3, false);
    engine::Handle<ui::CanvasGroup> rideGroup = _GameScreen1 ? _GameScreen1->GetComponent<ui::CanvasGroup>() : nullptr;
    if (rideGroup) rideGroup->alpha = 1;
    Hide(_LoadingImage);
    co_await engine::WaitForEndOfFrame{};

    // Step 4: the reveal.
    Hide(loadingBG);
    PlayOneShot(_ButtonClip);
    Show(_GameScreen1);
    if (_Overlay) _Overlay->gameObject().SetActive(false);
    if (auto* v = ride::Motorcycle_Controller::Instance.get()) v->UnFreezeWheels();
    Show(_GameScreen2);
    Hide(_LoadScreen);

    // The first ride screen fades towards 0.3.
    float a = 1;
    while (a > 0.3f) {
        if (rideGroup) rideGroup->alpha = a;
        a -= time().deltaTime();
        co_await engine::WaitForEndOfFrame{};
    }
}

}  // namespace flow
