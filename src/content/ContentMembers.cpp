// The object members of level and vehicle files: "shape", "body", "trigger", "color", "material",
// "animations" and "note" (see Content.h for their forms). Each member is checked when the file is
// read, so a broken member refuses the file with its path; the handlers then build without
// further checks.

#include <algorithm>
#include <cmath>

#include "content/ContentDetail.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Texture.h"
#include "track/Animation.h"

namespace content::detail {

using engine::Json;
using engine::Vec3;

// ---------------------------------------------------------------------------------------------
// Shared checks

namespace {

// A JSON null counts as absent, so the checks treat "radius": null as a missing radius. The
// pointer leads into `j` and holds only as long as `j` is alive and unchanged.
const Json* Member(const Json& j, const std::string& key) {
    auto it = j.find(key);
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

// For example "radius: missing (expected a positive number)". The key comes first so that callers
// can put the path of the enclosing object in front.
std::string Missing(const std::string& key, const char* what) { return key + ": missing (expected " + what + ")"; }

}  // namespace

// The length must match exactly; [1, 2] is not a vector of three. Elements are written as they are
// read, so [1, 2, "a"] returns false with the first two already stored: on failure, do not rely on
// `out`. The caller provides room for `n` floats.
bool ReadFloats(const Json& j, int n, float* out) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) return false;
    for (int i = 0; i < n; ++i) {
        if (!j[i].is_number()) return false;
        out[i] = j[i].get<float>();
    }
    return true;
}

// Absent and optional passes, absent and required gives the "missing" text, and a present value
// must be a number of any sign.
std::string ExpectNumber(const Json& j, const std::string& key, bool required) {
    const Json* m = Member(j, key);
    if (!m) return required ? Missing(key, "a number") : std::string();
    return m->is_number() ? std::string() : key + ": expected a number";
}

// Zero is refused as well as negative numbers. The type is tested before the value is fetched, so
// a text ends in the error message and not in a failed conversion.
std::string ExpectPositive(const Json& j, const std::string& key, bool required) {
    const Json* m = Member(j, key);
    if (!m) return required ? Missing(key, "a positive number") : std::string();
    return m->is_number() && m->get<double>() > 0 ? std::string() : key + ": expected a positive number";
}

// Only true and false pass; 0 and 1 are refused. There is no required form, so an absent flag is
// accepted.
std::string ExpectBool(const Json& j, const std::string& key) {
    const Json* m = Member(j, key);
    return !m || m->is_boolean() ? std::string() : key + ": expected true or false";
}

std::string ExpectText(const Json& j, const std::string& key, bool required) {
    const Json* m = Member(j, key);
    if (!m) return required ? Missing(key, "a text") : std::string();
    return m->is_string() ? std::string() : key + ": expected a text";
}

// `n` indexes `forms` and sets how much of the four-float buffer is filled, so it must lie between
// 1 and 4. The numbers read are thrown away; only the form matters here.
std::string ExpectVec(const Json& j, const std::string& key, int n, bool required) {
    const Json* m = Member(j, key);
    static const char* forms[] = {"", "[x]", "[x, y]", "[x, y, z]", "[x, y, z, w]"};
    if (!m) return required ? Missing(key, forms[n]) : std::string();
    float v[4];
    return ReadFloats(*m, n, v) ? std::string() : key + ": expected " + forms[n];
}

// The two reads cannot both succeed, since each demands its exact length. Channel values are not
// limited to a range.
std::string ExpectColor(const Json& j, const std::string& key) {
    const Json* m = Member(j, key);
    float v[4];
    if (!m || ReadFloats(*m, 3, v) || ReadFloats(*m, 4, v)) return {};
    return key + ": expected [r, g, b] or [r, g, b, a]";
}

