// The track objects through real physics steps: small fixtures read from level JSON with the
// game's registry, on a headless engine at 60 frames per second.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content/RideHarness.h"
#include "platform/audio/AudioClip.h"
#include "platform/kits/TweenPosition.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/ui/ParticleEmitter.h"
#include "track/Animation.h"
#include "track/Effects.h"
#include "track/Hazards.h"
#include "track/SkySettings.h"

using engine::GameObject;
using engine::Vec3;
using physics::Rigidbody;
using ridetest::Controls;
using ridetest::Ride;

namespace {

// Time passes in whole frames of this length. How many physics steps fall into a frame is the
// engine's matter, so expectations about a single step read fixedDeltaTime() instead.
constexpr float kFrame = 1.0f / 60;
const Controls kThrottle{true, false, false, false};

// A ride fixture whose level pieces are written inline.
class Track : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the engine, its objects and its settings
    // start afresh every time.
    Ride r;

    // Parses one level piece and instantiates it. A parse error is recorded as a failure with its
    // text, and the throw then ends the test: the function returns a reference, so it has nothing
    // to give back, and ASSERT_ macros work only in functions returning void.
    GameObject& Spawn(const std::string& json) {
        std::string error;
        auto t = engine::ParseObjectTree("Piece", "Piece.json", json, content::Registry(), error);
        EXPECT_TRUE(t) << error;
        if (!t) throw std::runtime_error(error);
        return r.e.Instantiate(*t);
    }
    // Gives null both for a missing object and for an object without the component. The engine's
    // Find passes over inactive objects, so a hidden piece counts as missing here too.
    template <class T> T* Find(const char* name) {
        GameObject* o = r.e.Find(name);
        return o ? o->GetComponent<T>() : nullptr;
    }
    void Frames(int n) { r.e.RunFrames(n, kFrame); }
    // Rounds to the nearest frame rather than cutting off: 0.4 s is 24 frames, and a quotient of
    // 23.999 would otherwise lose one.
    void Seconds(float s) { Frames(static_cast<int>(std::lround(s / kFrame))); }
};

// A crate: a dynamic 1 m box (`tag` "Player" makes it count as the vehicle for triggers).
std::string Crate(const char* name, Vec3 at, const char* tag = "Crate", const std::string& more = "") {
    // `more` is pasted in just before the closing brace, so it has to begin with a comma, as in `,
    // "layer": "Motorcycle"`. Names and tags go in unescaped and must not contain quotes.
    return std::string(R"({"name": ")") + name + R"(", "tag": ")" + tag + R"(", "position": [)" + std::to_string(at.x) +
           ", " + std::to_string(at.y) + ", " + std::to_string(at.z) +
           R"(], "shape": {"type": "box", "size": [1, 1, 1]}, "body": {"kind": "dynamic", "mass": 50})" + more + "}";
}

}  // namespace

// ---- force and motion hazards ----------------------------------------------------------------------

TEST_F(Track, ABoosterEnteredTwiceBoostsTwiceAndRestartsTheBoost) {
    r.FlatGround();
    // The first pad carries its own amount and the second gives none, so the amount read after
    // each entry tells which pad set it.
    Spawn(R"({"name": "Pads", "children": [
        {"name": "Pad1", "tag": "Booster", "position": [6, 0.5, 0], "shape": {"type": "box", "size": [1, 1, 6]},
         "trigger": true, "components": [{"type": "Booster", "_Amount": 1.7}]},
        {"name": "Pad2", "tag": "Booster", "position": [12, 0.5, 0], "shape": {"type": "box", "size": [1, 1, 6]},
         "trigger": true, "components": [{"type": "Booster"}]}]})");
    ASSERT_TRUE(r.Place("Moto_Scout", {0, 0.05f, 0}));
    float firstAt = -1, secondAt = -1, timerAtSecond = 0;
    float lastTimer = 0;
    // Stops at the second boost, or after 300 frames (5 s) if it does not come.
    for (int i = 0; i < 300 && secondAt < 0; ++i) {
        r.Run(kFrame, kThrottle);
        const float t = r.bike->_SpeedBoostTimer;
        // The timer runs down between boosts, so a rise of more than 0.1 from one frame to the
        // next marks a new boost, even while the previous one is still running.
        if (t > lastTimer + 0.1f) {
            if (firstAt < 0) {
                firstAt = r.Position().x;
                EXPECT_FLOAT_EQ(r.bike->_BoostAmount, 1.7f);
            } else {
                secondAt = r.Position().x;
                timerAtSecond = t;
            }
        }
        lastTimer = t;
    }
    // Both positions start at -1, so a boost that did not come fails here, before the timer and
    // amount are compared.
    ASSERT_GT(firstAt, 0) << "the first pad did not boost";
    ASSERT_GT(secondAt, firstAt) << "the second entry did not boost again";
    EXPECT_NEAR(timerAtSecond, 2, 0.05f) << "the second boost restarts the two seconds";
    EXPECT_FLOAT_EQ(r.bike->_BoostAmount, 1.5f) << "the default amount";
    EXPECT_FALSE(r.Crashed()) << "the pads are no crash surface";
}

