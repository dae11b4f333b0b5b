// The track objects and the position tween in level files, and the rules a level keeps for them.
//
//   Booster                 _Amount
//   FanController           _Strength (read, but every fan blows with its fixed strength)
//   MineController          _Explosion (an effect of data/effects by name), _Force
//   ConveyorController      materialIndex, uvAnimationRate [u, v], textureName, speed
//   FlipperController       _TimerMax
//   RigidbodyMoveOnTrigger  _ObjectsToEnable [{"ref"}, ...] (objects with a Rigidbody), _ForceToAdd
//   RestrainRigidbody       _Axis [x, y, z]
//   ResetDynamicObject      _ResetTimer
//   ActivateOnTrigger       (no fields: it hides its own descendants)
//   ScriptActivate          (no fields: it holds back the TweenPosition on its object or a parent)
//   PlaySoundOnCollision    _AudioToPlay ["sound", ...] (sounds of data/audio by name)
//   ToggleOnOff             _OnTime, _OffTime, _ParticleSystem {"ref"} (an object with a
//                           ParticleEmitter, and the collider switched with it)
//   Splash                  _SplashPrefab (an effect by name), _PlayerLayer (a mask, or a list of
//                           layer names)
//   AnimationDelay          _Delay
//   AnimationMod            _ClipName, _Reverse, _Speed, _Delay
//   AnimationReverser       _ClipName
//   MoodSetter              ambientIntensity, sunIntensity, skyExposure, atmosphereThickness
//   EffectBurst             emitters [{"ref"}, ...], flash {"ref"} (a Light), flashIntensity,
//                           flashTime, sound, shake, shakeTime, lifetime
//   TweenPosition           positions [[x, y, z], ...] (at least two), duration, delay,
//                           ease ("linear", "easeIn", "easeOut", "easeInOut"),
//                           style ("once", "loop", "pingPong")
//
// A field of the wrong type refuses the level (the file, the object and the member are named), as
// do: a trigger component on an object without a trigger volume, or on one the rider would crash
// on (untagged or "Ground"); a ScriptActivate without a tween; a MoodSetter in a level without a
// light tagged "Sun"; an unknown sound or effect.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "content/Content.h"
#include "content/ContentDetail.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Files.h"
#include "platform/engine/GameObject.h"
#include "platform/kits/TweenPosition.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Light.h"
#include "platform/ui/ParticleEmitter.h"
#include "track/Effects.h"
#include "track/Hazards.h"

