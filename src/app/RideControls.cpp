#include "app/RideControls.h"

#include <cmath>

#include "flow/MenuManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "ride/BodyTrigger.h"
#include "ride/Motorcycle_Controller.h"

namespace app {

void ApplyControls(ride::Motorcycle_Controller& v, const Controls& c) {
    v.accelerate = c.accelerate;
    v.brake = c.brake;
    v.left = c.left;
    v.right = c.right;
    v.leftORright = c.left || c.right;
}

Controls ReadControls(const ride::Motorcycle_Controller& v) { return {v.accelerate, v.brake, v.left, v.right}; }

void RideControlDriver::FixedUpdate() {
    ride::Motorcycle_Controller* v = ride::Motorcycle_Controller::Instance.get();
    if (!v) return;
    if (v != m_vehicle.get()) {
        m_vehicle = v;
        m_step = 0;
    }
    if (!v->isControllable) return;
    ApplyControls(*v, m_source(m_step, *v));
    ++m_step;
}

void RideRecorder::FixedUpdate() {
    ride::Motorcycle_Controller* v = ride::Motorcycle_Controller::Instance.get();
    if (!v) return;
    if (v != m_vehicle.get()) {
        if (m_dirty) Flush();
        m_vehicle = v;
        m_replay = Replay{};
        if (auto* manager = flow::MenuManager::Instance.get()) {
            m_replay.level = manager->_LevelNumber;
            m_replay.bike = manager->bikeSelected;
            m_replay.edition = static_cast<int>(manager->_GameName);
        }
        m_ended = false;
    }
    if (m_ended) return;
    if (!v->isControllable) {
        // The ride is over (crash or finish): keep the file as it ended.
        m_ended = true;
        Flush();
        return;
    }
    m_replay.steps.push_back(ReadControls(*v));
    m_dirty = true;
}

void RideRecorder::Flush() {
    if (!m_dirty || m_replay.steps.empty()) return;
    std::string error;
    if (SaveReplay(m_replay, m_file, error))
        engine::Log::Info("Recorded " + std::to_string(m_replay.steps.size()) + " steps of level " +
                          std::to_string(m_replay.level) + " to " + m_file);
    else
        engine::Log::Error("Recording not saved: " + error);
    m_dirty = false;
}

namespace {
// Degrees in (-180, 180].
float Signed(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}
}  // namespace

Controls BotControls(ride::Motorcycle_Controller& v) {
    Controls c;
    physics::Rigidbody* body = v.body.get();
    if (!body) return c;
    c.accelerate = true;
    const engine::Vec3 p = body->position();
    const float angle = Signed(body->transform().eulerAngles().z);  // positive: nose up
    const float spin = body->angularVelocity().z * engine::kRad2Deg;
    const bool grounded = v.frontGround || v.rearGround;

    float target = 0;
    if (auto* world = v.engine().FindService<physics::PhysicsWorld>()) {
        // The slope of the ground under the bike, from two rays a little ahead and behind.
        const unsigned mask = ~((1u << 8) | (1u << 9) | (1u << physics::PhysicsWorld::kIgnoreRaycastLayer));
        auto back = world->Raycast(p + engine::Vec3{-1.2f, 0.5f, 0}, {0, -1, 0}, 60, mask,
                                   physics::QueryTriggerInteraction::Ignore);
        auto front = world->Raycast(p + engine::Vec3{1.2f, 0.5f, 0}, {0, -1, 0}, 60, mask,
                                    physics::QueryTriggerInteraction::Ignore);
        if (back && front)
            target = std::atan2(front->point.y - back->point.y, front->point.x - back->point.x) * engine::kRad2Deg;
    }
    // A light nose-up bias lands the rear wheel first.
    if (!grounded) target += 5;
    const float error = target - angle;
    const float command = error - 0.25f * spin;
    const float band = grounded ? 18.0f : 6.0f;
    if (command > band) c.left = true;
    if (command < -band) c.right = true;
    // Out of a wheelie: ease off the throttle.
    if (grounded && angle - target > 40) c.accelerate = false;
    return c;
}

}  // namespace app