// A present value that is not a text skips the comparison and gets the same refusal as an unknown
// word, with the choices listed. Comparison is exact, so "Box" does not match "box".
std::string ExpectOneOf(const Json& j, const std::string& key, std::initializer_list<const char*> allowed,
                        bool required) {
    const Json* m = Member(j, key);
    if (!m && !required) return {};
    if (m && m->is_string())
        for (const char* a : allowed)
            if (m->get_ref<const std::string&>() == a) return {};
    // Only a refusal needs the list of choices.
    std::string list;
    // Builds the quoted choices: the first gets only an opening quote, later ones a comma before
    // it, as in "once", "clamp", "loop".
    for (const char* a : allowed) list += (list.empty() ? "\"" : ", \"") + std::string(a) + "\"";
    if (!m) return Missing(key, ("one of " + list).c_str());
    return key + ": expected one of " + list;
}

// Never fails: an integer outside the range is pulled into it (7 becomes 2, -1 becomes 0), and an
// unknown word or a fraction gives `fallback`. Shapes are held to stricter rules beforehand by
// CheckAxis.
int AxisIndex(const Json& j, const std::string& key, int fallback) {
    const Json* m = Member(j, key);
    if (!m) return fallback;
    if (m->is_number_integer()) return std::clamp(m->get<int>(), 0, 2);
    if (m->is_string()) {
        const std::string s = m->get<std::string>();
        if (s == "x") return 0;
        if (s == "y") return 1;
        if (s == "z") return 2;
    }
    return fallback;
}

namespace {

// Returns the first error of a list of checks.
template <class... E>
std::string First(E&&... errors) {
    // The arguments are evaluated before the call, so every check runs even when an earlier one
    // has failed; only the choice of the first non-empty text happens here. A check passed to
    // First therefore cannot count on its neighbours having succeeded and must test its own types.
    std::string out;
    ((out.empty() ? (void)(out = std::forward<E>(errors)) : (void)0), ...);
    return out;
}

// Stricter than AxisIndex, which would clamp or fall back: 3, 1.5 and "up" are all refused here,
// so a wrong axis does not quietly become another one.
std::string CheckAxis(const Json& j, const std::string& key) {
    const Json* m = Member(j, key);
    if (!m) return {};
    if (m->is_number_integer() && m->get<int>() >= 0 && m->get<int>() <= 2) return {};
    if (m->is_string() && (*m == "x" || *m == "y" || *m == "z")) return {};
    return key + ": expected \"x\", \"y\" or \"z\"";
}

// ---------------------------------------------------------------------------------------------
// shape

std::string CheckShape(const Json& s) {
    // Errors name the member below the shape, such as "size: ...". The order of checks matters:
    // each value is fetched only after its type has been confirmed, and "type" comes first because
    // it decides which other members are needed.
    if (!s.is_object()) return "expected an object with a \"type\"";
    std::string err = ExpectOneOf(s, "type", {"box", "ramp", "cylinder", "sphere", "capsule", "ground"}, true);
    if (!err.empty()) return err;
    err = First(ExpectVec(s, "center", 3), ExpectBool(s, "visible"), ExpectBool(s, "collider"));
    if (!err.empty()) return err;
    const std::string type = s["type"].get<std::string>();
    if (type == "box" || type == "ramp") {
        // Only a ramp must give its size; a box without one is built by AddShape as a cube with
        // edges of 1.
        err = ExpectVec(s, "size", 3, type == "ramp");
        // The edges are looked at only when ExpectVec found no error, because fetching a float
        // from a text element would throw.
        if (err.empty() && s.contains("size"))
            for (const auto& v : s["size"])
                if (v.get<float>() <= 0) return "size: every edge must be longer than 0";
        return err;
    }
    if (type == "sphere") return ExpectPositive(s, "radius", true);
    // The two share radius and axis but name their extent differently: "length" for a cylinder,
    // "height" for a capsule.
    if (type == "cylinder" || type == "capsule")
        return First(ExpectPositive(s, "radius", true), ExpectPositive(s, type == "cylinder" ? "length" : "height", true),
                     CheckAxis(s, "axis"));
    // ground
    err = First(ExpectNumber(s, "floor"), ExpectPositive(s, "depth"));
    // Leaves before the floor is compared further down, which needs it to be a number.
    if (!err.empty()) return err;
    const Json* pts = Member(s, "points");
    if (!pts || !pts->is_array() || pts->size() < 2) return "points: expected a list of at least two [x, y]";
    // The infinities let the first point pass the order test and become the first minimum without
    // a special case.
    float lastX = -INFINITY, minY = INFINITY;
    for (std::size_t i = 0; i < pts->size(); ++i) {
        float p[2];
        // A lambda, so the position text is built only when a point is refused and not for each
        // point of a long track.
        const auto at = [i] { return "points[" + std::to_string(i) + "]"; };
        if (!ReadFloats((*pts)[i], 2, p)) return at() + ": expected [x, y]";
        // Equal x is allowed, which permits a vertical step: [0, 0], [5, 0], [5, 2] passes, while
        // [0, 0], [5, 0], [4, 0] is refused at points[2].
        if (p[0] < lastX) return at() + ": x must not go back (points run along +x)";
        lastX = p[0];
        minY = std::min(minY, p[1]);
    }
    // A floor level with the lowest point is refused too; with points down to y = -2 it must be
    // below -2.
    if (s.contains("floor") && s["floor"].get<float>() >= minY) return "floor: must lie below every point";
    return {};
}

// The wedge of a ramp inside the unit box: full height at +x, nothing at -x.
std::vector<Vec3> RampCorners(Vec3 size, Vec3 center) {
    // Corners 0, 1, 2 are the triangle at -z (low end, foot of the tall end, top of the tall end),
    // and 3, 4, 5 are the same corners at +z. The triangle list in AddShape refers to these
    // numbers, so a change of order here must be made there as well.
    const std::vector<Vec3> unit = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                    {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f}};
    std::vector<Vec3> out;
    // Scaled first and moved afterwards, so the centre is not scaled. With size [4, 2, 6] and
    // centre 0, corner 2 lands at (2, 1, -3).
    for (Vec3 v : unit) out.push_back(engine::Scale(v, size) + center);
    return out;
}