TEST_F(Track, AFanPushesOncePerEntryWithItsOwnStrength) {
    Spawn(R"({"name": "Fan", "tag": "Fan", "position": [0, 0, 0], "shape": {"type": "box", "size": [4, 2, 4]},
              "trigger": true, "components": [{"type": "FanController", "_Strength": 99999}]})");
    // The crate is tagged as the vehicle and starts with its underside at 2.5, clear of the fan's
    // top at 1, so it enters by falling.
    GameObject& crate = Spawn(Crate("Box", {0, 3, 0}, "Player"));
    Rigidbody& body = *crate.GetComponent<Rigidbody>();
    auto* fan = Find<track::FanController>("Fan");
    float jumps = 0;
    int entries = 0;
    Vec3 before = body.velocity();
    for (int i = 0; i < 240; ++i) {
        Frames(1);
        const float dv = body.velocity().y - before.y;
        // Between pushes gravity makes this change negative, so a gain of more than 0.5 m/s in one
        // frame is a push.
        if (dv > 0.5f) {
            ++entries;
            jumps = dv + 9.81f * r.e.time().fixedDeltaTime();  // gravity took its share of the step
        }
        before = body.velocity();
        // Up out of the volume and back in: lift it above the fan once it has fallen through.
        if (body.position().y < -3) {
            // Puts the crate back at its starting height and at rest. `before` is taken again
            // afterwards, because the jump from a fast fall to zero velocity would otherwise count
            // as a push.
            body.SetPosition({0, 3, 0});
            body.SetVelocity({});
            before = body.velocity();
        }
    }
    // The level asked for 99999, and the component still ends up with its own constant.
    EXPECT_FLOAT_EQ(fan->_Strength, track::FanController::kStrength) << "the level's strength is replaced";
    EXPECT_GE(entries, 2) << "every entry pushes";
    // An impulse changes velocity by itself divided by the mass, here the 50 kg that Crate()
    // writes.
    EXPECT_NEAR(jumps, track::FanController::kStrength * r.e.time().fixedDeltaTime() / 50, 0.05f)
        << "an impulse of strength x fixed step";
}

