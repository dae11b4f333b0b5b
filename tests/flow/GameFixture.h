#pragma once
// A headless game scene for the ride and level-flow tests: a store in memory, the game manager
// with minimal screen objects, the fuel panel, the win screen's cash reward, the rate prompt, the
// ride camera, and small levels and a vehicle built in code.
//
// Levels "Level1".."Level14" are all the same short course along +x:
//   StartPosition (0, 1, 0), checkpoints "CheckPointA" (40, 0, 0) and "CheckPointB" (80, 0, 0)
//   (box triggers tagged "CheckPoint" with a message sign), the finish (120, 0, 0) tagged
//   "Finish" with totalCheckPoints 3, a camera path, and a static ground tagged "Ground".
// The vehicle: root "Motorcycle" (tag "Player") with the controller, a chassis, two wheels with
// contact reporters, and a rider (trigger, BodyTrigger) on the chassis held by one anchor joint.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/MaxManager.h"
#include "economy/FuelScript.h"
#include "economy/RateUs.h"
#include "economy/WinCashAmount.h"
#include "flow/CheckPointController.h"
#include "flow/LevelButtonScript.h"
#include "flow/MenuManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/kits/MessageSign.h"
#include "platform/kits/SplinePath.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/ConfigurableJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/services/LocalNotifications.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "ride/BodyTrigger.h"
#include "ride/CameraController.h"
#include "ride/CameraShake.h"
#include "ride/Motorcycle_Controller.h"

namespace gametest {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;
using storage::PlayerPrefs;

inline constexpr Vec3 kStart{0, 1, 0};
inline constexpr Vec3 kCheckPointA{40, 0, 0};
inline constexpr Vec3 kCheckPointB{80, 0, 0};
inline constexpr Vec3 kFinish{120, 0, 0};
inline constexpr int kTotalCheckPoints = 3;
inline constexpr int kMotorcycleLayer = 8;
inline constexpr int kRagdollLayer = 9;

inline GameObject& Child(engine::Engine& e, const std::string& name, GameObject& parent, Vec3 local = {}) {
    GameObject& o = e.CreateGameObject(name, &parent.transform());
    o.transform().SetLocalPosition(local);
    return o;
}

inline GameObject& AddCheckPoint(engine::Engine& e, GameObject& level, const std::string& name, Vec3 at) {
    GameObject& cp = Child(e, name, level, at);
    cp.SetTag("CheckPoint");
    auto& box = cp.AddComponent<physics::BoxCollider>();
    box.SetIsTrigger(true);
    Child(e, "Sign", cp, {0, 3, 0}).AddComponent<kits::MessageSign>();
    cp.AddComponent<flow::CheckPointController>();
    return cp;
}

inline engine::Template MakeLevel(int n) {
    return engine::Template("Level" + std::to_string(n), [](engine::Engine& e) -> GameObject& {
        GameObject& root = e.CreateGameObject("LevelRoot");
        root.SetTag("Level");
        Child(e, "StartPosition", root, kStart);
        AddCheckPoint(e, root, "CheckPointA", kCheckPointA);
        AddCheckPoint(e, root, "CheckPointB", kCheckPointB);
        GameObject& finish = Child(e, "Finish", root, kFinish);
        finish.SetTag("Finish");
        auto& box = finish.AddComponent<physics::BoxCollider>();
        box.SetIsTrigger(true);
        box.SetSize({2, 40, 10});
        finish.AddComponent<flow::FinishTrigger>().totalCheckPoints = kTotalCheckPoints;
        GameObject& path = Child(e, "CameraSpline", root);
        path.AddComponent<kits::SplinePath>().SetPoints({{-10, 3, -10}, {60, 3, -10}, {130, 3, -10}});
        GameObject& ground = Child(e, "Ground", root, {60, -0.5f, 0});
        ground.SetTag("Ground");
        ground.AddComponent<physics::BoxCollider>().SetSize({400, 1, 20});
        return root;
    });
}

inline physics::Rigidbody& Body(GameObject& o, float mass) {
    auto& rb = o.AddComponent<physics::Rigidbody>();
    rb.SetMass(mass);
    return rb;
}

// The vehicle: wheels are separate bodies (no fork joints), which keeps torque arithmetic plain.
inline engine::Template MakeVehicle() {
    return engine::Template("TestBike", [](engine::Engine& e) -> GameObject& {
        GameObject& root = e.CreateGameObject("Motorcycle");
        root.SetTag("Player");
        root.SetLayer(kMotorcycleLayer);
        auto& bike = root.AddComponent<ride::Motorcycle_Controller>();

        GameObject& chassis = Child(e, "Chassis", root, {0, 0.6f, 0});
        chassis.SetTag("Player");
        chassis.SetLayer(kMotorcycleLayer);
        chassis.AddComponent<physics::BoxCollider>().SetSize({1.6f, 0.4f, 0.6f});
        bike.body = &Body(chassis, 20);

        auto wheel = [&](const char* name, float x, bool front) -> physics::Rigidbody& {
            GameObject& w = Child(e, name, root, {x, 0.4f, 0});
            w.SetTag("Player");
            w.SetLayer(kMotorcycleLayer);
            w.AddComponent<physics::SphereCollider>().SetRadius(0.4f);
            w.AddComponent<ride::SendCollisionToParent>().isFront = front;
            return Body(w, 2);
        };
        bike.frontWheel = &wheel("FrontWheel", 0.8f, true);
        bike.rearWheel = &wheel("RearWheel", -0.8f, false);

        GameObject& riderObj = Child(e, "Rider", chassis, {0, 0.8f, 0});
        riderObj.SetTag("Player");
        riderObj.SetLayer(kRagdollLayer);
        auto& trigger = riderObj.AddComponent<physics::BoxCollider>();
        trigger.SetIsTrigger(true);
        trigger.SetSize({0.4f, 0.8f, 0.4f});
        riderObj.AddComponent<ride::BodyTrigger>();
        bike.rider = &Body(riderObj, 5);
        GameObject& spineObj = Child(e, "Spine", riderObj, {0, 0.3f, 0});
        spineObj.SetTag("Player");  // the rider's own parts never count as scenery
        spineObj.SetLayer(kRagdollLayer);
        spineObj.AddComponent<physics::SphereCollider>().SetRadius(0.1f);
        bike.spine = &Body(spineObj, 1);
        auto& anchor = riderObj.AddComponent<physics::ConfigurableJoint>();
        anchor.SetConnectedBody(bike.body.get());
        bike._Anchors.push_back(&anchor);
        return root;
    });
}

// A scene with the game manager and its screens; the manager starts with the first frame.
class GameScene : public ::testing::Test {
protected:
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    engine::Engine e;
    flow::MenuManager* manager = nullptr;
    economy::FuelScript* fuel = nullptr;
    economy::WinCashAmount* cash = nullptr;
    economy::RateUs* rate = nullptr;
    ride::CameraController* camera = nullptr;
    ride::CameraShake* shake = nullptr;
    GameObject* buttonsContainer = nullptr;

