#pragma once
// A checkpoint volume of a level (a box trigger) and the finish volume.
//
// Riding through a checkpoint stores, for the current level, the checkpoint's object name and the
// level time ("CheckPoint" + n, "CheckPointTime" + n). A later load that was told to keep the
// checkpoint places the vehicle there. The checkpoint shows its state on the message sign among its
// children. Names must be unique within a level.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/kits/MessageSign.h"

namespace flow {

class CheckPointController : public engine::Component {
public:
    // The gate every checkpoint's box trigger becomes: thin across the track, tall enough for an
    // airborne vehicle (x, y, z).
    static constexpr engine::Vec3 kGateSize{1, 100, 10};
    static constexpr const char* kActiveText = "Check \nPoint \nActive";

    engine::Handle<engine::GameObject> _Flame;  // level data; not read
    bool amountDone = false;                    // set when first passed; not read
    engine::Handle<kits::MessageSign> _MessageSign;
    // Passed in this ride: further entries are ignored.
    bool checkPointAchieved = false;

    // Lights the checkpoint's sign.
    void Activate();
    // Switches its trigger off, so a vehicle placed on it does not store it again.
    void DisableTrigger();
    static void DisableTriggerOf(engine::GameObject& object);

    void Awake() override;
    void OnTriggerEnter(physics::Collider& other) override;
    std::string TypeName() const override { return "CheckPointController"; }
};

// The finish volume (tagged "Finish"): the level's cash reward is 100 x totalCheckPoints.
class FinishTrigger : public engine::Component {
public:
    int totalCheckPoints = 0;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "FinishTrigger"; }
};

}  // namespace flow