// The riding surface of a ground: a strip over the polyline across the depth, wound to face up
// (out of the ground). Segments longer than kMaxPiece metres are cut, since very long triangles
// make contacts imprecise far from their middle; shorter pieces would add joins, which fast wheels
// feel as bumps.
constexpr float kMaxPiece = 20.0f;
// In metres on each side: a ground 6 deep is drawn within z -3 to 3, but its collision strip runs
// from -6 to 6.
constexpr float kApron = 3.0f;
// How far the drawn walls of a ground stand inside its depth (m): well above what the depth buffer
// resolves at the distances the camera rides, well below what anyone can see.
constexpr float kGroundInset = 0.01f;

// Appends to both lists, yet the indices count from 0, so `vertices` must be empty on entry. First
// the polyline is cut into `line`, then each of its points becomes a pair of vertices and each
// neighbouring pair two triangles.
void GroundStrip(const std::vector<engine::Vec2>& pts, float depth, Vec3 center, std::vector<Vec3>& vertices,
                 std::vector<int>& indices) {
    std::vector<engine::Vec2> line;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) {
            const engine::Vec2 a = pts[i - 1], b = pts[i];
            const float len = std::hypot(b.x - a.x, b.y - a.y);
            // Skips the push below too, so a point that repeats the one before it adds no vertices
            // and no triangles without area.
            if (len < 1e-4f) continue;
            // A 50 m segment gives ceil(2.5) = 3 pieces, so two points are put in between and the
            // end point follows below. One of exactly 20 m stays whole.
            const int pieces = std::max(1, static_cast<int>(std::ceil(len / kMaxPiece)));
            for (int k = 1; k < pieces; ++k) line.push_back(a + (b - a) * (static_cast<float>(k) / pieces));
        }
        line.push_back(pts[i]);
    }
    // The strip reaches 3 m past the drawn track on both sides, so that a rider thrown off the
    // side of the track lands beside it rather than falling through the scenery.
    const float zn = -depth / 2 - kApron, zf = depth / 2 + kApron;
    // Point i becomes vertex 2i on the near side and 2i + 1 on the far side; the index arithmetic
    // below depends on this pairing.
    for (const engine::Vec2& p : line) {
        vertices.push_back(Vec3(p.x, p.y, zn) + center);
        vertices.push_back(Vec3(p.x, p.y, zf) + center);
    }
    // For i = 0 the triangles are (0, 3, 2) and (0, 1, 3), both wound to face +y. A line left with
    // a single point yields none.
    for (int i = 0; i + 1 < static_cast<int>(line.size()); ++i) {
        const int a = 2 * i, d = 2 * i + 1, b = 2 * i + 2, c = 2 * i + 3;  // a, b near; d, c far
        indices.insert(indices.end(), {a, c, b, a, d, c});
    }
}

