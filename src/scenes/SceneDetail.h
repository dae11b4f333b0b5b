#pragma once
// Internal pieces of the scene builders.

#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/input/Bindings.h"

namespace flow {
class MenuManager;
}
namespace ui {
class Image;
}

namespace scenes {

// Shows a set of objects every time its own object becomes active: the win screen brings its
// coin offer back for every finish, whatever the previous finish did with it.
class ShowOnEnable : public engine::Component {
public:
    std::vector<engine::Handle<engine::GameObject>> objects;
    void OnEnable() override {
        for (auto& o : objects)
            if (o) o->SetActive(true);
    }
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "ShowOnEnable"; }
};

// Turns its object slowly about the world's vertical axis: the garage's turntable.
class Turntable : public engine::Component {
public:
    float degreesPerSecond = 22;
    void Update() override;
    std::string TypeName() const override { return "Turntable"; }
};

// Lights an on-screen control while anything holds it: a finger or the mouse on the button, or
// the key or pad control bound to its action, so the player sees what the bike is being told.
class ControlLight : public engine::Component {
public:
    engine::Handle<engine::GameObject> lit;  // shown while held
    input::Action action = input::Action::Accelerate;
    void Update() override;
    std::string TypeName() const override { return "ControlLight"; }
};

// The restart button's ring, filling over the second the button must be held to restart the
// course from the very start.
class HoldProgress : public engine::Component {
public:
    engine::Handle<ui::Image> ring;
    void Update() override;
    std::string TypeName() const override { return "HoldProgress"; }
};

namespace detail {

// The garage's stage: camera, lights, floor and stand; returns the turntable the bikes stand on.
engine::GameObject& BuildGarageStage(engine::Engine& engine);

// Builds the game scene's canvas with every screen and sets the manager's screen fields.
void BuildGameScreens(engine::Engine& engine, flow::MenuManager& manager);

// A handler of the live game manager, for a button: does nothing once the manager is gone.
std::function<void()> Call(flow::MenuManager& manager, void (flow::MenuManager::*op)());

}  // namespace detail
}  // namespace scenes
