// The platform components that level and vehicle files can add, with their public fields.
//
//   Rigidbody          mass, drag, angularDrag, useGravity, isKinematic, constraints (a list of
//                      "FreezePositionX" ... "FreezeRotationZ", "FreezePosition", "FreezeRotation",
//                      "FreezeAll", or the combined number), freezeRotation, interpolation ("none",
//                      "interpolate", "extrapolate"), collisionDetection ("discrete", "continuous",
//                      "continuousDynamic", "continuousSpeculative"), maxAngularVelocity,
//                      centerOfMass [x, y, z], inertiaTensor [x, y, z], detectCollisions
//   BoxCollider        center, size, isTrigger, friction, bounciness
//   SphereCollider     center, radius, isTrigger, friction, bounciness
//   CapsuleCollider    center, radius, height, direction (0/1/2 or "x"/"y"/"z"), isTrigger, ...
//   CylinderCollider   center, radius, height, direction, isTrigger, ...
//   MeshCollider       vertices [[x, y, z], ...], indices [...], convex, isTrigger, ...
//   MeshRenderer       mesh ("box", "sphere", "cylinder", "capsule", "ramp", "quad", "plane"),
//                      axis, radius and length (capsule), size, center, color, emission,
//                      specular, shininess, unlit
//   Light              lightType ("directional", "point"), color, intensity, range
//   AudioSource        clip (a sound of data/audio by name), volume, pitch, loop, playOnAwake, mute
//   SplinePath         points [[x, y, z], ...] (local to the object)
//   MessageSign        text
//   SkySettings        topColor, horizonColor, groundColor, sunSize, fog (the lighting mood is
//                      the MoodSetter's: ContentTrack.cpp)
// Joints and particle emitters: see ContentJoints.cpp.

#include <string>
#include <type_traits>

#include "content/ContentDetail.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/kits/MessageSign.h"
#include "platform/kits/SplinePath.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Light.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "track/SkySettings.h"