render::Axis ToAxis(int index) { return index == 0 ? render::Axis::X : index == 1 ? render::Axis::Y : render::Axis::Z; }

// A body other than "static" moves the object: its mesh colliders must be convex hulls.
bool Moves(const Json& object) {
    // Looks at the JSON and not at the object, because the shape is built before the "body" member
    // has added its Rigidbody.
    auto it = object.find("body");
    if (it == object.end()) return false;
    const Json& b = *it;
    // Both forms are read: "kinematic" and {"kind": "kinematic"} each count as moving, and
    // anything unspecified counts as static.
    return b.is_string() ? b != "static" : b.is_object() && b.value("kind", "static") != "static";
}

// Relies on CheckShape having accepted `s`: type, radius, length and points are fetched without
// testing. "visible" and "collider" act separately, so a shape can be an unseen wall or a picture
// without collision.
void AddShape(engine::GameObject& obj, const Json& s, bool moving) {
    const std::string type = s["type"].get<std::string>();
    Vec3 center;
    // Writes three floats starting at x, which relies on x, y and z lying next to each other in
    // Vec3. Without "center" the shape sits at the object's origin.
    if (s.contains("center")) ReadFloats(s["center"], 3, &center.x);
    const bool visible = s.value("visible", true);
    const bool solid = s.value("collider", true);
    std::shared_ptr<const render::Mesh> mesh;
    // Stays 1 for a capsule and a ground, whose meshes are built at their real dimensions; the
    // other shapes use a shared form that the renderer stretches to this size.
    Vec3 drawSize = Vec3::One();

    if (type == "box" || type == "ramp") {
        Vec3 size = Vec3::One();
        if (s.contains("size")) ReadFloats(s["size"], 3, &size.x);
        mesh = type == "box" ? render::Mesh::Box() : render::Mesh::Ramp();
        drawSize = size;
        if (solid && type == "box") {
            auto& c = obj.AddComponent<physics::BoxCollider>();
            c.SetSize(size);
            c.SetCenter(center);
        } else if (solid) {
            // RampCorners has already applied size and centre to the vertices, so unlike the box
            // this collider gets neither separately.
            auto& c = obj.AddComponent<physics::MeshCollider>();
            // Static ramps are exact triangle meshes; a moving one uses the (slightly rounded) hull.
            c.SetMesh(RampCorners(size, center), {0, 2, 1, 3, 4, 5, 0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 0, 3, 5, 0, 5, 2});
            c.SetConvex(moving);
        }
    } else if (type == "sphere") {
        const float r = s["radius"].get<float>();
        mesh = render::Mesh::Sphere();
        // The draw size is a diameter: a radius of 0.4 gives 0.8 on each axis.
        drawSize = Vec3::One() * (2 * r);
        if (solid) {
            auto& c = obj.AddComponent<physics::SphereCollider>();
            c.SetRadius(r);
            c.SetCenter(center);
        }
    } else if (type == "cylinder") {
        const float r = s["radius"].get<float>();
        const float len = s["length"].get<float>();
        // The default is 1, so a cylinder without "axis" stands along y.
        const int axis = AxisIndex(s, "axis", 1);
        mesh = render::Mesh::Cylinder(ToAxis(axis));
        // All three extents start as the diameter, and the line below overwrites the one along the
        // axis: radius 0.5, length 3 and axis x give (3, 1, 1).
        drawSize = Vec3::One() * (2 * r);
        (&drawSize.x)[axis] = len;
        if (solid) {
            auto& c = obj.AddComponent<physics::CylinderCollider>();
            c.SetRadius(r);
            c.SetHeight(len);
            c.SetDirection(axis);
            c.SetCenter(center);
        }
    } else if (type == "capsule") {
        const float r = s["radius"].get<float>();
        const float h = s["height"].get<float>();
        const int axis = AxisIndex(s, "axis", 1);
        // The drawn capsule is at least as tall as its two round ends together: radius 0.5 with
        // height 0.6 is drawn 1 tall.
        mesh = render::Mesh::Capsule(r, std::max(h, 2 * r), ToAxis(axis));
        if (solid) {
            auto& c = obj.AddComponent<physics::CapsuleCollider>();
            c.SetRadius(r);
            c.SetHeight(h);
            c.SetDirection(axis);
            c.SetCenter(center);
        }
    } else {  // ground
        std::vector<engine::Vec2> pts;
        float minY = INFINITY;
        for (const auto& p : s["points"]) {
            pts.push_back({p[0].get<float>(), p[1].get<float>()});
            minY = std::min(minY, pts.back().y);
        }
        // Without a floor the walls reach 10 below the lowest point: points down to y = -2 give
        // -12. That keeps the rule CheckShape sets for a written floor, which must lie below every
        // point.
        const float floor = s.contains("floor") ? s["floor"].get<float>() : minY - 10;
        // The collision strip uses this full value, the drawn mesh a slightly smaller one: 6 is
        // drawn as 5.98. Below 0.04 half the depth is used instead, so the drawn depth stays above
        // zero.
        const float depth = s.contains("depth") ? s["depth"].get<float>() : 6.0f;
        std::string error;
        // Blocks and ramps set into the track are as deep as it is: their front faces would lie in
        // the plane of its front wall and flicker against it where they dip below the surface. The
        // drawn track stands a hair inside its nominal depth, so what is set into it wins cleanly.
        mesh = render::Mesh::Ground(obj.name(), pts, floor, std::max(depth - 2 * kGroundInset, depth / 2), &error);
        // Returns before the collider is added, so a ground whose mesh could not be built ends up
        // neither visible nor solid, with the reason in the log.
        if (!mesh) {
            engine::Log::Error(obj.name() + ": shape: " + error);
            return;
        }
        if (solid) {
            std::vector<Vec3> vertices;
            std::vector<int> indices;
            // Only the riding surface collides; the strip has no walls or underside. The centre is
            // baked into its vertices, while the renderer receives it separately below.
            GroundStrip(pts, depth, center, vertices, indices);
            obj.AddComponent<physics::MeshCollider>().SetMesh(std::move(vertices), std::move(indices));
        }
    }
    if (visible && mesh) {
        auto& r = obj.AddComponent<render::MeshRenderer>(mesh);
        // Size and centre go to the renderer alone; the object's own transform is left untouched.
        r.size = drawSize;
        r.center = center;
    }
}

