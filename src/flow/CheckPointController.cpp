/*
 * Stores the first pass through a checkpoint and lights its sign. Awake sizes the trigger and
 * compares the stored name with its own object's name; a match means the ride resumes here, so the
 * sign is lit without a new pass. OnTriggerEnter does the storing, under keys built from the
 * manager's current level number.
 */
#include "flow/CheckPointController.h"

#include "economy/GameKeys.h"
#include "flow/MenuManager.h"
#include "platform/engine/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/storage/PlayerPrefs.h"

namespace flow {

namespace keys = economy::keys;
using engine::Log;
using storage::PlayerPrefs;

namespace {
// Without a manager the level counts as 0, so Awake still has a key to look up.
int CurrentLevel() {
    MenuManager* manager = MenuManager::Instance.get();
    return manager ? manager->_LevelNumber : 0;
}
}  // namespace

void CheckPointController::Awake() {
    if (auto* box = GetComponent<physics::BoxCollider>()) box->SetSize(kGateSize);
    _MessageSign = GetComponentInChildren<kits::MessageSign>(true);
    checkPointAchieved = false;
    const std::string stored = PlayerPrefs::GetString(keys::CheckPoint(CurrentLevel()));
    Log::Info("Value " + stored + "Gameobject Name " + gameObject().name());
    // The vehicle is being placed here: light the sign once the level has settled.
    if (!stored.empty() && stored == gameObject().name()) Invoke([this] { Activate(); }, 0.1f);
}

void CheckPointController::Activate() {
    Log::Info("Activating CheckPoint");
    if (!_MessageSign) return;
    _MessageSign->SetText(kActiveText);
    _MessageSign->CheckPointActive();
}

void CheckPointController::DisableTriggerOf(engine::GameObject& object) {
    if (auto* collider = object.GetComponent<physics::Collider>()) collider->SetEnabled(false);
}

void CheckPointController::DisableTrigger() { DisableTriggerOf(gameObject()); }

void CheckPointController::OnTriggerEnter(physics::Collider& other) {
    MenuManager* manager = MenuManager::Instance.get();
    // A crashed vehicle stores nothing, and after the first pass later entries return here, so the
    // stored time stays that of the first pass.
    if (!manager || manager->_Crashed || checkPointAchieved) return;
    const engine::GameObject& entering = other.gameObject();
    Log::Info(entering.tag());
    if (!entering.CompareTag("Player")) return;

    checkPointAchieved = true;
    Activate();
    amountDone = true;
    const int n = manager->_LevelNumber;
    PlayerPrefs::SetString(keys::CheckPoint(n), gameObject().name());
    Log::Info("Check Point Menu " + PlayerPrefs::GetString(keys::CheckPoint(n)));
    PlayerPrefs::SetFloat(keys::CheckPointTime(n), manager->_LevelTimer);
    // Saved once, after both values are set, so the name and its time are written out together.
    PlayerPrefs::Save();
}

}  // namespace flow
