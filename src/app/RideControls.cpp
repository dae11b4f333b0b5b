/*
 * Drives or records the current vehicle one physics step at a time. The driver asks its source for
 * controls and writes them to the vehicle's flags; BotSource builds such a source from the bot and
 * optional slips. The recorder copies the flags into a replay and saves it when the ride ends.
 * Both notice a new ride by comparing the vehicle instance with the one they remember, and then
 * start over.
 */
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
    // Derived from the two lean flags, which is why ReadControls leaves it out.
    v.leftORright = c.left || c.right;
}

Controls ReadControls(const ride::Motorcycle_Controller& v) { return {v.accelerate, v.brake, v.left, v.right}; }

void RideControlDriver::FixedUpdate() {
    ride::Motorcycle_Controller* v = ride::Motorcycle_Controller::Instance.get();
    if (!v) return;
    // Restarting at 0 is also the signal by which BotSource resets its rider.
    if (v != m_vehicle.get()) {
        m_vehicle = v;
        m_step = 0;
    }
    // Steps without control neither call the source nor advance the count, so a replay doesn't
    // lose entries to them.
    if (!v->isControllable) return;
    ApplyControls(*v, m_source(m_step, *v));
    ++m_step;
}

void RideRecorder::FixedUpdate() {
    ride::Motorcycle_Controller* v = ride::Motorcycle_Controller::Instance.get();
    if (!v) return;
    if (v != m_vehicle.get()) {
        // The previous ride has to be saved before m_replay is overwritten below.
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
    // Once ended, nothing more is added until another vehicle appears.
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
    // Several events can call this for one ride; after a flush the cleared flag turns the later
    // calls into no-ops.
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
    // fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough:
    // 350 becomes -10, and -190 becomes 170.
    float d = std::fmod(degrees, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}
}  // namespace

Controls BotRider::Next(ride::Motorcycle_Controller& v) {
    Controls c;
    physics::Rigidbody* body = v.body.get();
    if (!body) return c;
    const float dt = v.engine().time().fixedDeltaTime();
    const engine::Vec3 p = body->position();
    const float angle = Signed(body->transform().eulerAngles().z);  // positive: nose up
    const float spin = body->angularVelocity().z * engine::kRad2Deg;
    const bool grounded = v.frontGround || v.rearGround;

    // Stays 0, level ground, when the ray hits nothing. A normal of (-0.5, 0.87) gives about 30, a
    // climb.
    float slope = 0;
    if (auto* world = v.engine().FindService<physics::PhysicsWorld>()) {
        // Not the vehicle (layer 8), not the rider (9), not triggers.
        const unsigned mask = ~((1u << 8) | (1u << 9) | (1u << physics::PhysicsWorld::kIgnoreRaycastLayer));
        if (auto hit = world->Raycast(p + engine::Vec3{0.3f, 0, 0}, {0, -1, 0}, 30, mask,
                                      physics::QueryTriggerInteraction::Ignore))
            slope = std::atan2(-hit->normal.x, hit->normal.y) * engine::kRad2Deg;
    }
    (void)spin;
    // Positive when the nose is above the line of the ground. At angle 20 on a slope of 30 the
    // error is -10: tolerated on the ground, but in the air it is past the band of 6 and the bot
    // leans back.
    const float error = angle - slope;
    const float band = grounded ? 14.0f : 6.0f;

    // One step in the air or at a forward speed of 1 or more resets the timer.
    m_stuck = grounded && body->velocity().x < 1.0f ? m_stuck + dt : 0.0f;
    // Renewed on each step while still stuck, so the lift lasts 0.45 s beyond the moment the bike
    // gets moving.
    if (m_stuck > 0.6f) m_lift = 0.45f;
    c.accelerate = !(grounded && error > 25);
    if (m_lift > 0) {
        m_lift -= dt;
        // Stops leaning back once the nose is 30 degrees above the ground line, while the throttle
        // stays on despite the wheelie limit above.
        c.left = error < 30;
        c.accelerate = true;
    } else {
        c.left = error < -band;
        c.right = error > band;
    }
    return c;
}

float RiderSlips::Uniform() {
    // xorshift32: small, and the same numbers everywhere (the standard distributions are not).
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    // The top 24 bits fit a float exactly, so the result can reach 0 but not 1.
    return static_cast<float>(m_state >> 8) / static_cast<float>(1u << 24);
}

Controls RiderSlips::Apply(const Controls& intended, float dt) {
    // With dt 0.02 the chance is 0.005 per step, one slip in about 200 steps or 4 s. No number is
    // drawn during a slip; changing the number or order of draws changes the ride a seed gives.
    if (m_left <= 0 && Uniform() < dt / kMeanInterval) {
        m_left = kShortest + (kLongest - kShortest) * Uniform();
        const float kind = Uniform();
        // The controls are frozen as they were when the slip began and held until it ends.
        m_slip = intended;
        if (kind < 1.0f / 3) {
            m_slip.accelerate = false;  // lets go of the throttle
        } else {
            const bool back = kind < 2.0f / 3;  // leans back, or forward
            m_slip.left = back;
            m_slip.right = !back;
        }
    }
    if (m_left <= 0) return intended;
    m_left -= dt;
    return m_slip;
}

RideControlDriver::Source BotSource(std::optional<unsigned> slipSeed) {
    struct Rider {
        BotRider bot;
        std::optional<RiderSlips> slips;
    };
    // Shared because std::function copies its callable: all copies then act on the same rider.
    auto rider = std::make_shared<Rider>();
    return [rider, slipSeed](std::size_t step, ride::Motorcycle_Controller& v) {
        if (step == 0) {  // a new ride
            rider->bot = BotRider{};
            rider->slips.reset();
            // Seeding again for each ride makes the slip sequence start from the same state every
            // time.
            if (slipSeed) rider->slips.emplace(*slipSeed);
        }
        // The bot is asked even during a slip, which keeps its stuck and lift timers running.
        const Controls c = rider->bot.Next(v);
        return rider->slips ? rider->slips->Apply(c, v.engine().time().fixedDeltaTime()) : c;
    };
}

}  // namespace app