// ---------------------------------------------------------------------------------------------
// body, trigger, color, material

std::string CheckRigidbodyFields(const Json& b);

// Accepts the short form ("dynamic") and the object form. In an object "kind" is required, and the
// remaining fields are checked only once the kind is valid.
std::string CheckBody(const Json& b) {
    if (b.is_string())
        return b == "static" || b == "kinematic" || b == "dynamic" ? std::string()
                                                                   : "expected \"static\", \"kinematic\" or \"dynamic\"";
    if (!b.is_object()) return "expected \"static\", \"kinematic\", \"dynamic\" or an object with a \"kind\"";
    std::string err = ExpectOneOf(b, "kind", {"static", "kinematic", "dynamic"}, true);
    return err.empty() ? CheckRigidbodyFields(b) : err;
}

// Tests for a text itself before fetching it, because First runs this check even if another
// material member is already wrong. An absent texture passes.
std::string CheckTexture(const Json& m) {
    std::string err = ExpectText(m, "texture");
    if (!err.empty() || !m.contains("texture")) return err;
    // By name: painting a texture only to check it is known would cost a run without a screen.
    const std::vector<std::string>& names = render::Texture::BuiltInNames();
    // `err` is empty at this point, so returning it reports success.
    if (std::find(names.begin(), names.end(), m["texture"].get<std::string>()) != names.end()) return err;
    std::string known;
    for (const std::string& n : names) known += (known.empty() ? "\"" : ", \"") + n + "\"";
    return "texture: unknown texture \"" + m["texture"].get<std::string>() + "\" (known: " + known + ")";
}

