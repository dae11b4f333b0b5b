#pragma once
// The rider's contact components.
//
//   BodyTrigger            on every rider part with a trigger collider: the finish volume ends the
//                          ride as a win, "Ground" or untagged scenery as a crash
//   SendCollisionToParent  on each wheel's collider: keeps the vehicle's wheel-contact flags
//   MatchRotation          keeps a rider part turned like its target, after all other frame work
//   LimbStretchHack        records a limb's resting local position
//   CheckingCrash          a text label that can append what was hit
//
// Per ride: riding -> finished (the shared `finish` flag; every rider part then ignores every
// contact until the next rider's parts start) or crashed (the vehicle's `crash`; finish contacts
// are ignored from then on).

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace ride {

class BodyTrigger : public engine::Component {
public:
    // The ride reached the finish; shared by all rider parts.
    static inline bool finish = false;

    bool nextLevel = false;                                // not read
    engine::Handle<engine::GameObject> prefabInGameMenu;   // not read
    engine::Handle<engine::GameObject> mobilecontrollsmager;  // not read

    void Start() override;
    void OnTriggerEnter(physics::Collider& other) override;
    std::string TypeName() const override { return "BodyTrigger"; }
};

class SendCollisionToParent : public engine::Component {
public:
    // True on the front wheel, false on the rear wheel.
    bool isFront = false;

    void OnCollisionEnter(const physics::Collision& collision) override;
    void OnCollisionExit(const physics::Collision& collision) override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "SendCollisionToParent"; }

private:
    void SetContact(bool touching) const;
};

class MatchRotation : public engine::Component {
public:
    engine::Transform* _Transform = nullptr;
    engine::Handle<engine::GameObject> _Target;

    void Start() override;
    void LateUpdate() override;
    std::string TypeName() const override { return "MatchRotation"; }
};

class LimbStretchHack : public engine::Component {
public:
    engine::Vec3 startPosition;
    engine::Transform* _Transform = nullptr;

    void Start() override;
    void LateUpdate() override {}
    std::string TypeName() const override { return "LimbStretchHack"; }
};

class CheckingCrash : public engine::Component {
public:
    static inline engine::Handle<CheckingCrash> instance;

    // Appends two blanks and `crash` to the label on this object.
    void CrashedWith(const std::string& crash);

    void Awake() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "CheckingCrash"; }
};

}  // namespace ride