namespace content::detail {

using engine::Fields;
using engine::Json;

namespace {

// The forms a field's value can take; CheckField has a case for each. A new kind needs its own
// case there, because one without it would drop to the last return and pass unchecked.
enum class Kind { Number, Bool, Text, Vec2, Vec3, Ref, Refs, Sound, Sounds, Effect, LayerMask, Vectors, Ease, Style };

// One field a component may carry, and the form it must have when it is present.
struct Rule {
    const char* field;
    Kind kind;
};

// What CheckObject holds a component of this type to. An entry that leaves out the flag gets
// false, so the tests for a trigger volume and its tag are skipped for that type.
struct Schema {
    const char* type;
    std::vector<Rule> rules;
    bool trigger = false;  // reacts to its object's trigger volume
};

// The table is built on the first call and kept until the program ends, so the pointers SchemaOf
// returns into it stay valid. Its type and field names must match those in RegisterTrackComponents
// letter for letter: a field named here is checked, a field named there is read, and neither list
// looks at the other.
const std::vector<Schema>& Schemas() {
    static const std::vector<Schema> schemas{
        {"Booster", {{"_Amount", Kind::Number}}, true},
        {"FanController", {{"_Strength", Kind::Number}}, true},
        {"MineController", {{"_Explosion", Kind::Effect}, {"_Force", Kind::Number}}, true},
        {"ConveyorController",
         {{"materialIndex", Kind::Number}, {"uvAnimationRate", Kind::Vec2}, {"textureName", Kind::Text}, {"speed", Kind::Number}}},
        {"FlipperController", {{"_TimerMax", Kind::Number}}},
        {"RigidbodyMoveOnTrigger", {{"_ObjectsToEnable", Kind::Refs}, {"_ForceToAdd", Kind::Vec3}}, true},
        {"RestrainRigidbody", {{"_Axis", Kind::Vec3}}},
        {"ResetDynamicObject", {{"_ResetTimer", Kind::Number}}},
        {"ActivateOnTrigger", {}, true},
        {"ScriptActivate", {}, true},
        {"PlaySoundOnCollision", {{"_AudioToPlay", Kind::Sounds}}},
        {"ToggleOnOff", {{"_OnTime", Kind::Number}, {"_OffTime", Kind::Number}, {"_ParticleSystem", Kind::Ref}}},
        {"Splash", {{"_SplashPrefab", Kind::Effect}, {"_PlayerLayer", Kind::LayerMask}}, true},
        {"AnimationDelay", {{"_Delay", Kind::Number}}},
        {"AnimationMod", {{"_ClipName", Kind::Text}, {"_Reverse", Kind::Bool}, {"_Speed", Kind::Number}, {"_Delay", Kind::Number}}},
        {"AnimationReverser", {{"_ClipName", Kind::Text}}},
        {"MoodSetter",
         {{"ambientIntensity", Kind::Number}, {"sunIntensity", Kind::Number}, {"skyExposure", Kind::Number},
          {"atmosphereThickness", Kind::Number}}},
        {"EffectBurst",
         {{"emitters", Kind::Refs}, {"flash", Kind::Ref}, {"flashIntensity", Kind::Number}, {"flashTime", Kind::Number},
          {"sound", Kind::Sound}, {"shake", Kind::Number}, {"shakeTime", Kind::Number}, {"lifetime", Kind::Number}}},
        {"TweenPosition",
         {{"positions", Kind::Vectors}, {"duration", Kind::Number}, {"delay", Kind::Number}, {"ease", Kind::Ease},
          {"style", Kind::Style}}},
    };
    return schemas;
}

// Scans the table from the top. A type that is not in it gives null, and CheckObject then passes
// over the component without a message, so lights and colliders, for instance, are not judged by
// these rules.
const Schema* SchemaOf(const std::string& type) {
    for (const Schema& s : Schemas())
        if (type == s.type) return &s;
    return nullptr;
}

// Tests the form alone, not whether the path leads to an object. The member is looked for before
// the subscript, since a const JSON object must not be indexed by a missing key.
bool IsRef(const Json& j) { return j.is_object() && j.contains("ref") && j["ref"].is_string(); }

// Joins the name as it stands, which is why CheckField asks PlainName before it comes here.
std::filesystem::path EffectFile(const std::string& name) { return engine::DataDir() / "effects" / (name + ".json"); }

// Sounds and effects are named, never given as paths (level files come from players too).
bool PlainName(const std::string& name) {
    // No dot or slash is among the allowed characters, so a name cannot lead out of its folder
    // once it is joined to a path: "../a" fails at its first character. The explicit ranges keep
    // the answer independent of the locale. An empty name and one of 65 characters are both
    // refused.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

bool SoundExists(const std::string& name) {
    // PlainName comes first, so the disk is not asked about a name it turns down. Only the
    // presence of the file is tested, not its content.
    return PlainName(name) && std::filesystem::exists(engine::DataDir() / "audio" / (name + ".wav"));
}

// Returns an empty string when the field is fine. A message starts with the field's name, so that
// CheckObject can set it right after the component's label and a dot.
std::string CheckField(const Json& c, const Rule& r) {
    auto it = c.find(r.field);
    // A missing field is no error, whatever its kind. The one field that must be there, the
    // positions of a TweenPosition, is demanded in CheckObject.
    if (it == c.end()) return {};
    const Json& v = *it;
    const std::string key = r.field;
    switch (r.kind) {
        case Kind::Number: return ExpectNumber(c, key);
        case Kind::Bool: return ExpectBool(c, key);
        case Kind::Text: return ExpectText(c, key);
        case Kind::Vec2: return ExpectVec(c, key, 2);
        case Kind::Vec3: return ExpectVec(c, key, 3);
        case Kind::Ref: return IsRef(v) ? std::string() : key + ": expected {\"ref\": \"path\"}";
        case Kind::Refs:
            if (!v.is_array()) return key + ": expected a list of {\"ref\": \"path\"}";
            for (const Json& e : v)
                if (!IsRef(e)) return key + ": expected a list of {\"ref\": \"path\"}";
            return {};
        case Kind::Sound:
            if (!v.is_string()) return key + ": expected the name of a sound";
            // An empty name fails too, because PlainName refuses it; a burst without a sound has
            // to leave the field out.
            return SoundExists(v.get<std::string>()) ? std::string() : key + ": no sound \"" + v.get<std::string>() + "\" in data/audio";
        case Kind::Sounds:
            if (!v.is_array()) return key + ": expected a list of sound names";
            for (const Json& e : v) {
                // The type is tested before the text is taken, since asking a JSON value of
                // another type for a string throws.
                if (!e.is_string()) return key + ": expected a list of sound names";
                if (!SoundExists(e.get<std::string>())) return key + ": no sound \"" + e.get<std::string>() + "\" in data/audio";
            }
            return {};
        case Kind::Effect:
            if (!v.is_string()) return key + ": expected the name of an effect";
            // Unlike a sound, an effect may be an empty text, which passes without a look at the
            // disk. Other names must be plain and have a file.
            if (v.get<std::string>().empty() ||
                (PlainName(v.get<std::string>()) && std::filesystem::exists(EffectFile(v.get<std::string>()))))
                return {};
            return key + ": no effect \"" + v.get<std::string>() + "\" in data/effects";
        case Kind::LayerMask:
            // An integer is taken as the finished mask. In a list, one unknown name is an error
            // here, whereas ReadLayerMask would just leave it out. An empty list passes and later
            // reads as a mask of no layers.
            if (v.is_number_integer()) return {};
            if (v.is_array()) {
                for (const Json& e : v)
                    if (!e.is_string() || LayerFromName(e.get<std::string>()) < 0)
                        return key + ": expected a layer mask or a list of layer names";
                return {};
            }
            return key + ": expected a layer mask or a list of layer names";
        case Kind::Vectors: {
            if (!v.is_array() || v.size() < 2) return key + ": a tween needs at least two positions [x, y, z]";
            // Scratch space for ReadFloats: only its answer matters here, and the numbers are read
            // again when the component is filled.
            float p[3];
            for (const Json& e : v)
                if (!ReadFloats(e, 3, p)) return key + ": expected a list of [x, y, z]";
            return {};
        }
        case Kind::Ease: return ExpectOneOf(c, key, {"linear", "easeIn", "easeOut", "easeInOut"});
        case Kind::Style: return ExpectOneOf(c, key, {"once", "loop", "pingPong"});
    }
    return {};
}

// Accepts a trigger volume written in either of two ways: the object's own "trigger" flag together
// with a shape, or a collider component with isTrigger set. A shape with "collider": false does
// not count, and then the components decide.
bool HasTriggerVolume(const Json& obj) {
    if (obj.value("trigger", false) && obj.contains("shape") && obj["shape"].is_object() &&
        obj["shape"].value("collider", true))
        return true;
    auto it = obj.find("components");
    if (it == obj.end() || !it->is_array()) return false;
    for (const Json& c : *it) {
        const std::string type = c.value("type", "");
        // The length test keeps size() - 8 from wrapping around on short names. "BoxCollider" has
        // 11 characters, so the comparison starts at 3 and matches. A bare "Collider" has exactly
        // 8 and is not taken.
        if (type.size() > 8 && type.compare(type.size() - 8, 8, "Collider") == 0 && c.value("isTrigger", false)) return true;
    }
    return false;
}

// Works on the raw JSON, before there are components to ask. A missing component list, or one that
// is not a list, simply means no.
bool HasType(const Json& obj, const char* type) {
    auto it = obj.find("components");
    if (it == obj.end() || !it->is_array()) return false;
    for (const Json& c : *it)
        if (c.is_object() && c.value("type", "") == type) return true;
    return false;
}

// The tag and the Light must sit on the same object; a "Sun" whose Light is on a child does not
// count. The search goes down the tree and stops at the first match.
bool HasSunLight(const Json& obj) {
    if (obj.value("tag", "") == "Sun" && HasType(obj, "Light")) return true;
    auto it = obj.find("children");
    if (it == obj.end() || !it->is_array()) return false;
    for (const Json& child : *it)
        if (HasSunLight(child)) return true;
    return false;
}

// Checks an object before its children and returns the first problem found, or an empty string.
// `ancestors` holds the chain from the root down to the parent, without `obj` itself; its pointers
// lead into the JSON tree, which must not change during the walk. `root` is passed along unchanged
// for rules that concern the whole level.
std::string CheckObject(const Json& obj, const std::string& path, std::vector<const Json*>& ancestors, const Json& root) {
    auto comps = obj.find("components");
    if (comps != obj.end() && comps->is_array()) {
        for (std::size_t i = 0; i < comps->size(); ++i) {
            const Json& c = (*comps)[i];
            const Schema* schema = c.is_object() ? SchemaOf(c.value("type", "")) : nullptr;
            if (!schema) continue;
            // With the field's message added this ends like "components[1] (Splash)._PlayerLayer:
            // expected a layer mask or a list of layer names".
            const std::string at = Where(path, obj) + ": components[" + std::to_string(i) + "] (" + schema->type + ")";
            for (const Rule& r : schema->rules) {
                std::string err = CheckField(c, r);
                if (!err.empty()) return at + "." + err;
            }
            if (schema->trigger) {
                if (!HasTriggerVolume(obj)) return at + ": needs a trigger volume on its object (\"trigger\": true and a shape)";
                // An object without a tag is treated as "Untagged", so leaving the tag out is
                // refused just like writing it.
                const std::string tag = obj.value("tag", std::string("Untagged"));
                if (tag == "Untagged" || tag == "Ground")
                    return at + ": its trigger volume must not be tagged \"" + tag + "\" (the rider crashes on it)";
            }
            // The type is a plain character pointer; wrapping it in a string makes == compare the
            // text and not the addresses.
            if (std::string(schema->type) == "ScriptActivate") {
                bool tween = HasType(obj, "TweenPosition");
                // The object itself is not in the chain, so it was asked separately above. A tween
                // on a sibling or a child does not help.
                for (const Json* a : ancestors) tween = tween || HasType(*a, "TweenPosition");
                if (!tween) return at + ": needs a TweenPosition on its object or a parent";
            }
            // CheckField lets a missing field pass, so its absence is caught here. A list that is
            // too short or badly formed has already been refused by the loop over the rules.
            if (std::string(schema->type) == "TweenPosition" && !c.contains("positions"))
                return at + ".positions: a tween needs at least two positions [x, y, z]";
            // The search starts at the root, so the sun may stand anywhere in the level, even
            // after this object.
            if (std::string(schema->type) == "MoodSetter" && !HasSunLight(root))
                return at + ": the level has no object tagged \"Sun\" with a Light";
        }
    }
    auto kids = obj.find("children");
    if (kids == obj.end() || !kids->is_array()) return {};
    // Pushed only once there are children to visit, so the early return above leaves the chain
    // balanced. An error below returns without the pop, but then each caller returns at once too
    // and the chain is not read again.
    ancestors.push_back(&obj);
    for (std::size_t i = 0; i < kids->size(); ++i) {
        // The root has an empty path and adds no dot: its third child is "children[2]", and the
        // first child of that one "children[2].children[0]".
        const std::string child = (path.empty() ? "" : path + ".") + "children[" + std::to_string(i) + "]";
        std::string err = CheckObject((*kids)[i], child, ancestors, root);
        if (!err.empty()) return err;
    }
    ancestors.pop_back();
    return {};
}

// A missing key leaves `out` as it was, while an empty list clears it. Clips that do not load are
// left out, so the list never gains a null entry and users need not test for one.
void ReadSounds(const Fields& f, const std::string& key, std::vector<std::shared_ptr<const audio::AudioClip>>& out) {
    std::vector<std::string> names;
    f.Get(key, names);
    if (!f.Has(key)) return;
    out.clear();
    for (const std::string& n : names)
        if (auto clip = audio::AudioClip::LoadNamed(n)) out.push_back(std::move(clip));
}

// Sets one bit for each named layer: layers 3 and 8 give 8 | 256 = 264. The fallback serves only a
// value that is neither an integer nor a list; an empty list gives 0.
int ReadLayerMask(const Json& j, int fallback) {
    if (j.is_number_integer()) return j.get<int>();
    if (!j.is_array()) return fallback;
    int mask = 0;
    for (const Json& e : j)
        if (e.is_string())
            if (int layer = LayerFromName(e.get<std::string>()); layer >= 0) mask |= 1 << layer;
    return mask;
}

}  // namespace

// The root is passed twice, as the first object to check and as the tree to search for the sun. An
// empty result means that these rules found nothing to refuse.
std::string CheckTrackObjects(const Json& root) {
    std::vector<const Json*> ancestors;
    return CheckObject(root, "", ancestors, root);
}

std::filesystem::path EffectTemplateFile(const std::string& name) { return EffectFile(name); }

// Ties each type name to its class and to a function that copies the fields from JSON into the
// component. These readers report no errors; wrong types and unknown names are reported by
// CheckTrackObjects, so a new field needs a rule in Schemas() as well.
void RegisterTrackComponents(engine::ComponentRegistry& registry) {
    using namespace track;
    registry.Register<Booster>("Booster", [](Booster& c, const Fields& f) { f.Get("_Amount", c._Amount); });
    registry.Register<FanController>("FanController", [](FanController& c, const Fields& f) { f.Get("_Strength", c._Strength); });
    registry.Register<MineController>("MineController", [](MineController& c, const Fields& f) {
        f.Get("_Explosion", c._Explosion);
        f.Get("_Force", c._Force);
    });
    registry.Register<ConveyorController>("ConveyorController", [](ConveyorController& c, const Fields& f) {
        f.Get("materialIndex", c.materialIndex);
        f.Get("uvAnimationRate", c.uvAnimationRate);
        f.Get("textureName", c.textureName);
        f.Get("speed", c.speed);
    });
    registry.Register<FlipperController>("FlipperController", [](FlipperController& c, const Fields& f) {
        f.Get("_TimerMax", c._TimerMax);
    });
    registry.Register<RigidbodyMoveOnTrigger>("RigidbodyMoveOnTrigger", [](RigidbodyMoveOnTrigger& c, const Fields& f) {
        f.GetRefs("_ObjectsToEnable", c._ObjectsToEnable);
        f.Get("_ForceToAdd", c._ForceToAdd);
    });
    registry.Register<RestrainRigidbody>("RestrainRigidbody", [](RestrainRigidbody& c, const Fields& f) { f.Get("_Axis", c._Axis); });
    registry.Register<ResetDynamicObject>("ResetDynamicObject", [](ResetDynamicObject& c, const Fields& f) {
        f.Get("_ResetTimer", c._ResetTimer);
    });
    registry.Register<ActivateOnTrigger>("ActivateOnTrigger");
    registry.Register<ScriptActivate>("ScriptActivate");
    registry.Register<PlaySoundOnCollision>("PlaySoundOnCollision", [](PlaySoundOnCollision& c, const Fields& f) {
        ReadSounds(f, "_AudioToPlay", c._AudioToPlay);
    });
    registry.Register<ToggleOnOff>("ToggleOnOff", [](ToggleOnOff& c, const Fields& f) {
        f.Get("_OnTime", c._OnTime);
        f.Get("_OffTime", c._OffTime);
        f.GetRef("_ParticleSystem", c._ParticleSystem);
    });
    registry.Register<Splash>("Splash", [](Splash& c, const Fields& f) {
        f.Get("_SplashPrefab", c._SplashPrefab);
        // The key is tested before the JSON is indexed by it. The component's present mask is the
        // fallback, so a level that leaves the field out keeps it.
        if (f.Has("_PlayerLayer")) c._PlayerLayer = ReadLayerMask(f.json()["_PlayerLayer"], c._PlayerLayer);
    });
    registry.Register<AnimationDelay>("AnimationDelay", [](AnimationDelay& c, const Fields& f) { f.Get("_Delay", c._Delay); });
    registry.Register<AnimationMod>("AnimationMod", [](AnimationMod& c, const Fields& f) {
        f.Get("_ClipName", c._ClipName);
        f.Get("_Reverse", c._Reverse);
        f.Get("_Speed", c._Speed);
        f.Get("_Delay", c._Delay);
    });
    registry.Register<AnimationReverser>("AnimationReverser", [](AnimationReverser& c, const Fields& f) {
        f.Get("_ClipName", c._ClipName);
    });
    registry.Register<MoodSetter>("MoodSetter", [](MoodSetter& c, const Fields& f) {
        f.Get("ambientIntensity", c.ambientIntensity);
        f.Get("sunIntensity", c.sunIntensity);
        f.Get("skyExposure", c.skyExposure);
        f.Get("atmosphereThickness", c.atmosphereThickness);
    });
    registry.Register<EffectBurst>("EffectBurst", [](EffectBurst& c, const Fields& f) {
        f.GetRefs("emitters", c.emitters);
        f.GetRef("flash", c.flash);
        f.Get("flashIntensity", c.flashIntensity);
        f.Get("flashTime", c.flashTime);
        std::string sound;
        f.Get("sound", sound);
        // The local text stays empty when the field is missing, and then the component's own clip
        // is left alone.
        if (!sound.empty()) c.sound = audio::AudioClip::LoadNamed(sound);
        f.Get("shake", c.shake);
        f.Get("shakeTime", c.shakeTime);
        f.Get("lifetime", c.lifetime);
    });
    registry.Register<kits::TweenPosition>("TweenPosition", [](kits::TweenPosition& c, const Fields& f) {
        f.Get("positions", c.positions);
        f.Get("duration", c.duration);
        f.Get("delay", c.delay);
        std::string ease, style;
        f.Get("ease", ease);
        f.Get("style", style);
        using T = kits::TweenPosition;
        // Only the names that change something have a branch. "linear", "once" and a missing field
        // set nothing, so they rest on the values a new TweenPosition starts with.
        if (ease == "easeIn") c.ease = T::Ease::EaseIn;
        else if (ease == "easeOut") c.ease = T::Ease::EaseOut;
        else if (ease == "easeInOut") c.ease = T::Ease::EaseInOut;
        if (style == "loop") c.style = T::Style::Loop;
        else if (style == "pingPong") c.style = T::Style::PingPong;
    });
}

}  // namespace content::detail