// Numbers are checked for type only, except textureScale, which must also be above zero.
std::string CheckMaterial(const Json& m) {
    if (!m.is_object()) return "expected an object";
    return First(ExpectColor(m, "color"), ExpectColor(m, "emission"), ExpectNumber(m, "specular"),
                 ExpectNumber(m, "shininess"), ExpectBool(m, "unlit"), ExpectNumber(m, "friction"),
                 ExpectNumber(m, "bounciness"), CheckTexture(m), ExpectPositive(m, "textureScale"));
}

// Starts as opaque white, so [1, 0, 0] becomes red with alpha 1. The attempt at four fails on the
// length of a three-element list before writing anything, which leaves the alpha intact for the
// second read.
engine::Color ReadColor(const Json& j) {
    float v[4] = {1, 1, 1, 1};
    if (!ReadFloats(j, 4, v)) ReadFloats(j, 3, v);
    return {v[0], v[1], v[2], v[3]};
}

// Changes only the members that are present; the rest keep what the component had. Drawing values
// need a renderer and contact values a collider, and each group is skipped without a message when
// the object lacks its component.
void ApplyMaterial(engine::GameObject& obj, const Json& m) {
    if (auto* r = obj.GetComponent<render::MeshRenderer>()) {
        if (m.contains("color")) r->material.color = ReadColor(m["color"]);
        if (m.contains("emission")) r->material.emission = ReadColor(m["emission"]);
        if (m.contains("specular")) r->material.specular = m["specular"].get<float>();
        if (m.contains("shininess")) r->material.shininess = m["shininess"].get<float>();
        if (m.contains("unlit")) r->material.unlit = m["unlit"].get<bool>();
        // Only a screen shows a texture; a run without one does not paint it.
        if (m.contains("texture") && !obj.engine().headless())
            r->material.texture = render::Texture::Named(m["texture"].get<std::string>());
        if (m.contains("textureScale")) r->material.textureScale = m["textureScale"].get<float>();
    }
    if (m.contains("friction") || m.contains("bounciness"))
        if (auto* c = obj.GetComponent<physics::Collider>()) {
            // Works on a copy and hands it back through SetMaterial, so a file that gives only
            // friction keeps the collider's current bounciness.
            physics::PhysicMaterial pm = c->material();
            if (m.contains("friction")) pm.friction = m["friction"].get<float>();
            if (m.contains("bounciness")) pm.bounciness = m["bounciness"].get<float>();
            c->SetMaterial(pm);
        }
}

// ---------------------------------------------------------------------------------------------
// animations

