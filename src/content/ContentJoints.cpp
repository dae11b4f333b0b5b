// Joints and particle emitters in level and vehicle files.
//
//   ConfigurableJoint  connectedBody {"ref": path}, anchor, axis, secondaryAxis,
//                      autoConfigureConnectedAnchor, connectedAnchor, breakForce, breakTorque,
//                      enableCollision, xMotion/yMotion/zMotion/angularXMotion/angularYMotion/
//                      angularZMotion ("locked", "limited", "free"), linearLimit,
//                      lowAngularXLimit, highAngularXLimit, angularYLimit, angularZLimit (each
//                      {"limit", "bounciness"} or a bare number), linearLimitSpring,
//                      angularXLimitSpring, angularYZLimitSpring ({"spring", "damper"})
//   CharacterJoint     the common joint fields, swingAxis, lowTwistLimit, highTwistLimit,
//                      swing1Limit, swing2Limit, twistLimitSpring, swingLimitSpring
//   ParticleEmitter    space ("auto", "screen", "world"), simulationSpace ("local", "world"),
//                      playOnAwake, looping, duration, startLifetime/startSpeed/startSize
//                      ([min, max] or a number), startColor, startColor2, gravity, maxParticles,
//                      rateOverTime, direction, spreadAngle, radius, bursts [{"time", "count",
//                      "cycles", "interval"}, ...], colorOverLifetime [{"time", "color"}, ...]

#include "content/ContentDetail.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/ConfigurableJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/ParticleEmitter.h"