    GameScene() {
        PlayerPrefs::Use(&store);
        services::LocalNotifications::UseInMemory();
        ride::BodyTrigger::finish = false;
        engine::Log::SetStderrEnabled(false);
    }
    ~GameScene() override {
        engine::Log::SetStderrEnabled(true);
    }
    void TearDown() override { PlayerPrefs::Use(nullptr); }

    GameObject& Screen(const std::string& name, bool shown = false) {
        GameObject& o = e.CreateGameObject(name);
        o.SetActive(shown);
        return o;
    }
    Handle<ui::Text> Label(const std::string& name, GameObject* parent = nullptr) {
        GameObject& o = e.CreateGameObject(name, parent ? &parent->transform() : nullptr);
        return &o.AddComponent<ui::Text>();
    }

    // Builds the scene; components wake once it is complete (as a scene load does).
    void BuildScene() {
        engine::Engine::ConstructionScope scope(e);
        for (int n = 1; n <= flow::MenuManager::kLevelCount; ++n) e.resources().Add(MakeLevel(n));

        GameObject& cameraObj = e.CreateGameObject("Main Camera");
        cameraObj.SetTag("MainCamera");
        cameraObj.AddComponent<render::Camera>();
        camera = &cameraObj.AddComponent<ride::CameraController>();
        shake = &cameraObj.AddComponent<ride::CameraShake>();

        GameObject& panel = e.CreateGameObject("FuelPanel");
        fuel = &panel.AddComponent<economy::FuelScript>();
        fuel->fuelBar = &Child(e, "FuelGauge", panel);
        fuel->activePanel = &Child(e, "OutOfFuel", panel);
        fuel->activePanel->SetActive(false);

        GameObject& win = Screen("WinScreen", true);  // hidden by the level list's screen switch
        cash = &win.AddComponent<economy::WinCashAmount>();
        cash->amountEarnedText = Label("Earned", &win);
        GameObject& doubleButton = Child(e, "Double", win);
        cash->doubleCashButton = &doubleButton.AddComponent<ui::Button>();

        GameObject& rateOwner = e.CreateGameObject("RateOwner");
        GameObject& ratePanel = Child(e, "RatePanel", rateOwner);
        rate = &rateOwner.AddComponent<economy::RateUs>();
        rate->RateUsPanel = &ratePanel;
        ratePanel.SetActive(true);

        GameObject& gm = e.CreateGameObject("GameManager");
        gm.AddComponent<flow::PlayButton>();
        manager = &gm.AddComponent<flow::MenuManager>();
        manager->_MainMenu = &Screen("MainMenu");
        manager->_LevelSelect = &Screen("LevelSelect");
        manager->_LoadScreen = &Screen("LoadScreen");
        manager->_PausedScreen = &Screen("PausedScreen");
        manager->_WinScreen = &win;
        manager->_CrashedScreen = &Screen("CrashedScreen");
        GameObject& ride1 = Screen("GameScreen1");
        ride1.AddComponent<ui::CanvasGroup>();
        manager->_GameScreen1 = &ride1;
        manager->_GameScreen2 = &Screen("GameScreen2");
        manager->_CrashedSubScreen = &Screen("CrashedSubScreen");
        manager->_SkipLevel = &Screen("SkipLevel");
        manager->_LoadingImage = &Screen("LoadingImage");
        manager->_CreditsPanel = &Screen("Credits");
        manager->_LogOutButton = &Screen("LogOut", true);
        manager->_HighScoresButton = &Screen("HighScores", true);
        manager->_PleaseWaitText = &Screen("PleaseWait", true);
        manager->loadingBG = &Screen("LoadingBG");
        manager->restartCheckPointButton = &Screen("RestartCheckPoint");
        manager->pauseCheckPoint = &Screen("PauseCheckPoint");
        manager->cashcoin = &Screen("CashCoin", true);
        manager->_BrenkTitle = &Screen("BrenkTitle");
        manager->_RavikTitle = &Screen("RavikTitle");
        manager->_TwoImage = &Screen("TwoImage");
        manager->_TimeLabel = Label("Time");
        manager->_DistanceLabel = Label("Distance");
        manager->_LevelLabel = Label("LevelLabel");
        manager->_WinLabel = Label("WinLabel");
        manager->_SoundLabel = Label("SoundLabel");
        manager->_SubTitleText = Label("SubTitle");
        manager->_CrashedLabel = Label("CrashedLabel");
        GameObject& overlay = e.CreateGameObject("Overlay");
        manager->_Overlay = &overlay.AddComponent<ui::Image>();
        manager->_CameraShake = shake;

        buttonsContainer = &e.CreateGameObject("LevelButtons");
        manager->_LevelButtonsContainer = buttonsContainer;
        manager->_LevelButtonPrefab = engine::Template("LevelButton", [](engine::Engine& en) -> GameObject& {
            GameObject& b = en.CreateGameObject("LevelButton");
            b.SetTag("LevelNum");
            auto& script = b.AddComponent<flow::LevelButtonScript>();
            script._Text = &Child(en, "Number", b).AddComponent<ui::Text>();
            auto& score = Child(en, "Score", b).AddComponent<ui::Text>();
            score.text = "Best";
            script.scoreText = &score;
            script.rewardButton = &Child(en, "Reward", b);
            script.rewardButton->SetActive(false);
            return b;
        });
        manager->_RavikPrefab = MakeVehicle();
        manager->_MotoPrefab = MakeVehicle();
        manager->bikes = {MakeVehicle(), MakeVehicle()};
    }