std::string CheckAnimations(const Json& a) {
    // Walks clips and their keys, extending the path at each level, so an error reads like
    // "clips[1].keys[0].time: must not be negative". AddAnimations relies on these checks and
    // fetches required members directly.
    if (!a.is_object()) return "expected an object with \"clips\"";
    std::string err = First(ExpectText(a, "clip"), ExpectBool(a, "playAutomatically"));
    if (!err.empty()) return err;
    const Json* clips = Member(a, "clips");
    if (!clips || !clips->is_array()) return "clips: expected a list of clips";
    // Without a "clip" there is nothing to look for, so this starts true; otherwise some entry of
    // the list must bear that name.
    bool defaultFound = !a.contains("clip");
    for (std::size_t i = 0; i < clips->size(); ++i) {
        const Json& c = (*clips)[i];
        const std::string at = "clips[" + std::to_string(i) + "]";
        if (!c.is_object()) return at + ": expected an object";
        err = First(ExpectText(c, "name", true), ExpectPositive(c, "length"),
                    ExpectOneOf(c, "wrap", {"once", "clamp", "loop", "pingpong"}),
                    ExpectOneOf(c, "interpolation", {"linear", "smooth"}));
        if (!err.empty()) return at + "." + err;
        // Runs after the name has been confirmed as a text. The loop goes on after a match,
        // because the remaining clips still have to be checked.
        if (a.contains("clip") && c["name"] == a["clip"]) defaultFound = true;
        const Json* keys = Member(c, "keys");
        // Each clip needs at least one key, though the list of clips itself may be empty.
        if (!keys || !keys->is_array() || keys->empty()) return at + ".keys: expected a list of at least one key";
        for (std::size_t k = 0; k < keys->size(); ++k) {
            const Json& key = (*keys)[k];
            const std::string kat = at + ".keys[" + std::to_string(k) + "]";
            if (!key.is_object()) return kat + ": expected an object";
            // Only the time is required; a key may give position, rotation, both or neither.
            err = First(ExpectNumber(key, "time", true), ExpectVec(key, "position", 3), ExpectVec(key, "rotation", 3));
            if (!err.empty()) return kat + "." + err;
            if (key["time"].get<float>() < 0) return kat + ".time: must not be negative";
        }
    }
    if (!defaultFound) return "clip: no clip named '" + a["clip"].get<std::string>() + "'";
    return {};
}

void AddAnimations(engine::GameObject& obj, const Json& a) {
    auto& anim = obj.AddComponent<track::Animation>();
    anim.playAutomatically = a.value("playAutomatically", true);
    for (const auto& c : a["clips"]) {
        track::Animation::Clip clip;
        clip.name = c["name"].get<std::string>();
        // An absent length is passed on as 0, a value no file can set itself, since
        // CheckAnimations demands a positive one.
        clip.length = c.value("length", 0.0f);
        const std::string wrap = c.value("wrap", std::string("once"));
        // "clamp" becomes ClampForever. An absent wrap reads as "once" and ends in the last
        // branch.
        clip.wrap = wrap == "loop"       ? track::Animation::WrapMode::Loop
                    : wrap == "pingpong" ? track::Animation::WrapMode::PingPong
                    : wrap == "clamp"    ? track::Animation::WrapMode::ClampForever
                                         : track::Animation::WrapMode::Once;
        clip.interpolation = c.value("interpolation", std::string("linear")) == "smooth"
                                 ? track::Animation::Interpolation::Smooth
                                 : track::Animation::Interpolation::Linear;
        for (const auto& k : c["keys"]) {
            track::Animation::Key key;
            key.time = k["time"].get<float>();
            // Used for both members in turn; each successful read overwrites all three floats, so
            // no position leaks into a rotation. Members left out are not assigned on the key.
            // Rotation is written as Euler angles and stored as a quaternion.
            Vec3 v;
            if (k.contains("position") && ReadFloats(k["position"], 3, &v.x)) key.position = v;
            if (k.contains("rotation") && ReadFloats(k["rotation"], 3, &v.x)) key.rotation = engine::Quat::Euler(v);
            clip.keys.push_back(key);
        }
        anim.AddClip(std::move(clip));
    }
    // The named clip wins, then the first in the list, then an empty name when there are no clips.
    anim.clip = a.contains("clip") ? a["clip"].get<std::string>() : anim.clipCount() > 0 ? a["clips"][0]["name"].get<std::string>() : "";
}

}  // namespace