TEST_F(Track, AMineIsSetOffByAnyBodyThrowsItUpAndExplodesOnce) {
    r.FlatGround();
    Spawn(R"({"name": "Mine", "tag": "Mine", "position": [0, 0.3, 0], "shape": {"type": "box", "size": [1, 0.6, 4]},
              "trigger": true, "components": [{"type": "MineController", "_Explosion": "Explosion"}]})");
    // A crate, not the vehicle, weightless so the throw shows alone; a reset object holds it.
    GameObject& crate = Spawn(Crate("Box", {0, 3, 0}, "Crate", R"(, "components": [{"type": "ResetDynamicObject", "_ResetTimer": 1}])"));
    Rigidbody& body = *crate.GetComponent<Rigidbody>();
    body.SetUseGravity(false);
    Frames(1);
    // Moved by hand into the mine, which spans heights 0 to 0.6. At its spawn height of 3 the
    // weightless crate would hang above the trigger and not touch it.
    body.SetPosition({0, 0.5f, 0});
    float maxUp = 0;
    GameObject* effect = nullptr;
    // Thirty frames are half a second, less than the reset period of 1 s, so the reset cannot
    // clear the velocity while its peak is being measured.
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        maxUp = std::max(maxUp, body.velocity().y);
        // Kept from the first frame in which it exists; the checks below use this pointer, so they
        // must come before the crate is destroyed.
        if (!effect) effect = r.e.Find("Explosion");
    }
    EXPECT_EQ(r.e.Find("Mine"), nullptr) << "the mine is gone";
    // 5000 N on 50 kg is 100 m/s², multiplied by one fixed step. A force acting for two steps
    // would give twice that speed.
    EXPECT_NEAR(maxUp, 5000.0f / 50 * r.e.time().fixedDeltaTime(), 0.6f) << "thrown up by the force for one step";
    ASSERT_NE(effect, nullptr);
    // Being a child of the crate, the explosion goes when the crate goes, which the end of the
    // test relies on.
    EXPECT_EQ(effect->transform().parent(), &crate.transform()) << "the explosion rides with the body's root";
    auto* flash = effect->transform().Find("Flash")->gameObject().GetComponent<render::Light>();
    auto* fire = effect->transform().Find("Fire")->gameObject().GetComponent<ui::ParticleEmitter>();
    EXPECT_GT(fire->particleCount(), 0) << "the burst flies";
    EXPECT_LT(flash->intensity, 5.0f) << "the flash fades";
    // The crate goes while its explosion and its reset still run: nothing touches it afterwards.
    r.e.Destroy(&crate);
    // Four seconds run well past the reset period, so a reset still pending for the destroyed
    // crate would have come due by now. `body` and `effect` must not be used from here on.
    Seconds(4);
    EXPECT_EQ(r.e.Find("Explosion"), nullptr);
    EXPECT_EQ(r.e.Find("Box"), nullptr);
}

TEST_F(Track, AResetObjectClearsItsVelocityEveryPeriodAndGoesBackUnlessAtTheOrigin) {
    struct Case {
        Vec3 start;
        bool movedBack;
    };
    // Both cases get the same push; only the starting place differs, and with it whether the body
    // is put back.
    for (const Case c : {Case{{0, 0, 0}, false}, Case{{4, 5, 0}, true}}) {
        SCOPED_TRACE(c.start.x);
        // Each case has its own engine, so the crate of the first cannot meet that of the second.
        // Spawn() works on the fixture's ride, which is why the piece is parsed by hand here.
        Ride fresh;
        std::string error;
        auto t = engine::ParseObjectTree(
            "P", "P.json",
            Crate("Box", c.start, "Crate", R"(, "components": [{"type": "ResetDynamicObject", "_ResetTimer": 0.5}])"),
            content::Registry(), error);
        ASSERT_TRUE(t) << error;
        GameObject& crate = fresh.e.Instantiate(*t);
        Rigidbody& body = *crate.GetComponent<Rigidbody>();
        body.SetUseGravity(false);
        fresh.e.RunFrames(1, kFrame);
        body.SetVelocity({3, 0, 0});
        // At 3 m/s for about half a second the body travels some 1.5 m before the reset stops it.
        // The case at the origin therefore ends beyond x = 1, while the other is back at x = 4.
        fresh.e.RunFrames(33, kFrame);  // just past half a second
        EXPECT_NEAR(body.velocity().x, 0, 1e-4f);
        const float x = body.position().x;
        if (c.movedBack)
            EXPECT_NEAR(x, c.start.x, 1e-3f);
        else
            EXPECT_GT(x, c.start.x + 1) << "a body recorded at the origin is never moved back";
    }
}

TEST_F(Track, ARestraintOnLocalZStopsOnlyThatSpin) {
    GameObject& crate = Spawn(Crate("Box", {0, 5, 0}, "Crate", R"(, "rotation": [0, 90, 0], "components": [{"type": "RestrainRigidbody", "_Axis": [0, 0, 1]}])"));
    Rigidbody& body = *crate.GetComponent<Rigidbody>();
    body.SetUseGravity(false);
    // Without drag, the restraint is the one thing here that takes spin away, so the other two
    // axes must keep theirs.
    body.SetAngularDrag(0);
    Frames(1);
    body.SetAngularVelocity({1, 2, 3});  // world; local z is world x after the quarter turn about y
    Frames(1);
    // The restraint's axis is given in the crate's own frame, so the spin is compared there. Of
    // the world spin (1, 2, 3), the 1 about world x lies on local z and is removed; the 3 about
    // world z ends up on local x and the 2 stays on y. The sign of local x depends on the turn,
    // hence the absolute values.
    const Vec3 local = crate.transform().InverseTransformDirection(body.angularVelocity());
    EXPECT_NEAR(local.z, 0, 1e-3f);
    EXPECT_GT(std::fabs(local.x), 1);
    EXPECT_GT(std::fabs(local.y), 1);
}

