/*
 * Pairs component names with readers that copy data fields into a component's members. Plain
 * values and component references are read directly, while references to game objects go through
 * ObjectRef.
 */
#include "flow/Registration.h"

#include "flow/CheckPointController.h"
#include "flow/LevelButtonScript.h"
#include "flow/MenuManager.h"
#include "platform/engine/ObjectData.h"
#include "platform/ui/Text.h"

namespace flow {

namespace {
// The callback keeps the handle's address, so the component that owns the handle must still be
// there whenever GetObject calls it.
void ObjectRef(const engine::Fields& f, const std::string& key, engine::Handle<engine::GameObject>& out) {
    auto* target = &out;
    f.GetObject(key, [target](engine::GameObject* o) { *target = o; });
}
}  // namespace

void RegisterComponents(engine::ComponentRegistry& registry) {
    // The quoted names are the keys looked up in the data, so they have to stay as they are even
    // if a C++ member is renamed.
    registry.Register<CheckPointController>("CheckPointController", [](CheckPointController& c, const engine::Fields& f) {
        ObjectRef(f, "_Flame", c._Flame);
        f.Get("amountDone", c.amountDone);
        f.GetRef("_MessageSign", c._MessageSign);
    });
    registry.Register<FinishTrigger>("FinishTrigger", [](FinishTrigger& c, const engine::Fields& f) {
        f.Get("totalCheckPoints", c.totalCheckPoints);
    });
    registry.Register<LevelButtonScript>("LevelButtonScript", [](LevelButtonScript& c, const engine::Fields& f) {
        f.Get("LevelName", c.LevelName);
        f.Get("LevelLocked", c.LevelLocked);
        f.GetRef("scoreText", c.scoreText);
        ObjectRef(f, "rewardButton", c.rewardButton);
        f.GetRef("_Text", c._Text);
    });
    registry.Register<LevelSelectButtonPress>("LevelSelectButtonPress");
    registry.Register<PlayButton>("PlayButton");
}

}  // namespace flow