namespace {
// Forwards to the shared check, so the fields of a "body" obey the same rules as those of a
// Rigidbody component.
std::string CheckRigidbodyFields(const Json& b) { return CheckRigidbodyJson(b); }
}  // namespace

void RegisterMembers(engine::ComponentRegistry& registry) {
    // Order matters: the shape makes the renderer and collider that the later members adjust.
    registry.RegisterMemberCheck("shape", CheckShape);
    // The handler passes the JSON of the whole object to Moves, because "body" is a sibling of
    // "shape" and not part of it.
    registry.RegisterMember("shape", [](engine::GameObject& obj, const engine::Fields& f) {
        AddShape(obj, f.json()["shape"], Moves(f.json()));
    });

    registry.RegisterMemberCheck("trigger", [](const Json& j) { return j.is_boolean() ? std::string() : "expected true or false"; });
    registry.RegisterMember("trigger", [](engine::GameObject& obj, const engine::Fields& f) {
        // False does nothing at all; it does not turn an existing trigger back into a solid
        // collider.
        if (!f.json()["trigger"].get<bool>()) return;
        if (auto* c = obj.GetComponent<physics::Collider>())
            c->SetIsTrigger(true);
        else
            f.Problem("trigger", "the object has no collider to make a trigger (give it a shape)");
    });

    // A member check receives the value itself and not the object around it, so ExpectColor, which
    // looks up a key, does not fit here. The accepted forms are the same.
    registry.RegisterMemberCheck("color", [](const Json& j) {
        float v[4];
        return ReadFloats(j, 3, v) || ReadFloats(j, 4, v) ? std::string() : "expected [r, g, b] or [r, g, b, a]";
    });
    // Registered ahead of "material", so when an object gives both, the colour inside the material
    // is applied later and wins. Without a renderer the member has no effect.
    registry.RegisterMember("color", [](engine::GameObject& obj, const engine::Fields& f) {
        if (auto* r = obj.GetComponent<render::MeshRenderer>()) r->material.color = ReadColor(f.json()["color"]);
    });

    registry.RegisterMemberCheck("material", CheckMaterial);
    registry.RegisterMember("material", [](engine::GameObject& obj, const engine::Fields& f) { ApplyMaterial(obj, f.json()["material"]); });

    registry.RegisterMemberCheck("body", CheckBody);
    // "static" adds no Rigidbody, so such an object keeps just its collider. The other kinds
    // differ in the kinematic flag, which is set before any further fields are read.
    registry.RegisterMember("body", [](engine::GameObject& obj, const engine::Fields& f) {
        const Json& b = f.json()["body"];
        const std::string kind = b.is_string() ? b.get<std::string>() : b["kind"].get<std::string>();
        if (kind == "static") return;
        auto& body = obj.AddComponent<physics::Rigidbody>();
        body.SetIsKinematic(kind == "kinematic");
        // The short form has no fields to read. The path is "body" for an object at the root and,
        // for example, "children[2].body" further down, without a leading dot.
        if (b.is_object()) ReadRigidbody(body, engine::Fields(b, f.path().empty() ? "body" : f.path() + ".body", nullptr));
    });

    registry.RegisterMemberCheck("animations", CheckAnimations);
    registry.RegisterMember("animations", [](engine::GameObject& obj, const engine::Fields& f) { AddAnimations(obj, f.json()["animations"]); });

    // Has a check but no handler: a note must be a text, and it builds nothing on the object.
    registry.RegisterMemberCheck("note", [](const Json& j) { return j.is_string() ? std::string() : "expected a text"; });
}

}  // namespace content::detail