TEST_F(Track, ATriggerReleasesItsBodiesOnceAndSkipsADestroyedOne) {
    // The held bodies hang 10 m and more to the side of the gate, so no crate dropped through it
    // can knock them loose.
    Spawn(R"({"name": "Gate", "tag": "Gate", "position": [0, 0, 0], "shape": {"type": "box", "size": [4, 2, 4]}, "trigger": true,
              "components": [{"type": "RigidbodyMoveOnTrigger", "_ObjectsToEnable": [{"ref": "Held1"}, {"ref": "Held2"}]}],
              "children": [
                {"name": "Held1", "position": [10, 5, 0], "shape": {"type": "box"}, "body": "kinematic"},
                {"name": "Held2", "position": [12, 5, 0], "shape": {"type": "box"}, "body": "kinematic"}]})");
    auto* held1 = Find<Rigidbody>("Held1");
    // The gate's list still refers to this body when the release comes, so the release has to pass
    // over a destroyed entry and still free the other one.
    r.e.Destroy(r.e.Find("Held2"));
    Spawn(Crate("NotPlayer", {0, 3, 0}));
    // The crate falls the 1.5 m to the gate's top in about 0.55 s, so it is inside the volume well
    // within this second.
    Seconds(1);
    EXPECT_TRUE(held1->isKinematic()) << "only the vehicle releases";
    // Its underside at 0.7 is already below the gate's top at 1, so it is in the trigger from the
    // start and the held body has nearly the whole second to fall.
    Spawn(Crate("Vehicle", {0, 1.2f, 0}, "Player"));
    Seconds(1);
    EXPECT_FALSE(held1->isKinematic());
    EXPECT_LT(held1->position().y, 4) << "it falls under physics";
    EXPECT_TRUE(Find<track::RigidbodyMoveOnTrigger>("Gate")->hasTriggered());
}

TEST_F(Track, AConveyorCarriesABodyAndAWholeVehicleWithoutStretchingIt) {
    r.FlatGround();
    // The belt's top is at 0.4, just under the height of 0.45 at which the vehicle is placed, and
    // its 40 m leave room for both riders to travel 3 m.
    Spawn(R"({"name": "Belt", "tag": "Ground", "position": [0, 0.2, 0], "shape": {"type": "box", "size": [40, 0.4, 6]},
              "material": {"texture": "belt"}, "components": [{"type": "ConveyorController", "speed": 3}]})");
    GameObject& crate = Spawn(Crate("Box", {-15, 1, 0}));
    ASSERT_TRUE(r.Place("Moto_Scout", {0, 0.45f, 0}));
    auto* belt = Find<track::ConveyorController>("Belt");
    const Vec3 crate0 = crate.GetComponent<Rigidbody>()->position();
    const Vec3 bike0 = r.Position();
    // Measured before the belt has carried the vehicle; if the parts were carried by different
    // amounts, this distance would change.
    const float wheelbase = engine::Distance(r.bike->frontWheel->position(), r.bike->rearWheel->position());
    const engine::Vec2 uv0 = belt->uvOffset();
    // No control is held, so what the vehicle travels in this second comes from the belt.
    r.Run(1, {});
    const float carried = crate.GetComponent<Rigidbody>()->position().x - crate0.x;
    EXPECT_NEAR(carried, 3, 0.35f) << "speed x time along the belt's right";
    EXPECT_NEAR(r.Position().x - bike0.x, 3, 0.6f) << "the vehicle rides along";
    EXPECT_NEAR(engine::Distance(r.bike->frontWheel->position(), r.bike->rearWheel->position()), wheelbase, 0.03f)
        << "wheels moved together";
    EXPECT_FALSE(r.Crashed());
    EXPECT_NEAR(belt->uvOffset().x - uv0.x, 1, 0.05f) << "the texture scrolls at its rate";
    // The offset has to reach the material that is drawn, not just the component's own count.
    EXPECT_FLOAT_EQ(r.e.Find("Belt")->GetComponent<render::MeshRenderer>()->material.textureOffset.x, belt->uvOffset().x);
    // A carried body destroyed on the belt ends its contact; the belt goes on.
    r.e.Destroy(&crate);
    // Physics must step on after the destruction, since a contact the belt still held would be
    // used in these frames.
    r.Run(0.5f, {});
    EXPECT_EQ(r.e.Find("Box"), nullptr);
}

