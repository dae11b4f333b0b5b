#pragma once
// A headless ride for the vehicle tests: a store in memory, the content loaders, a ground or a real
// level, one vehicle from data/vehicles, and controls held frame by frame at 60 frames per second
// (the game's headless rate).

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/RideControls.h"
#include "content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "ride/BodyTrigger.h"
#include "ride/Motorcycle_Controller.h"

namespace ridetest {

using engine::GameObject;
using engine::Vec3;

struct Controls {
    bool accelerate = false, brake = false, left = false, right = false;
};

class Ride {
public:
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    engine::Engine e;
    ride::Motorcycle_Controller* bike = nullptr;
    float maxPitch = 0;  // largest nose-up angle seen since Place, degrees
    float minPitch = 0;
    float frontAirTime = 0;  // seconds with the front wheel off the ground while the rear touches

    Ride() {
        storage::PlayerPrefs::Use(&store);
        engine::Log::SetStderrEnabled(false);
        content::InstallContent(e);
        ride::BodyTrigger::finish = false;
        // Controls reach the vehicle as in `ravik sim`: from a driver made before any vehicle, so
        // within a physics step it acts first.
        e.CreateGameObject("Driver").AddComponent<app::RideControlDriver>(
            [this](std::size_t, ride::Motorcycle_Controller& v) {
                if (m_bot) return m_bot->Next(v);
                return app::Controls{m_held.accelerate, m_held.brake, m_held.left, m_held.right};
            });
    }
    ~Ride() {
        engine::Log::SetStderrEnabled(true);
        storage::PlayerPrefs::Use(nullptr);
    }

    // Flat ground from x = -100 to 1100, made like a level's track.
    void FlatGround(float y = 0) {
        std::string error;
        const std::string text = R"({"name": "Ground", "tag": "Ground", "position": [0, )" + std::to_string(y) +
                                 R"(, 0], "shape": {"type": "ground", "points": [[-100, 0], [1100, 0]], "depth": 6}})";
        auto t = engine::ParseObjectTree("Ground", "Ground.json", text, content::Registry(), error);
        if (t) e.Instantiate(*t);
    }

    GameObject* Level(int n) {
        const engine::Template* t = e.resources().Load(content::LevelName(n));
        return t ? &e.Instantiate(*t) : nullptr;
    }

    Vec3 StartOf() {
        GameObject* s = e.Find("StartPosition");
        return s ? s->transform().position() : Vec3{};
    }

    // Places the vehicle and lets it settle with the wheels free, as the level's reveal leaves it.
    bool Place(const std::string& vehicle, Vec3 at, float settleSeconds = 0.5f) {
        const engine::Template* t = e.resources().Load(vehicle);
        if (!t) return false;
        e.Instantiate(*t, at, engine::Quat::Identity());
        e.RunFrames(1);
        bike = ride::Motorcycle_Controller::Instance.get();
        if (!bike) return false;
        bike->UnFreezeWheels();
        Run(settleSeconds, {});
        maxPitch = minPitch = 0;
        frontAirTime = 0;
        return true;
    }

    // Holds the controls for `seconds` (the game manager's handlers set the flags every frame the
    // key is held). Stops early once the vehicle has crashed when stopOnCrash.
    void Run(float seconds, Controls c, bool stopOnCrash = true) {
        const int frames = static_cast<int>(std::lround(seconds * 60));
        m_held = c;
        for (int i = 0; i < frames; ++i) {
            e.Tick(1.0f / 60);
            if (!bike) continue;
            const float p = Pitch();
            maxPitch = std::max(maxPitch, p);
            minPitch = std::min(minPitch, p);
            if (bike->rearGround && !bike->frontGround) frontAirTime += 1.0f / 60;
            if (stopOnCrash && bike->crashed) return;
        }
    }

    // The game's bot rider (the one behind `ravik sim --bot`) rides until the finish; true when it
    // gets there within `seconds`.
    bool RideWithBot(float seconds) {
        m_bot = std::make_unique<app::BotRider>();
        const int frames = static_cast<int>(seconds * 60);
        for (int i = 0; i < frames; ++i) {
            if (ride::BodyTrigger::finish) return true;
            if (!bike || bike->crashed) return false;
            e.Tick(1.0f / 60);
        }
        return ride::BodyTrigger::finish;
    }

    Vec3 Position() const { return bike->body->position(); }

private:
    Controls m_held;
    std::unique_ptr<app::BotRider> m_bot;

public:

    Vec3 Velocity() const { return bike->body->velocity(); }
    // The chassis's nose-up angle in degrees, -180..180.
    float Pitch() const {
        float z = bike->body->transform().eulerAngles().z;
        return z > 180 ? z - 360 : z;
    }
    bool Crashed() const { return bike->crashed; }
};

}  // namespace ridetest
