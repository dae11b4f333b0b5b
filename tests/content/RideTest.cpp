// The garage vehicles under the real controller on a headless engine: they accelerate, climb the
// first level's ramps, wheelie when leaned back, flip when leaned in the air, and the free ragdoll
// flies off at a crash.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>

#include "content/RideHarness.h"
#include "platform/physics/Rigidbody.h"

using ridetest::Controls;
using ridetest::Ride;

namespace {
const Controls kThrottle{true, false, false, false};
const Controls kWheelie{true, false, true, false};
const Controls kLeanBack{false, false, true, false};

class EveryVehicle : public ::testing::TestWithParam<std::string> {};
std::string Name(const ::testing::TestParamInfo<std::string>& p) { return p.param; }
}  // namespace

TEST_P(EveryVehicle, AcceleratesOnFlatGroundAndStaysUpright) {
    Ride r;
    r.FlatGround();
    ASSERT_TRUE(r.Place(GetParam(), {0, 0.05f, 0}));
    const float x0 = r.Position().x;
    r.Run(1, kThrottle);
    const float v1 = r.Velocity().x;
    r.Run(2, kThrottle);
    const float v3 = r.Velocity().x;
    std::printf("[ measure ] %s flat: v(1s)=%.2f v(3s)=%.2f x(3s)=%.1f pitch %.1f..%.1f\n", GetParam().c_str(), v1, v3,
                r.Position().x - x0, r.minPitch, r.maxPitch);
    EXPECT_FALSE(r.Crashed());
    EXPECT_GT(v1, 2.5f) << "pulls away briskly";
    EXPECT_GT(v3, v1) << "keeps gaining speed";
    EXPECT_LT(v3, r.bike->speed * r.bike->frontWheel->GetComponent<physics::Rigidbody>()->maxAngularVelocity());
    EXPECT_GT(r.Position().x - x0, 12);
    EXPECT_LT(r.maxPitch, 60) << "no loop-out from throttle alone";
}

TEST_P(EveryVehicle, WheeliesWhenLeanedBackAndComesBackDown) {
    Ride r;
    r.FlatGround();
    ASSERT_TRUE(r.Place(GetParam(), {0, 0.05f, 0}));
    // Throttle and lean back until the front is well up ...
    float held = 0;
    while (held < 2.5f && r.Pitch() < 15 && !r.Crashed()) {
        r.Run(1.0f / 60, kWheelie);
        held += 1.0f / 60;
    }
    const float lifted = r.maxPitch;
    const float frontUp = r.frontAirTime;
    // ... then throttle alone: the rider lets it come down again.
    r.Run(1.5f, kThrottle);
    std::printf("[ measure ] %s wheelie: pitch %.1f after %.2fs (front up %.2fs), back to %.1f, crashed %d\n",
                GetParam().c_str(), lifted, held, frontUp, r.Pitch(), r.Crashed());
    EXPECT_GE(lifted, 15) << "the front lifts";
    EXPECT_FALSE(r.Crashed());
    EXPECT_LT(std::fabs(r.Pitch()), 10) << "and lands again";
}

TEST_P(EveryVehicle, LoopsOutWhenTheLeanIsHeldTooLong) {
    Ride r;
    r.FlatGround();
    ASSERT_TRUE(r.Place(GetParam(), {0, 0.05f, 0}));
    r.Run(4, kWheelie);
    EXPECT_TRUE(r.Crashed()) << "a careless lean back turns the bike over";
}

TEST_P(EveryVehicle, FlipsOverWhenLeanedInTheAir) {
    Ride r;
    r.FlatGround();
    // Dropped from high up, leaning back the whole fall.
    ASSERT_TRUE(r.Place(GetParam(), {0, 14, 0}, 0.05f));
    float turned = 0;
    float last = r.Pitch();
    for (int i = 0; i < 60 && !r.bike->onGround; ++i) {
        r.Run(1.0f / 60, kLeanBack);
        float p = r.Pitch();
        float d = p - last;
        if (d < -180) d += 360;
        if (d > 180) d -= 360;
        turned += d;
        last = p;
    }
    std::printf("[ measure ] %s air: turned %.1f degrees in the fall\n", GetParam().c_str(), turned);
    EXPECT_GT(turned, 150) << "a careless lean in the air turns the bike over";
}