TEST_F(Track, AFlipperOnlyKeepsItsTimer) {
    Spawn(R"({"name": "Flipper", "components": [{"type": "FlipperController", "_TimerMax": 4.5}]})");
    Frames(1);
    // A timer that counted down would have lost 1/60 s in the frame just run, far more than this
    // comparison allows.
    EXPECT_FLOAT_EQ(Find<track::FlipperController>("Flipper")->timer(), 4.5f);
}

// ---- triggers, effects and timed animations ----------------------------------------------------

TEST_F(Track, ARevealShowsNothingForOtherBodiesAndEverythingForTheVehicle) {
    Spawn(R"({"name": "Reveal", "tag": "Reveal", "shape": {"type": "box", "size": [4, 2, 4], "visible": false}, "trigger": true,
              "components": [{"type": "ActivateOnTrigger"}],
              "children": [{"name": "Crates", "position": [6, 0, 0], "children": [{"name": "Crate1", "shape": {"type": "box"}}]},
                           {"name": "Sign", "position": [8, 0, 0], "shape": {"type": "box"}}]})");
    // The engine's Find does not return hidden objects, so the inactive child is reached through
    // its parent's transform.
    engine::Transform* found = r.e.Find("Reveal")->transform().Find("Crates");
    ASSERT_NE(found, nullptr);
    GameObject* crates = &found->gameObject();
    EXPECT_FALSE(crates->activeSelf());
    EXPECT_EQ(r.e.Find("Sign"), nullptr) << "hidden when enabled";
    Spawn(Crate("Other", {0, 3, 0}));
    Seconds(1);
    EXPECT_EQ(r.e.Find("Sign"), nullptr) << "a body that is not the vehicle shows nothing";
    EXPECT_FALSE(Find<track::ActivateOnTrigger>("Reveal")->hasTriggered()) << "and it stays armed";
    // The same drop as before with the vehicle's tag, so the tag alone makes the difference.
    Spawn(Crate("Vehicle", {0, 3, 0}, "Player"));
    Seconds(1);
    EXPECT_NE(r.e.Find("Sign"), nullptr);
    // This one lies a level deeper: it was hidden through its parent and shows again with it.
    EXPECT_NE(r.e.Find("Crate1"), nullptr);
}

TEST_F(Track, ATweenWaitsForTheVehicleThenRunsItsCourse) {
    Spawn(R"({"name": "Lift", "position": [0, 0, 0], "shape": {"type": "box", "size": [3, 0.4, 4]}, "body": "kinematic",
              "components": [{"type": "TweenPosition", "positions": [[0, 0, 0], [0, 4, 0]], "duration": 1, "ease": "easeInOut"}],
              "children": [{"name": "Call", "tag": "Switch", "position": [10, 0, 0], "shape": {"type": "box", "size": [2, 2, 4]},
                            "trigger": true, "components": [{"type": "ScriptActivate"}]}]})");
    GameObject& lift = *r.e.Find("Lift");
    // The tween lasts 1 s, so without the hold the lift would already have arrived at 4 by now.
    Seconds(1);
    EXPECT_NEAR(lift.transform().position().y, 0, 1e-4f) << "held back until the vehicle arrives";
    Spawn(Crate("Vehicle", {10, 3, 0}, "Player"));
    // The crate needs about 0.55 s to fall into the switch, which leaves the tween a little under
    // half its second. The lift must therefore be under way but not yet there.
    Seconds(1.0f);
    const float part = lift.transform().position().y;
    EXPECT_GT(part, 0.05f);
    EXPECT_LT(part, 4);
    Seconds(1.5f);
    EXPECT_NEAR(lift.transform().position().y, 4, 1e-3f) << "it stops at its last position";
    EXPECT_TRUE(Find<track::ScriptActivate>("Call")->hasTriggered());
}

