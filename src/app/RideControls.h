#pragma once
// Scripted control of the live vehicle, one physics step at a time: the source of `ravik sim`
// (a replay, held controls or the bot) and the recorder behind `ravik --record`.
//
// Both run as a component created before any vehicle, so within a physics step they act before the
// vehicle's own step: the driver sets the control flags the vehicle then uses, and the recorder
// reads the flags the vehicle is about to use. Step 0 is the first physics step of each new
// vehicle.

#include <functional>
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

// A driver source that rides with a fresh BotRider for every ride.
RideControlDriver::Source BotSource();

}  // namespace app