namespace content::detail {

using engine::Fields;
using engine::Json;

namespace {

// An absent key leaves `out` as the component had it, so the joint's own default motion holds. Any
// text other than the three words is reported through Problem and also leaves `out` alone.
void ReadMotion(const Fields& f, const std::string& key, physics::ConfigurableJointMotion& out) {
    if (!f.Has(key)) return;
    std::string m;
    f.Get(key, m);
    if (m == "locked") out = physics::ConfigurableJointMotion::Locked;
    else if (m == "limited") out = physics::ConfigurableJointMotion::Limited;
    else if (m == "free") out = physics::ConfigurableJointMotion::Free;
    else f.Problem(key, "expected \"locked\", \"limited\" or \"free\"");
}

// A bare number sets only `limit`: with "linearLimit": 0.5 the limit becomes 0.5, while bounciness
// and contactDistance keep the values the joint already had. The object form can set all three.
void ReadLimit(const Fields& f, const std::string& key, physics::SoftJointLimit& out) {
    if (!f.Has(key)) return;
    const Json& j = f.json()[key];
    if (j.is_number()) {
        out.limit = j.get<float>();
        return;
    }
    if (!j.is_object()) return f.Problem(key, "expected a number or {\"limit\", \"bounciness\"}");
    // The nested Fields carries the parent path plus the key, so a problem inside the limit is
    // reported below "linearLimit" and not against the whole component.
    Fields sub(j, f.path() + "." + key, nullptr);
    sub.Get("limit", out.limit);
    sub.Get("bounciness", out.bounciness);
    sub.Get("contactDistance", out.contactDistance);
}

// Unlike ReadLimit, this takes no bare number; one is reported as a problem and the spring stays
// as it was.
void ReadSpring(const Fields& f, const std::string& key, physics::SoftJointLimitSpring& out) {
    if (!f.Has(key)) return;
    const Json& j = f.json()[key];
    if (!j.is_object()) return f.Problem(key, "expected {\"spring\", \"damper\"}");
    Fields sub(j, f.path() + "." + key, nullptr);
    sub.Get("spring", out.spring);
    sub.Get("damper", out.damper);
}

// Reads what both joint types have in common, through their base class; each reader calls it first
// and then adds the members of its own type.
void ReadJoint(physics::Joint& joint, const Fields& f) {
    // The callback captures this pointer by value, so it needs nothing from this function's stack
    // should it run after ReadJoint has returned. The joint itself must still exist at that
    // moment.
    physics::Joint* target = &joint;
    f.GetObject("connectedBody", [target](engine::GameObject* o) {
        // The reference names an object, but a joint connects to a body, so the object's Rigidbody
        // is looked up here. A null object gives a null connected body.
        target->SetConnectedBody(o ? o->GetComponent<physics::Rigidbody>() : nullptr);
    });
    f.Get("anchor", joint.anchor);
    f.Get("axis", joint.axis);
    f.Get("autoConfigureConnectedAnchor", joint.autoConfigureConnectedAnchor);
    f.Get("connectedAnchor", joint.connectedAnchor);
    f.Get("breakForce", joint.breakForce);
    f.Get("breakTorque", joint.breakTorque);
    f.Get("enableCollision", joint.enableCollision);
}

// A number is a range without spread: 2 sets min and max to 2, while [1, 3] sets min 1 and max 3.
// A list of any other length is reported and leaves the range unchanged.
void ReadRange(const Fields& f, const std::string& key, ui::ParticleEmitter::Range& out) {
    if (!f.Has(key)) return;
    const Json& j = f.json()[key];
    float v[2];
    if (j.is_number()) {
        out.min = out.max = j.get<float>();
    } else if (ReadFloats(j, 2, v)) {
        out.min = v[0];
        out.max = v[1];
    } else {
        f.Problem(key, "expected a number or [min, max]");
    }
}

// Reads each object of the list `key` (absent or not a list: nothing).
template <class F>
void ForEachEntry(const Fields& f, const std::string& key, F&& read) {
    if (!f.Has(key) || !f.json()[key].is_array()) return;
    const Json& list = f.json()[key];
    // Each entry gets its own path, such as "bursts[2]" below the emitter, so a problem points at
    // the right element. The Fields is a temporary: `read` must finish with it before returning.
    for (std::size_t i = 0; i < list.size(); ++i) read(Fields(list[i], f.path() + "." + key + "[" + std::to_string(i) + "]", nullptr));
}

}  // namespace

void RegisterJointsAndEffects(engine::ComponentRegistry& registry) {
    registry.Register<physics::ConfigurableJoint>("ConfigurableJoint", [](physics::ConfigurableJoint& j, const Fields& f) {
        ReadJoint(j, f);
        f.Get("secondaryAxis", j.secondaryAxis);
        ReadMotion(f, "xMotion", j.xMotion);
        ReadMotion(f, "yMotion", j.yMotion);
        ReadMotion(f, "zMotion", j.zMotion);
        ReadMotion(f, "angularXMotion", j.angularXMotion);
        ReadMotion(f, "angularYMotion", j.angularYMotion);
        ReadMotion(f, "angularZMotion", j.angularZMotion);
        ReadLimit(f, "linearLimit", j.linearLimit);
        ReadSpring(f, "linearLimitSpring", j.linearLimitSpring);
        ReadLimit(f, "lowAngularXLimit", j.lowAngularXLimit);
        ReadLimit(f, "highAngularXLimit", j.highAngularXLimit);
        ReadLimit(f, "angularYLimit", j.angularYLimit);
        ReadLimit(f, "angularZLimit", j.angularZLimit);
        ReadSpring(f, "angularXLimitSpring", j.angularXLimitSpring);
        ReadSpring(f, "angularYZLimitSpring", j.angularYZLimitSpring);
    });
    registry.Register<physics::CharacterJoint>("CharacterJoint", [](physics::CharacterJoint& j, const Fields& f) {
        ReadJoint(j, f);
        f.Get("swingAxis", j.swingAxis);
        ReadLimit(f, "lowTwistLimit", j.lowTwistLimit);
        ReadLimit(f, "highTwistLimit", j.highTwistLimit);
        ReadLimit(f, "swing1Limit", j.swing1Limit);
        ReadLimit(f, "swing2Limit", j.swing2Limit);
        ReadSpring(f, "twistLimitSpring", j.twistLimitSpring);
        ReadSpring(f, "swingLimitSpring", j.swingLimitSpring);
    });
    registry.Register<ui::ParticleEmitter>("ParticleEmitter", [](ui::ParticleEmitter& p, const Fields& f) {
        std::string s;
        // `s` stays empty when the file has no "space", and empty text matches no branch, so the
        // emitter keeps its own default without a problem being reported.
        f.Get("space", s);
        if (s == "screen") p.space = ui::ParticleEmitter::Space::Screen;
        else if (s == "world") p.space = ui::ParticleEmitter::Space::World;
        else if (s == "auto") p.space = ui::ParticleEmitter::Space::Auto;
        else if (!s.empty()) f.Problem("space", "expected \"auto\", \"screen\" or \"world\"");
        // Both settings share `s`. Without the clear, an emitter with "space": "world" and no
        // "simulationSpace" would also be set to simulate in world space, and "screen" would be
        // reported as a wrong simulationSpace.
        s.clear();
        f.Get("simulationSpace", s);
        if (s == "local") p.simulationSpace = ui::ParticleEmitter::SimulationSpace::Local;
        else if (s == "world") p.simulationSpace = ui::ParticleEmitter::SimulationSpace::World;
        else if (!s.empty()) f.Problem("simulationSpace", "expected \"local\" or \"world\"");
        f.Get("playOnAwake", p.playOnAwake);
        f.Get("looping", p.looping);
        f.Get("duration", p.duration);
        ReadRange(f, "startLifetime", p.startLifetime);
        ReadRange(f, "startSpeed", p.startSpeed);
        ReadRange(f, "startSize", p.startSize);
        f.Get("startColor", p.startColor);
        // Has to stand between the two reads: a file that gives only startColor then gets the same
        // colour at both ends, while a startColor2 in the file still replaces the copy.
        p.startColor2 = p.startColor;
        f.Get("startColor2", p.startColor2);
        f.Get("gravity", p.gravity);
        f.Get("maxParticles", p.maxParticles);
        f.Get("rateOverTime", p.emission.rateOverTime);
        f.Get("direction", p.shape.direction);
        f.Get("spreadAngle", p.shape.spreadAngle);
        f.Get("radius", p.shape.radius);
        // The file's list replaces the bursts the emitter already holds instead of adding to them.
        // Without the key they stay; a value that is not a list leaves none, since ForEachEntry
        // then reads nothing.
        if (f.Has("bursts")) p.emission.bursts.clear();
        ForEachEntry(f, "bursts", [&](const Fields& b) {
            // A fresh Burst for each entry, so a member left out takes the type's default and not
            // the value of the entry before.
            ui::ParticleEmitter::Burst burst;
            b.Get("time", burst.time);
            b.Get("count", burst.count);
            b.Get("cycles", burst.cycles);
            b.Get("interval", burst.interval);
            p.emission.bursts.push_back(burst);
        });
        // Same rule as for the bursts: a given list replaces the old keys, an absent one keeps
        // them. Keys are stored in file order.
        if (f.Has("colorOverLifetime")) p.colorOverLifetime.clear();
        ForEachEntry(f, "colorOverLifetime", [&](const Fields& k) {
            ui::ParticleEmitter::GradientKey key;
            k.Get("time", key.time);
            k.Get("color", key.color);
            p.colorOverLifetime.push_back(key);
        });
    });
}

}  // namespace content::detail