TEST_F(Track, ToggleOnOffTwoSecondsOnThreeOffWithItsCollider) {
    Spawn(R"({"name": "Steam", "components": [{"type": "ToggleOnOff", "_OnTime": 2, "_OffTime": 3, "_ParticleSystem": {"ref": "Jet"}}],
              "children": [{"name": "Jet", "tag": "Steam", "shape": {"type": "box", "size": [1, 3, 1], "visible": false}, "trigger": true,
                            "components": [{"type": "ParticleEmitter", "space": "world"}]}]})");
    auto* toggle = Find<track::ToggleOnOff>("Steam");
    auto* jet = Find<ui::ParticleEmitter>("Jet");
    auto* collider = Find<physics::Collider>("Jet");
    std::vector<std::pair<float, bool>> switches;
    // The jet is expected to start switched on. If it started off, the first frame would be
    // recorded as a switch and every later one would move down a place.
    bool was = true;
    for (int i = 1; i <= 8 * 60; ++i) {
        Frames(1);
        if (toggle->isOn() != was) switches.emplace_back(i * kFrame, toggle->isOn());
        was = toggle->isOn();
        EXPECT_EQ(collider->enabled(), toggle->isOn()) << "at " << i * kFrame;
        EXPECT_EQ(jet->isPlaying(), toggle->isOn()) << "at " << i * kFrame;
    }
    ASSERT_GE(switches.size(), 3u);
    // On for 2 s, off until 2 + 3 = 5, on until 5 + 2 = 7. The even entries are switches to off
    // and the odd one a switch to on.
    const float expected[] = {2, 5, 7};
    for (int k = 0; k < 3; ++k) {
        // Each phase restarts its timer on the frame that ends the last one: a frame of slack a switch.
        EXPECT_NEAR(switches[k].first, expected[k], (k + 1.5f) * kFrame) << "switch " << k;
        EXPECT_EQ(switches[k].second, k % 2 == 1);
    }
}