    // Builds the scene and runs its first frames (the manager opens the level list).
    void StartScene() {
        BuildScene();
        e.RunFrames(2);
    }

    // Starts a level and runs until the ride is on screen (the loader takes a little over 2 s).
    void LoadAndRide(int level) {
        manager->LoadLevel(level);
        e.RunSeconds(2.2f);
    }

    // After a load or restart was asked for: runs until the ride is on screen again (3 s at most),
    // so a test reads the timer the moment the ride starts, whichever way the level came back.
    void RunUntilRiding() {
        e.RunFrames(2);
        for (int i = 0; i < 180 && !RideOnScreen(); ++i) e.Tick(1.0f / 60);
    }

    bool Shown(const Handle<GameObject>& o) const { return o && o->activeSelf(); }
    bool RideOnScreen() const { return !Shown(manager->_LoadScreen) && Shown(manager->_GameScreen2); }

    ride::Motorcycle_Controller* Vehicle() const { return ride::Motorcycle_Controller::Instance.get(); }

    std::vector<flow::LevelButtonScript*> Buttons() const {
        std::vector<flow::LevelButtonScript*> out;
        for (engine::Transform* child : buttonsContainer->transform().children())
            if (auto* b = child->gameObject().GetComponent<flow::LevelButtonScript>(); b && !child->gameObject().destroying())
                out.push_back(b);
        return out;
    }
};

}  // namespace gametest