INSTANTIATE_TEST_SUITE_P(Garage, EveryVehicle, ::testing::ValuesIn(content::VehicleNames()), Name);

TEST(Level1, TheFirstRampsAreClimbedWithThrottleHeld) {
    Ride r;
    ASSERT_NE(r.Level(1), nullptr);
    ASSERT_TRUE(r.Place("Moto_Scout", r.StartOf()));
    r.Run(10, kThrottle);
    std::printf("[ measure ] Level1 throttle: x=%.1f y=%.2f crashed %d pitch %.1f..%.1f\n", r.Position().x,
                r.Position().y, r.Crashed(), r.minPitch, r.maxPitch);
    EXPECT_FALSE(r.Crashed());
    // Past the kicker (x 30..34) and the table top (55..75).
    EXPECT_GT(r.Position().x, 80);
}

TEST(Crash, TheFreeRagdollFliesOff) {
    Ride r;
    r.FlatGround();
    ASSERT_TRUE(r.Place("Moto_Scout", {0, 0.05f, 0}));
    r.Run(2, kThrottle);
    r.bike->Crashed();
    auto* pelvis = r.bike->rider.get();
    const engine::Vec3 start = pelvis->position();
    const auto chassisAt = r.Position();
    r.Run(1.5f, {}, false);
    const engine::Vec3 moved = pelvis->position() - start;
    std::printf("[ measure ] crash: rider moved %.2f m, chassis %.2f m\n", moved.Length(),
                (r.Position() - chassisAt).Length());
    for (auto* part : r.bike->rider->GetComponentsInChildren<physics::Rigidbody>(true)) EXPECT_FALSE(part->isKinematic());
    EXPECT_GT(moved.Length(), 2) << "the rider is thrown";
    EXPECT_LT(pelvis->position().y, 3) << "and comes down again";
}

// Every level can be finished by a plain rider (full throttle, leaning the bike in line with the
// ground below it) on the starter bike of each vehicle family.
struct LevelAndVehicle {
    int level;
    const char* vehicle;
    friend void PrintTo(const LevelAndVehicle& p, std::ostream* os) { *os << content::LevelName(p.level) << " on " << p.vehicle; }
};
class LevelRide : public ::testing::TestWithParam<LevelAndVehicle> {};

TEST_P(LevelRide, IsFinishedByASimpleRider) {
    const auto [level, vehicle] = GetParam();
    Ride r;
    ASSERT_NE(r.Level(level), nullptr);
    ASSERT_TRUE(r.Place(vehicle, r.StartOf()));
    const bool finished = r.RideWithBot(120);
    std::printf("[ measure ] %s %s bot: finished %d at x=%.1f after %.1fs\n", content::LevelName(level).c_str(), vehicle,
                finished, r.Position().x, r.e.time().time());
    EXPECT_TRUE(finished);
}

namespace {
std::vector<LevelAndVehicle> AllRides() {
    std::vector<LevelAndVehicle> out;
    for (int n = 0; n <= 14; ++n)  // the showcase and the fourteen levels
        for (const char* v : {"Moto_Scout", "Quad_Rover"}) out.push_back({n == 0 ? content::kShowcaseLevel : n, v});
    return out;
}
std::string RideName(const ::testing::TestParamInfo<LevelAndVehicle>& p) {
    return content::LevelName(p.param.level) + "_" + p.param.vehicle;
}
}  // namespace
INSTANTIATE_TEST_SUITE_P(AllLevels, LevelRide, ::testing::ValuesIn(AllRides()), RideName);
