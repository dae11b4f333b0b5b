/*
 * Connects the ride components to stored scene data. RegisterComponents gives the registry a name
 * for each type and, where there are fields to load, a reader that copies values from the data
 * into a component. Plain values go through Get, while links to components and objects go through
 * GetRef, GetRefs and ObjectRef. The key strings are the contract with the data: a member can be
 * renamed freely, but its key has to stay as stored.
 */
#include "ride/Registration.h"

#include "platform/audio/AudioSource.h"
#include "platform/engine/ObjectData.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/ConfigurableJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/ParticleEmitter.h"
#include "platform/ui/Text.h"
#include "ride/BodyTrigger.h"
#include "ride/CameraController.h"
#include "ride/CameraShake.h"
#include "ride/Motorcycle_Controller.h"

namespace ride {

namespace {

// Links a field to a whole object instead of a component. The callback holds the field's address,
// so the component must stay alive and in place until the callback has run.
void ObjectRef(const engine::Fields& f, const std::string& key, engine::Handle<engine::GameObject>& out) {
    auto* target = &out;
    f.GetObject(key, [target](engine::GameObject* o) { *target = o; });
}

// Loads the vehicle's tuning, links and saved state. Some loaded values do not last:
// StartUpSequence assigns crash, crashed, isControllable, _HandRotationZ and _CalfRotation itself.
// The control flags have no key here and start out false.
void ReadVehicle(Motorcycle_Controller& c, const engine::Fields& f) {
    f.Get("forMobile", c.forMobile);
    // A value above the current game time delays the first Ollie until that time has passed.
    f.Get("fixedTime", c.fixedTime);
    f.Get("crash", c.crash);
    f.Get("crashed", c.crashed);
    f.Get("frontGround", c.frontGround);
    f.Get("rearGround", c.rearGround);
    f.Get("onGround", c.onGround);
    f.Get("inAir", c.inAir);
    f.Get("isControllable", c.isControllable);
    f.Get("is2D", c.is2D);
    f.Get("usingAccelerometer", c.usingAccelerometer);
    f.GetRef("body", c.body);
    f.GetRef("rider", c.rider);
    f.GetRef("spine", c.spine);
    ObjectRef(f, "riderParent", c.riderParent);
    f.GetRef("frontFork", c.frontFork);
    f.GetRef("frontWheel", c.frontWheel);
    f.GetRef("rearFork", c.rearFork);
    f.GetRef("rearWheel", c.rearWheel);
    f.Get("speed", c.speed);
    f.Get("groundedWeightFactor", c.groundedWeightFactor);
    f.Get("inAirRotationSpeed", c.inAirRotationSpeed);
    f.Get("wheelieStrength", c.wheelieStrength);
    // Only the source emitters are loaded; StartUpSequence copies them to dirtParticleEM and
    // exhaustParticleEM, which Update uses.
    f.GetRef("dirtParticle", c.dirtParticle);
    f.GetRef("exhaustParticle", c.exhaustParticle);
    f.GetRef("_IdleAudio", c._IdleAudio);
    f.GetRef("_ThrottleAudio", c._ThrottleAudio);
    f.Get("pitch", c.pitch);
    f.Get("smooth", c.smooth);
    // A positive loaded timer counts down in Update like a running boost and ends in BoostOver,
    // which sets the multiplier back to 1.
    f.Get("_SpeedBoostTimer", c._SpeedBoostTimer);
    f.Get("_BoostAmount", c._BoostAmount);
    f.GetRefs("_Anchors", c._Anchors);
    f.GetRefs("_Calves", c._Calves);
    f.Get("_HandRotationZ", c._HandRotationZ);
    f.Get("_CalfRotation", c._CalfRotation);
    // Affects only the first controllable physics step, because FixedUpdate sets the multiplier to
    // 10 or 100 at its end.
    f.Get("rotationSpeed", c.rotationSpeed);
}

}  // namespace

// Each name given here equals the type's TypeName string, so a change to one needs the same change
// to the other.
void RegisterComponents(engine::ComponentRegistry& registry) {
    registry.Register<Motorcycle_Controller>("Motorcycle_Controller", ReadVehicle);
    registry.Register<BodyTrigger>("BodyTrigger", [](BodyTrigger& c, const engine::Fields& f) {
        f.Get("nextLevel", c.nextLevel);
        ObjectRef(f, "prefabInGameMenu", c.prefabInGameMenu);
        ObjectRef(f, "mobilecontrollsmager", c.mobilecontrollsmager);
    });
    registry.Register<SendCollisionToParent>("SendCollisionToParent", [](SendCollisionToParent& c, const engine::Fields& f) {
        f.Get("isFront", c.isFront);
    });
    registry.Register<MatchRotation>("MatchRotation", [](MatchRotation& c, const engine::Fields& f) {
        ObjectRef(f, "_Target", c._Target);
    });
    registry.Register<LimbStretchHack>("LimbStretchHack", [](LimbStretchHack& c, const engine::Fields& f) {
        f.Get("startPosition", c.startPosition);
    });
    // Has no reader because the type holds no per-object fields to load.
    registry.Register<CheckingCrash>("CheckingCrash");
    registry.Register<CameraController>("CameraController", [](CameraController& c, const engine::Fields& f) {
        // A loaded target is followed only until ResetCamera replaces it, which the vehicle's
        // start-up does when it has a chassis.
        ObjectRef(f, "target", c.target);
        f.Get("distance", c.distance);
        f.Get("height", c.height);
        f.Get("heightDamping", c.heightDamping);
        f.Get("rotationDamping", c.rotationDamping);
        f.Get("isOverview", c.isOverview);
        f.GetRef("_CameraSpline", c._CameraSpline);
    });
    // The saved pose and the intensity are not loaded; DoShake fills them in when a shake begins.
    registry.Register<CameraShake>("CameraShake", [](CameraShake& c, const engine::Fields& f) {
        f.GetRef("_AudioSource", c._AudioSource);
    });
}

}  // namespace ride