namespace content::detail {

using engine::Fields;
using engine::Json;
using engine::Vec3;

namespace {

// A name that files may use and the bits it stands for; values are combined with a bitwise or.
struct Named {
    const char* name;
    unsigned value;
};
// The last three names are sums of the single ones: 2 + 4 + 8 = 14 for positions, 16 + 32 + 64 =
// 112 for rotations, and 14 + 112 = 126 for both. ReadRigidbody casts the result straight to
// physics::RigidbodyConstraints, so the numbers must agree with that type.
constexpr Named kConstraints[] = {
    {"None", 0},
    {"FreezePositionX", 2},
    {"FreezePositionY", 4},
    {"FreezePositionZ", 8},
    {"FreezeRotationX", 16},
    {"FreezeRotationY", 32},
    {"FreezeRotationZ", 64},
    {"FreezePosition", 14},
    {"FreezeRotation", 112},
    {"FreezeAll", 126},
};

// Reads either form of the constraints, a number or a list of names. Use `out` only when the
// result is true: a list that fails halfway has already changed it. An empty list is valid and
// gives 0.
bool ConstraintValue(const Json& j, unsigned& out) {
    // Negative numbers and fractions such as 2.5 fail both tests, and as they are not arrays
    // either, they are refused below.
    if (j.is_number_unsigned() || (j.is_number_integer() && j.get<long long>() >= 0)) {
        // The mask keeps only bits that the table names: 127 becomes 126, and 129 (128 + 1)
        // becomes 0.
        out = j.get<unsigned>() & 126u;
        return true;
    }
    if (!j.is_array()) return false;
    out = 0;
    for (const auto& e : j) {
        if (!e.is_string()) return false;
        bool found = false;
        for (const Named& n : kConstraints)
            if (e.get<std::string>() == n.name) {
                // Combining by or makes repeats and overlaps harmless: "FreezePositionX" with
                // "FreezePosition" is 2 | 14 = 14.
                out |= n.value;
                found = true;
            }
        // One unknown name refuses the whole list, so a misspelt entry is reported instead of
        // leaving an axis silently free.
        if (!found) return false;
    }
    return true;
}

// Goes through the same ConstraintValue as ReadRigidbody, so the check and the read accept the
// same forms. An absent member is fine.
std::string CheckConstraints(const Json& b) {
    auto it = b.find("constraints");
    if (it == b.end()) return {};
    unsigned v;
    return ConstraintValue(*it, v) ? std::string()
                                   : "constraints: expected a list of \"FreezePositionX\" ... \"FreezeRotationZ\", "
                                     "\"FreezePosition\", \"FreezeRotation\", \"FreezeAll\"";
}

// The part common to all collider types; each reader calls it after its own shape fields.
// SetIsTrigger runs only when the value really changes.
void ReadCollider(physics::Collider& c, const Fields& f) {
    bool trigger = c.isTrigger();
    f.Get("isTrigger", trigger);
    if (trigger != c.isTrigger()) c.SetIsTrigger(trigger);
    if (f.Has("friction") || f.Has("bounciness")) {
        // Starts from the collider's present material, so a file that gives only friction keeps
        // the bounciness. With neither member the material is not set at all.
        physics::PhysicMaterial m = c.material();
        f.Get("friction", m.friction);
        f.Get("bounciness", m.bounciness);
        c.SetMaterial(m);
    }
}

// A property behind a getter and a setter: an absent field keeps the current value, and the setter
// always runs so that it applies its own limits.
template <class T, class Getter, class Setter>
void ReadProperty(const Fields& f, const char* key, T& target, Getter get, Setter set) {
    // `auto` makes a copy even where the getter returns a reference, so f.Get writes to a local
    // value and the target changes only through its setter.
    auto value = (target.*get)();
    f.Get(key, value);
    (target.*set)(value);
}

// Serves the sphere, capsule and cylinder. The `if constexpr` branch is not instantiated for the
// sphere, so the sphere type need not have the height and direction members named there.
template <class C>
void ReadRound(C& c, const Fields& f) {
    ReadProperty(f, "center", c, &C::center, &C::SetCenter);
    ReadProperty(f, "radius", c, &C::radius, &C::SetRadius);
    if constexpr (!std::is_same_v<C, physics::SphereCollider>) {
        ReadProperty(f, "height", c, &C::height, &C::SetHeight);
        // The direction may be a number or a letter, so it goes through AxisIndex and not f.Get,
        // with the current direction as the fallback.
        if (f.Has("direction")) c.SetDirection(AxisIndex(f.json(), "direction", c.direction()));
    }
    ReadCollider(c, f);
}

// Passes 1 as the fallback, which maps to Y. Any index other than 0 or 1 ends up as Z.
render::Axis AxisOf(const Fields& f) {
    const int a = AxisIndex(f.json(), "axis", 1);
    return a == 0 ? render::Axis::X : a == 1 ? render::Axis::Y : render::Axis::Z;
}

}  // namespace

// Checks raw JSON without needing a body and returns the first problem found, or an empty string.
// Its keys mirror those of ReadRigidbody, so a field added there needs a test here to be checked
// as well.
std::string CheckRigidbodyJson(const Json& b) {
    for (const char* key : {"mass", "drag", "angularDrag", "maxAngularVelocity"}) {
        std::string err = ExpectNumber(b, key);
        if (!err.empty()) return err;
    }
    for (const char* key : {"useGravity", "isKinematic", "freezeRotation", "detectCollisions"}) {
        std::string err = ExpectBool(b, key);
        if (!err.empty()) return err;
    }
    for (const char* key : {"centerOfMass", "inertiaTensor"}) {
        std::string err = ExpectVec(b, key, 3);
        if (!err.empty()) return err;
    }
    std::string err = ExpectOneOf(b, "interpolation", {"none", "interpolate", "extrapolate"});
    // The later checks run only while `err` is empty; otherwise a passing check would overwrite an
    // earlier message.
    if (err.empty())
        err = ExpectOneOf(b, "collisionDetection", {"discrete", "continuous", "continuousDynamic", "continuousSpeculative"});
    return err.empty() ? CheckConstraints(b) : err;
}

// Applies the fields present in the file to an existing body. Fields read through ReadProperty
// always reach their setter, whereas the constraints, modes and mass properties further down are
// set only when the file gives them.
void ReadRigidbody(physics::Rigidbody& body, const Fields& f) {
    using physics::Rigidbody;
    ReadProperty(f, "mass", body, &Rigidbody::mass, &Rigidbody::SetMass);
    ReadProperty(f, "drag", body, &Rigidbody::drag, &Rigidbody::SetDrag);
    ReadProperty(f, "angularDrag", body, &Rigidbody::angularDrag, &Rigidbody::SetAngularDrag);
    ReadProperty(f, "maxAngularVelocity", body, &Rigidbody::maxAngularVelocity, &Rigidbody::SetMaxAngularVelocity);
    ReadProperty(f, "useGravity", body, &Rigidbody::useGravity, &Rigidbody::SetUseGravity);
    ReadProperty(f, "isKinematic", body, &Rigidbody::isKinematic, &Rigidbody::SetIsKinematic);
    ReadProperty(f, "freezeRotation", body, &Rigidbody::freezeRotation, &Rigidbody::SetFreezeRotation);
    ReadProperty(f, "detectCollisions", body, &Rigidbody::detectCollisions, &Rigidbody::SetDetectCollisions);
    // Comes after freezeRotation, so when a file has both, the constraints are applied last.
    if (f.Has("constraints")) {
        unsigned c = 0;
        if (ConstraintValue(f.json()["constraints"], c))
            body.SetConstraints(static_cast<physics::RigidbodyConstraints>(c));
        else
            f.Problem("constraints", "expected a list of constraint names");
    }
    // An empty string means that the file named no mode: no branch matches, nothing is reported
    // and the body keeps its setting.
    std::string mode;
    f.Get("interpolation", mode);
    if (mode == "interpolate") body.SetInterpolation(physics::RigidbodyInterpolation::Interpolate);
    else if (mode == "extrapolate") body.SetInterpolation(physics::RigidbodyInterpolation::Extrapolate);
    else if (mode == "none") body.SetInterpolation(physics::RigidbodyInterpolation::None);
    else if (!mode.empty()) f.Problem("interpolation", "expected \"none\", \"interpolate\" or \"extrapolate\"");
    // f.Get leaves its target alone when the key is absent. Without this clear, a body with only
    // "interpolation": "interpolate" would carry that word into the next test and be reported for
    // a bad collision mode.
    mode.clear();
    f.Get("collisionDetection", mode);
    if (mode == "discrete") body.SetCollisionDetectionMode(physics::CollisionDetectionMode::Discrete);
    else if (mode == "continuous") body.SetCollisionDetectionMode(physics::CollisionDetectionMode::Continuous);
    else if (mode == "continuousDynamic") body.SetCollisionDetectionMode(physics::CollisionDetectionMode::ContinuousDynamic);
    else if (mode == "continuousSpeculative") body.SetCollisionDetectionMode(physics::CollisionDetectionMode::ContinuousSpeculative);
    else if (!mode.empty()) f.Problem("collisionDetection", "expected a collision detection mode");
    if (f.Has("centerOfMass")) {
        Vec3 c;
        f.Get("centerOfMass", c);
        body.SetCenterOfMass(c);
    }
    if (f.Has("inertiaTensor")) {
        // Starting from ones keeps a zero tensor from reaching the setter if f.Get writes nothing.
        Vec3 t = Vec3::One();
        f.Get("inertiaTensor", t);
        body.SetInertiaTensor(t);
    }
}

// Ties each type name used in files to a function that fills in a component of that type. The
// readers change only what the file mentions unless noted, so the defaults are those of the
// component classes. The names are part of the file format: renaming one here breaks the files
// that use it.
void RegisterPlatformComponents(engine::ComponentRegistry& registry) {
    registry.Register<physics::Rigidbody>("Rigidbody", ReadRigidbody);

    registry.Register<physics::BoxCollider>("BoxCollider", [](physics::BoxCollider& c, const Fields& f) {
        using physics::BoxCollider;
        ReadProperty(f, "size", c, &BoxCollider::size, &BoxCollider::SetSize);
        ReadProperty(f, "center", c, &BoxCollider::center, &BoxCollider::SetCenter);
        ReadCollider(c, f);
    });
    registry.Register<physics::SphereCollider>("SphereCollider",
                                               [](physics::SphereCollider& c, const Fields& f) { ReadRound(c, f); });
    registry.Register<physics::CapsuleCollider>("CapsuleCollider",
                                                [](physics::CapsuleCollider& c, const Fields& f) { ReadRound(c, f); });
    registry.Register<physics::CylinderCollider>("CylinderCollider",
                                                 [](physics::CylinderCollider& c, const Fields& f) { ReadRound(c, f); });
    registry.Register<physics::MeshCollider>("MeshCollider", [](physics::MeshCollider& c, const Fields& f) {
        std::vector<Vec3> vertices;
        std::vector<int> indices;
        f.Get("vertices", vertices);
        f.Get("indices", indices);
        // Vertices and indices go in together because the indices refer to positions in the vertex
        // list. Both vectors are moved from and must not be used afterwards.
        c.SetMesh(std::move(vertices), std::move(indices));
        bool convex = c.convex();
        f.Get("convex", convex);
        c.SetConvex(convex);
        ReadCollider(c, f);
    });

    registry.Register<render::MeshRenderer>("MeshRenderer", [](render::MeshRenderer& r, const Fields& f) {
        // An entry without "mesh" gets a box. The name picks only the geometry; size, center and
        // the material fields below are read in the same way for every shape.
        std::string mesh = "box";
        f.Get("mesh", mesh);
        if (mesh == "box") r.mesh = render::Mesh::Box();
        else if (mesh == "sphere") r.mesh = render::Mesh::Sphere();
        else if (mesh == "cylinder") r.mesh = render::Mesh::Cylinder(AxisOf(f));
        else if (mesh == "ramp") r.mesh = render::Mesh::Ramp();
        else if (mesh == "quad") r.mesh = render::Mesh::Quad();
        else if (mesh == "plane") r.mesh = render::Mesh::Plane();
        else if (mesh == "capsule") {
            // Only the capsule reads radius and length, and either may be left out: giving just
            // "radius": 0.2 makes a capsule of radius 0.2 and length 2.
            float radius = 0.5f, length = 2;
            f.Get("radius", radius);
            f.Get("length", length);
            r.mesh = render::Mesh::Capsule(radius, length, AxisOf(f));
        } else {
            // In this branch r.mesh is not assigned, so the renderer keeps the mesh it had.
            f.Problem("mesh", "unknown mesh '" + mesh + "'");
        }
        f.Get("size", r.size);
        f.Get("center", r.center);
        f.Get("color", r.material.color);
        f.Get("emission", r.material.emission);
        f.Get("specular", r.material.specular);
        f.Get("shininess", r.material.shininess);
        f.Get("unlit", r.material.unlit);
    });

    registry.Register<render::Light>("Light", [](render::Light& l, const Fields& f) {
        // The starting value lets an absent lightType pass without a complaint. For "directional"
        // l.type is not written, so that case relies on the type a new Light starts with.
        std::string type = "directional";
        f.Get("lightType", type);
        if (type == "point") l.type = render::Light::Type::Point;
        else if (type != "directional") f.Problem("lightType", "expected \"directional\" or \"point\"");
        f.Get("color", l.color);
        f.Get("intensity", l.intensity);
        f.Get("range", l.range);
    });

    registry.Register<audio::AudioSource>("AudioSource", [](audio::AudioSource& s, const Fields& f) {
        std::string clip;
        f.Get("clip", clip);
        // A source without a clip is allowed. A name that cannot be loaded is reported, and the
        // clip is then left empty.
        if (!clip.empty()) {
            s.clip = audio::AudioClip::LoadNamed(clip);
            if (!s.clip) f.Problem("clip", "no sound named '" + clip + "' in data/audio");
        }
        f.Get("volume", s.volume);
        f.Get("pitch", s.pitch);
        f.Get("loop", s.loop);
        f.Get("playOnAwake", s.playOnAwake);
        f.Get("mute", s.mute);
    });

    registry.Register<kits::SplinePath>("SplinePath", [](kits::SplinePath& p, const Fields& f) {
        std::vector<Vec3> points;
        f.Get("points", points);
        // Only a "points" member that is present but too short is reported; leaving it out gives
        // an empty path. CheckLevelRules is stricter for the object named "CameraSpline", where
        // the member is required.
        if (f.Has("points") && points.size() < 2) f.Problem("points", "a camera path needs at least two points");
        p.SetPoints(std::move(points));
    });

    registry.Register<kits::MessageSign>("MessageSign", [](kits::MessageSign& s, const Fields& f) {
        std::string text;
        f.Get("text", text);
        // An absent or empty text leaves the sign with the text it already has.
        if (!text.empty()) s.SetText(std::move(text));
    });

    registry.Register<track::SkySettings>("SkySettings", [](track::SkySettings& s, const Fields& f) {
        f.Get("topColor", s.topColor);
        f.Get("horizonColor", s.horizonColor);
        f.Get("groundColor", s.groundColor);
        f.Get("sunSize", s.sunSize);
        f.Get("fog", s.fog);
    });
}

}  // namespace content::detail