TEST_F(Track, AnimationModPlaysReversedAtTwiceTheSpeedAfterItsDelay) {
    Spawn(R"({"name": "Door", "shape": {"type": "box"},
              "animations": {"clip": "Slide", "clips": [{"name": "Slide", "length": 2,
                             "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 2, "position": [4, 0, 0]}]}]},
              "components": [{"type": "AnimationMod", "_ClipName": "Slide", "_Reverse": true, "_Speed": 2, "_Delay": 0.5}]})");
    GameObject& door = *r.e.Find("Door");
    auto* anim = door.GetComponent<track::Animation>();
    Seconds(0.4f);
    EXPECT_FALSE(anim->isPlaying()) << "stopped for the delay";
    EXPECT_NEAR(door.transform().position().x, 0, 1e-3f);
    Seconds(0.6f);  // 0.5 s of playing at -2: clip time 2 - 1 = 1
    // Halfway between the keys at x 0 and 4. At double speed the door covers 4 m/s, about 0.07 m a
    // frame, so the tolerance allows for nearly four frames.
    EXPECT_NEAR(door.transform().position().x, 2, 0.25f);
    EXPECT_LT(anim->GetState("Slide")->speed, -1.9f);
    // The 2 s clip takes 1 s at this speed, so it ends 1.5 s after the spawn, and this wait goes
    // past that.
    Seconds(1);
    EXPECT_NEAR(door.transform().position().x, 0, 1e-3f) << "back at the clip's start";
    EXPECT_FALSE(anim->isPlaying());
}

TEST_F(Track, DelayedAndReversedClipsStartAsTold) {
    Spawn(R"({"name": "Log", "shape": {"type": "box"}, "components": [{"type": "AnimationDelay", "_Delay": 1}],
              "animations": {"clip": "Swing", "clips": [{"name": "Swing", "length": 1, "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 2, 0]}]}]}})");
    Spawn(R"({"name": "Gate", "shape": {"type": "box"}, "components": [{"type": "AnimationReverser", "_ClipName": "Open"}],
              "animations": {"clip": "Open", "playAutomatically": false, "clips": [{"name": "Open", "length": 1, "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 0, 3]}]}]}})");
    // Half a second is inside the first clip's delay of 1 s and in the middle of the reversed
    // clip, which runs from z 3 towards 0.
    Seconds(0.5f);
    EXPECT_FALSE(Find<track::Animation>("Log")->isPlaying());
    EXPECT_LT(r.e.Find("Gate")->transform().position().z, 2.9f) << "the reversed clip runs from its end";
    EXPECT_GT(r.e.Find("Gate")->transform().position().z, 0.1f);
    // Now 1.25 s in: the delay is over and the clip has run for about a quarter of its second.
    Seconds(0.75f);
    EXPECT_TRUE(Find<track::Animation>("Log")->isPlaying());
    EXPECT_GT(r.e.Find("Log")->transform().position().y, 0.1f);
}

TEST_F(Track, ASoundFromAOneClipListIsAlwaysThatClip) {
    r.FlatGround();
    GameObject& crate = Spawn(Crate("Box", {0, 1.5f, 0}, "Crate", R"(, "components": [{"type": "AudioSource", "playOnAwake": false},
        {"type": "PlaySoundOnCollision", "_AudioToPlay": ["impact_wood"]}])"));
    auto* sound = crate.GetComponent<track::PlaySoundOnCollision>();
    ASSERT_EQ(sound->_AudioToPlay.size(), 1u);
    // Repeated drops matter because a choice that had to differ from the clip before would have
    // nothing left to pick from.
    for (int drop = 0; drop < 3; ++drop) {
        crate.GetComponent<Rigidbody>()->SetPosition({0, 1.5f, 0});
        Seconds(1);
        ASSERT_NE(sound->lastPlayed(), nullptr);
        EXPECT_EQ(sound->lastPlayed(), sound->_AudioToPlay[0].get());
    }
}

TEST_F(Track, ASplashIsThrownUpOnlyForItsLayersAndOnceForAVehicle) {
    Spawn(R"({"name": "Water", "tag": "Water", "position": [0, -1, 0], "shape": {"type": "box", "size": [8, 2, 6]}, "trigger": true,
              "components": [{"type": "Splash", "_SplashPrefab": "Splash", "_PlayerLayer": ["Motorcycle"]}]})");
    Spawn(Crate("Rock", {0, 2, 0}));
    Seconds(1);
    EXPECT_EQ(r.e.Find("Splash"), nullptr) << "the default layer makes no splash";
    // Both wheels start at the same height, so they reach the water's surface at y 0 together,
    // after about 0.55 s.
    GameObject& a = Spawn(Crate("Wheel1", {-1, 2, 0}, "Player", R"(, "layer": "Motorcycle")"));
    GameObject& b = Spawn(Crate("Wheel2", {1, 2, 0}, "Player", R"(, "layer": "Motorcycle")"));
    (void)a;
    (void)b;
    Seconds(0.9f);
    EXPECT_EQ(r.e.FindGameObjectsWithTag("Effect").size(), 1u) << "two bodies in one moment: one splash";
}

TEST_F(Track, TheMoodOwnsItsSettingsWhateverTheOrderOfTheSky) {
    // The sky stands last in the level and so after the mood; its own set-up must leave the mood's
    // exposure and thickness alone.
    Spawn(R"({"name": "L", "children": [
        {"name": "Mood", "components": [{"type": "MoodSetter", "ambientIntensity": 0.4, "sunIntensity": 0.3, "skyExposure": 0.7, "atmosphereThickness": 2.5}]},
        {"name": "Sun", "tag": "Sun", "components": [{"type": "Light", "intensity": 1}]},
        {"name": "Sky", "components": [{"type": "SkySettings", "topColor": [0.1, 0.1, 0.3]}]}]})");
    Frames(1);
    auto& settings = r.e.Service<render::RenderSettings>();
    EXPECT_FLOAT_EQ(settings.ambientIntensity, 0.4f);
    EXPECT_FLOAT_EQ(r.e.FindWithTag("Sun")->GetComponent<render::Light>()->intensity, 0.3f);
    EXPECT_FLOAT_EQ(settings.sky.GetFloat("_Exposure"), 0.7f);
    EXPECT_FLOAT_EQ(settings.sky.GetFloat("_AtmosphereThickness"), 2.5f);
    EXPECT_FLOAT_EQ(settings.sky.topColor.b, 0.3f) << "the sky's colours are the sky's";
    // Enabling the sky again later changes no mood value.
    GameObject& sky = r.e.Find("L")->transform().Find("Sky")->gameObject();
    // Switching the object off and on runs the sky's enabling a second time, now long after the
    // mood has set its values.
    sky.SetActive(false);
    sky.SetActive(true);
    EXPECT_FLOAT_EQ(settings.sky.GetFloat("_Exposure"), 0.7f);
    EXPECT_FLOAT_EQ(settings.ambientIntensity, 0.4f);
}
