/*
 * Turns physics contacts of the rider and the wheels into the state of the ride. A body part
 * touching the finish pays out, takes control away and tells the menu, while hitting plain scenery
 * crashes the vehicle. Wheel contacts set the grounded flags on the vehicle's controller, found
 * through its shared instance. The small components at the end copy a rotation, remember a start
 * pose and append crash text to a label.
 */
#include "ride/BodyTrigger.h"

#include "economy/WinCashAmount.h"
#include "flow/CheckPointController.h"
#include "flow/MenuManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Text.h"
#include "ride/Motorcycle_Controller.h"
#include "track/Animation.h"

namespace ride {

// ---- BodyTrigger -----------------------------------------------------------------------------------

void BodyTrigger::Start() {
    // A new rider clears the finish of the previous ride.
    finish = false;
    engine::Transform* parent = transform().parent();
    if (!parent) return;
    physics::Collider* parentCollider = parent->gameObject().GetComponent<physics::Collider>();
    physics::Collider* own = GetComponent<physics::Collider>();
    // The part and its parent would otherwise push against each other wherever their colliders
    // meet.
    if (parentCollider && own) engine().Service<physics::PhysicsWorld>().IgnoreCollision(*own, *parentCollider, true);
}

void BodyTrigger::OnTriggerEnter(physics::Collider& other) {
    // While the flag is set, further contacts are ignored: the finish is not paid twice, and a
    // knock after it does not count as a crash.
    if (finish) return;
    engine::GameObject& hit = other.gameObject();
    Motorcycle_Controller* vehicle = Motorcycle_Controller::Instance.get();

    // A crashed vehicle cannot finish. It falls through to the tag test below, which returns
    // because "Finish" is neither of the two tags accepted there.
    if (hit.CompareTag("Finish") && vehicle && !vehicle->crash) {
        finish = true;
        const flow::FinishTrigger* finishVolume = hit.GetComponent<flow::FinishTrigger>();
        if (!finishVolume) engine::Log::Error("The finish volume '" + hit.name() + "' carries no FinishTrigger; it pays nothing");
        // Pays 100 for each check point, so a finish with 5 of them gives 500, and one without a
        // FinishTrigger gives 0.
        economy::WinCashAmount::PayFinish(100 * (finishVolume ? finishVolume->totalCheckPoints : 0));
        vehicle->isControllable = false;
        // The rear wheel of the vehicle this part belongs to.
        if (auto* own = transform().root().gameObject().GetComponentInChildren<Motorcycle_Controller>(true);
            own && own->rearWheel)
            own->rearWheel->SetFreezeRotation(true);
        if (flow::MenuManager* manager = flow::MenuManager::Instance.get()) manager->Finished();
        return;
    }

    // Only untagged objects and the ground can crash the rider; a hit on anything with another tag
    // has no effect.
    if (!hit.CompareTag("Untagged") && !hit.CompareTag("Ground")) return;
    // A moving obstacle freezes where it hit the rider.
    if (auto* animation = hit.GetComponent<track::Animation>()) animation->Stop();
    // The obstacle above stops on every such hit, but a vehicle that has already crashed is not
    // crashed again.
    if (vehicle && !vehicle->crash) {
        engine::Log::Info("Crashed with " + hit.name());
        vehicle->Crashed();
    }
}

// ---- SendCollisionToParent -------------------------------------------------------------------------

void SendCollisionToParent::SetContact(bool touching) const {
    // The flag records the latest event and does not count contacts: an enter sets it and an exit
    // clears it. Without a vehicle the event is dropped.
    Motorcycle_Controller* vehicle = Motorcycle_Controller::Instance.get();
    if (!vehicle) return;
    if (isFront)
        vehicle->frontGround = touching;
    else
        vehicle->rearGround = touching;
}

void SendCollisionToParent::OnCollisionEnter(const physics::Collision& /*collision*/) { SetContact(true); }
void SendCollisionToParent::OnCollisionExit(const physics::Collision& /*collision*/) { SetContact(false); }

// ---- MatchRotation, LimbStretchHack, CheckingCrash -------------------------------------------------

void MatchRotation::Start() { _Transform = &transform(); }

void MatchRotation::LateUpdate() {
    // Copies the world rotation, so the two match even under differently turned parents. Doing it
    // in the late update picks up turns made in the frame's ordinary updates.
    if (_Target) transform().SetRotation(_Target->transform().rotation());
}

void LimbStretchHack::Start() {
    // The position is relative to the parent, so it stays meaningful while the body moves.
    startPosition = transform().localPosition();
    _Transform = &transform();
}

// If several of these exist, the one that wakes last is kept.
void CheckingCrash::Awake() { instance = this; }

void CheckingCrash::CrashedWith(const std::string& crash) {
    // Text is appended, never replaced, so earlier crashes stay readable in order.
    if (auto* label = GetComponent<ui::Text>()) label->text += "  " + crash;
}

}  // namespace ride
