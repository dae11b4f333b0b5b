#pragma once
// Scripted control of the live vehicle, one physics step at a time: the source of `ravik sim`
// (a replay, held controls or the bot) and the recorder behind `ravik --record`.
//
// Both run as a component created before any vehicle, so within a physics step they act before the
// vehicle's own step: the driver sets the control flags the vehicle then uses, and the recorder
// reads the flags the vehicle is about to use. Step 0 is the first physics step of each new
// vehicle.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/Replay.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace ride {
class Motorcycle_Controller;
}

namespace app {

class RideControlDriver : public engine::Component {
public:
    // The controls for a step of the current ride.
    using Source = std::function<Controls(std::size_t step, ride::Motorcycle_Controller& vehicle)>;
    explicit RideControlDriver(Source source) : m_source(std::move(source)) {}

    void FixedUpdate() override;
    // Physics steps the current vehicle has ridden under this driver.
    std::size_t steps() const { return m_step; }

private:
    Source m_source;
    engine::Handle<ride::Motorcycle_Controller> m_vehicle;
    std::size_t m_step = 0;
};

class RideRecorder : public engine::Component {
public:
    explicit RideRecorder(std::string file) : m_file(std::move(file)) {}

    void FixedUpdate() override;
    void OnApplicationQuit() override { Flush(); }
    void OnDestroy() override { Flush(); }
    // Writes the ride recorded so far (the latest ride; each new vehicle starts a new recording).
    void Flush();
    const Replay& replay() const { return m_replay; }

private:
    std::string m_file;
    Replay m_replay;
    engine::Handle<ride::Motorcycle_Controller> m_vehicle;
    bool m_ended = false;
    bool m_dirty = false;
};

// Sets the vehicle's four control flags.
void ApplyControls(ride::Motorcycle_Controller& vehicle, const Controls& c);
Controls ReadControls(const ride::Motorcycle_Controller& vehicle);

// The built-in bot rider: full throttle, and leans so that the bike lines up with the ground below
// it (measured with two rays): closely in the air, and on the ground only when it is far off, to
// keep wheelies and nose-dives in check. Held up by a step or a log, it lifts the front wheel onto
// it as a rider would. One rider per ride: it remembers how long it has been stuck.
class BotRider {
public:
    // The controls for the next physics step.
    Controls Next(ride::Motorcycle_Controller& vehicle);

private:
    float m_stuck = 0;  // seconds on the ground without moving forward
    float m_lift = 0;   // seconds left of lifting the front wheel
};

// Now and then a rider slips: for a fraction of a second it lets go of the throttle or leans the
// wrong way, whatever the bot would do. The moments, kinds and lengths come from a seed, so a slipping
// ride is as repeatable as any other; the share of seeds that end in a crash tells how forgiving a
// level is.
class RiderSlips {
public:
    explicit RiderSlips(unsigned seed) : m_state((seed * 2654435761u) | 1u) {}  // never 0: xorshift stays there
    // The controls of the step, `intended` unless a slip is under way.
    Controls Apply(const Controls& intended, float dt);

    static constexpr float kMeanInterval = 4.0f;  // seconds between slips, on average
    static constexpr float kShortest = 0.1f, kLongest = 0.3f;  // seconds a slip lasts

private:
    float Uniform();  // 0..1, from the seed's own sequence (the same on every platform)
    std::uint32_t m_state;
    float m_left = 0;  // seconds left of the current slip
    Controls m_slip;
};

// A driver source that rides with a fresh BotRider for every ride; with a seed, the rider slips.
RideControlDriver::Source BotSource(std::optional<unsigned> slipSeed = std::nullopt);

}  // namespace app
