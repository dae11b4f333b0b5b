// Bodies on triangle-mesh ground. Wheels: resting, rolling across the edges between triangles,
// over a crest, in a valley and dropping onto it, for both round shapes a wheel may have. Other
// shapes: a round one free to tumble lies on the mesh, and a box slides across many metres of it.
// Round bodies on boxes: a wheel resting and rolling over the rounded edge, a free capsule lying
// on one. Boxes: coming to rest on a face (flat, on a slope, in a valley, over a ledge), tipping over a
// ledge only past its balance, and sliding over a crest.
// Round triggers: whether they overlap the mesh, from above, below, through it and beside it, and
// whether they overlap a box (or a round body a trigger box).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PhysicsScene.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/SphereCollider.h"

using namespace physics;
using namespace physics_test;

namespace {

constexpr float kRadius = 0.3f;

// A ground line extruded 4 m deep along z, cut into 0.5 m pieces of two triangles each, wound
// upwards as the levels' grounds are.
void Ground(PhysicsScene& s, const std::vector<engine::Vec2>& line) {
    std::vector<engine::Vec2> points;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const int pieces = std::max(1, static_cast<int>(std::ceil(std::hypot(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y) / 0.5f)));
        for (int k = 0; k < pieces; ++k) points.push_back(line[i] + (line[i + 1] - line[i]) * (static_cast<float>(k) / pieces));
    }
    points.push_back(line.back());
    std::vector<Vec3> v;
    std::vector<int> idx;
    for (const engine::Vec2& p : points) {
        v.push_back({p.x, p.y, -2});
        v.push_back({p.x, p.y, 2});
    }
    for (int i = 0; i + 1 < static_cast<int>(points.size()); ++i) {
        const int a = 2 * i, d = 2 * i + 1, b = 2 * i + 2, c = 2 * i + 3;
        idx.insert(idx.end(), {a, c, b, a, d, c});
    }
    s.Object("ground", {}).AddComponent<MeshCollider>().SetMesh(v, idx);
}

// The contacts of the last step, with normals towards the wheel.
struct Contacts : engine::Component {
    std::vector<ContactPoint> points;
    void OnCollisionEnter(const Collision& c) override { points = c.contacts; }
    void OnCollisionStay(const Collision& c) override { points = c.contacts; }
    void OnCollisionExit(const Collision&) override { points.clear(); }
};

enum class Shape { Capsule, Cylinder };

Rigidbody& Wheel(PhysicsScene& s, Shape shape, Vec3 at, bool wheel = true) {
    auto& o = s.Object("wheel", at);
    if (shape == Shape::Capsule) {
        auto& c = o.AddComponent<CapsuleCollider>();
        c.SetRadius(kRadius);
        c.SetHeight(2 * kRadius + 0.12f);
        c.SetDirection(2);
    } else {
        auto& c = o.AddComponent<CylinderCollider>();
        c.SetRadius(kRadius);
        c.SetHeight(0.2f);
        c.SetDirection(2);
    }
    o.AddComponent<Contacts>();
    auto& rb = o.AddComponent<Rigidbody>();
    rb.SetMass(2.5f);
    if (wheel)
        rb.SetConstraints(RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                          RigidbodyConstraints::FreezeRotationY);
    rb.SetMaxAngularVelocity(100);
    rb.SetAngularDrag(0);
    return rb;
}

// Makes the object's collider slide without friction on anything.
void Frictionless(engine::GameObject& o) {
    PhysicMaterial ice;
    ice.friction = 0;
    ice.frictionCombine = PhysicMaterial::Combine::Minimum;
    o.GetComponent<Collider>()->SetMaterial(ice);
}

// Distance from p to the ground line in the x-y plane.
float DistanceToLine(Vec3 p, const std::vector<engine::Vec2>& line) {
    float best = INFINITY;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const engine::Vec2 a = line[i], ab = line[i + 1] - line[i], aq = engine::Vec2{p.x, p.y} - a;
        const float t = std::clamp((aq.x * ab.x + aq.y * ab.y) / (ab.x * ab.x + ab.y * ab.y), 0.0f, 1.0f);
        best = std::min(best, std::hypot(aq.x - ab.x * t, aq.y - ab.y * t));
    }
    return best;
}

const char* Name(Shape s) { return s == Shape::Capsule ? "capsule" : "cylinder"; }

// Whether its trigger overlaps anything, from the last step's events.
struct Overlap : engine::Component {
    bool inside = false;
    void OnTriggerEnter(Collider&) override { inside = true; }
    void OnTriggerStay(Collider&) override { inside = true; }
    void OnTriggerExit(Collider&) override { inside = false; }
};

// A kinematic sphere (height 0) or capsule along the axis `direction`, that hears its overlaps.
Overlap& RoundTrigger(PhysicsScene& s, float radius, float height, int direction, Vec3 at, bool trigger) {
    auto& o = s.Object("round", at);
    if (height == 0) {
        o.AddComponent<SphereCollider>().SetRadius(radius);
    } else {
        auto& capsule = o.AddComponent<CapsuleCollider>();
        capsule.SetRadius(radius);
        capsule.SetHeight(height);
        capsule.SetDirection(direction);
    }
    o.GetComponent<Collider>()->SetIsTrigger(trigger);
    o.AddComponent<Rigidbody>().SetIsKinematic(true);
    return o.AddComponent<Overlap>();
}

}  // namespace

TEST(WheelContact, RestsAndRollsAcrossTheEdgesBetweenTrianglesAtItsRadius) {
    const std::vector<engine::Vec2> flat{{-10, 0}, {40, 0}};
    for (Shape shape : {Shape::Capsule, Shape::Cylinder}) {
        SCOPED_TRACE(Name(shape));
        PhysicsScene s;
        Ground(s, flat);
        // Dropped from half a metre: it lands without bouncing and rests on its radius.
        Rigidbody& rb = Wheel(s, shape, {-4.1f, kRadius + 0.5f, 0});
        float highest = 0;
        bool landed = false;
        for (int i = 0; i < 60; ++i) {
            s.Steps(1);
            landed = landed || rb.velocity().y > -0.01f;
            if (landed) highest = std::max(highest, rb.position().y);
        }
        EXPECT_LT(highest, kRadius + 0.005f);
        EXPECT_NEAR(rb.position().y, kRadius, 0.002f);
        const auto& contacts = rb.gameObject().GetComponent<Contacts>()->points;
        ASSERT_FALSE(contacts.empty());
        for (const ContactPoint& c : contacts) {
            EXPECT_GT(c.normal.y, 0.9999f);
            EXPECT_NEAR(c.separation, 0.0f, 0.002f);
        }
        // Rolling across 0.5 m pieces, each split by a diagonal: no hop at any edge.
        rb.SetVelocity({6, 0, 0});
        rb.SetAngularVelocity({0, 0, -6 / kRadius});
        float hop = 0, tilt = 0;
        for (int i = 0; i < 100 && rb.position().x < 30; ++i) {
            s.Steps(1);
            hop = std::max(hop, std::fabs(rb.position().y - kRadius));
            for (const ContactPoint& c : contacts) tilt = std::max(tilt, 1 - c.normal.y);
        }
        EXPECT_GT(rb.position().x, 5.0f);
        EXPECT_LT(hop, 0.001f);
        EXPECT_LT(tilt, 1e-4f);
    }
}

TEST(WheelContact, RollsOverACrestOnTheSurfaceAndSettlesInAValley) {
    // Slow enough over the crest to stay on it (v² / r below g): the contact turns round the
    // crest's edge, so the wheel's centre keeps its radius from the ground line.
    const std::vector<engine::Vec2> crest{{-10, 0}, {0, 0}, {10, -3.64f}};  // 20° down
    const std::vector<engine::Vec2> valley{{-6, 3.46f}, {0, 0}, {6, 3.46f}};  // 30° sides
    for (Shape shape : {Shape::Capsule, Shape::Cylinder}) {
        SCOPED_TRACE(Name(shape));
        {
            PhysicsScene s;
            Ground(s, crest);
            Rigidbody& rb = Wheel(s, shape, {-1.5f, kRadius, 0});
            s.Steps(5);
            rb.SetVelocity({1, 0, 0});
            rb.SetAngularVelocity({0, 0, -1 / kRadius});
            float off = 0;
            for (int i = 0; i < 300 && rb.position().x < 1.5f; ++i) {
                s.Steps(1);
                off = std::max(off, std::fabs(DistanceToLine(rb.position(), crest) - kRadius));
            }
            EXPECT_GT(rb.position().x, 1.0f);
            EXPECT_LT(off, 0.0003f);
        }
        {
            // Dropped into a V: both sides hold it, its centre r / cos 30° above the bottom.
            PhysicsScene s;
            Ground(s, valley);
            Rigidbody& rb = Wheel(s, shape, {0.2f, 1.0f, 0});
            s.Steps(150);
            EXPECT_NEAR(rb.position().x, 0.0f, 0.01f);
            EXPECT_NEAR(rb.position().y, kRadius / std::cos(30 * engine::kDeg2Rad), 0.003f);
            const auto& contacts = rb.gameObject().GetComponent<Contacts>()->points;
            const bool left = std::any_of(contacts.begin(), contacts.end(), [](const ContactPoint& c) { return c.normal.x > 0.4f; });
            const bool right = std::any_of(contacts.begin(), contacts.end(), [](const ContactPoint& c) { return c.normal.x < -0.4f; });
            EXPECT_TRUE(left && right);
        }
    }
}

TEST(WheelContact, ARoundBodyFreeToTumbleLiesOnTheMesh) {
    // Not a wheel: a capsule that may turn any way falls over and lies on its side.
    PhysicsScene s;
    Ground(s, {{-10, 0}, {10, 0}});
    auto& o = s.Object("log", {0.1f, 1, 0});
    o.transform().SetRotation(engine::Quat::Euler(0, 0, 80));
    auto& c = o.AddComponent<CapsuleCollider>();
    c.SetRadius(0.2f);
    c.SetHeight(1.5f);
    c.SetDirection(1);
    auto& rb = o.AddComponent<Rigidbody>();
    s.Steps(200);
    EXPECT_NEAR(rb.position().y, 0.2f, 0.01f);
    EXPECT_LT(rb.velocity().Length(), 0.05f);
}

TEST(MeshContact, ABoxSlidesAcrossManyMetresOfMeshOnItsFace) {
    // Far beyond the triangles gathered around it at the start: the contact finds the ones ahead.
    PhysicsScene s;
    Ground(s, {{-10, 0}, {40, 0}});
    auto& box = s.DynamicBox("box", {0, 0.5f, 0}, {1, 1, 1});
    Frictionless(box);
    auto& rb = *box.GetComponent<Rigidbody>();
    s.Steps(10);
    rb.SetVelocity({10, 0, 0});
    float lowest = 1, highest = 0;
    for (int i = 0; i < 150; ++i) {
        s.Steps(1);
        lowest = std::min(lowest, rb.position().y);
        highest = std::max(highest, rb.position().y);
    }
    EXPECT_GT(rb.position().x, 25.0f);
    EXPECT_GT(lowest, 0.49f);
    EXPECT_LT(highest, 0.51f);
}

TEST(RoundBoxContact, AWheelRestsOnABoxAndRollsOverItsRoundedEdge) {
    // A static block 4 x 1 x 2 about the origin: its top at 0.5, its edges rounded by its margin.
    PhysicsScene s;
    s.StaticBox("block", {0, 0, 0}, {4, 1, 2});
    const float margin = 0.04f;
    // The wheel centre's distance from the block's rounded surface.
    auto clearance = [&](Vec3 p) {
        const Vec3 core(std::clamp(p.x, -2 + margin, 2 - margin), std::clamp(p.y, -0.5f + margin, 0.5f - margin), 0);
        return (Vec3(p.x, p.y, 0) - core).Length() - margin;
    };
    Rigidbody& rb = Wheel(s, Shape::Capsule, {0.5f, 0.5f + kRadius + 0.3f, 0});
    s.Steps(60);
    EXPECT_NEAR(rb.position().y, 0.5f + kRadius, 0.002f);
    const auto& contacts = rb.gameObject().GetComponent<Contacts>()->points;
    // Held evenly along the line it rests on.
    ASSERT_FALSE(contacts.empty());
    float z = 0;
    for (const ContactPoint& p : contacts) {
        EXPECT_GT(p.normal.y, 0.9999f);
        z += p.point.z / static_cast<float>(contacts.size());
    }
    EXPECT_NEAR(z, 0, 1e-3f);
    // Slowly off the far edge: the contact turns round it, the centre kept at its radius.
    rb.SetVelocity({0.8f, 0, 0});
    rb.SetAngularVelocity({0, 0, -0.8f / kRadius});
    float off = 0;
    for (int i = 0; i < 300 && rb.position().x < 2.15f; ++i) {
        s.Steps(1);
        off = std::max(off, std::fabs(clearance(rb.position()) - kRadius));
    }
    EXPECT_GT(rb.position().x, 2.1f);
    EXPECT_LT(off, 0.001f);
}

TEST(RoundBoxContact, ACapsuleFreeToTumbleLiesOnABoxHeldAtBothEnds) {
    PhysicsScene s;
    s.StaticBox("block", {0, 0, 0}, {4, 1, 2});
    auto& o = s.Object("log", {0.3f, 1.2f, 0});
    o.transform().SetRotation(engine::Quat::Euler(0, 0, 75));
    auto& c = o.AddComponent<CapsuleCollider>();
    c.SetRadius(0.1f);
    c.SetHeight(1.2f);
    c.SetDirection(1);
    o.AddComponent<Contacts>();
    auto& rb = o.AddComponent<Rigidbody>();
    s.Steps(150);
    const Vec3 at = rb.position();
    EXPECT_NEAR(at.y, 0.6f, 0.002f);
    const auto& contacts = o.GetComponent<Contacts>()->points;
    float lo = INFINITY, hi = -INFINITY;
    for (const ContactPoint& p : contacts) {
        lo = std::min(lo, p.point.x);
        hi = std::max(hi, p.point.x);
    }
    EXPECT_GT(hi - lo, 0.9f);  // from end to end
    s.Steps(100);
    EXPECT_LT((rb.position() - at).Length(), 0.002f);
    EXPECT_LT(rb.angularVelocity().Length(), 0.01f);
}

TEST(BoxContact, ABoxComesToRestOnTheMeshOnAFaceHeldAtItsCorners) {
    // Each case drops a 1 m box (turned about z by `turn` degrees) and waits for it to settle:
    // where it rests, how it lies, and that it stays put, held by contacts spread under it.
    struct Case {
        const char* what;
        std::vector<engine::Vec2> line;
        float x, turn;
        float restTurn;  // of the box at rest, in degrees modulo 90
    };
    const Case cases[] = {
        {"flat, dropped square", {{-5, 0}, {5, 0}}, 0.3f, 0, 0},
        {"flat, dropped on a corner", {{-5, 0}, {5, 0}}, 0, 30, 0},
        {"on a slope too gentle to slide", {{-5, -1}, {5, 1}}, 0, 0, std::atan(0.2f) * 57.29578f},
        {"in a valley, a face on each side", {{-5, 5}, {0, 0}, {5, 5}}, 0, 45, 45},
        {"over a ledge, its centre on the top", {{-5, 0}, {0, 0}, {0, -3}, {5, -3}}, -0.2f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsScene s;
        Ground(s, c.line);
        auto& box = s.DynamicBox("box", {c.x, 2, 0}, {1, 1, 1});
        box.transform().SetRotation(engine::Quat::Euler(0, 0, c.turn));
        box.AddComponent<Contacts>();
        auto& rb = *box.GetComponent<Rigidbody>();
        s.Steps(150);
        const Vec3 at = rb.position();
        EXPECT_NEAR(DistanceToLine(at, c.line), 0.5f, 0.01f);
        const float turn = box.transform().rotation().EulerAngles().z;
        EXPECT_NEAR(std::fmod(turn + 360 + 45 - c.restTurn, 90.0f) - 45, 0, 1.0f);
        // The points span the face it lies on, across x and along z.
        const auto& points = box.GetComponent<Contacts>()->points;
        ASSERT_GE(points.size(), 3u);
        float zLo = 1, zHi = -1;
        for (const ContactPoint& p : points) {
            zLo = std::min(zLo, p.point.z);
            zHi = std::max(zHi, p.point.z);
        }
        EXPECT_GT(zHi - zLo, 0.9f);
        // No creep and no jitter.
        s.Steps(100);
        EXPECT_LT((rb.position() - at).Length(), 0.002f);
        EXPECT_LT(rb.angularVelocity().Length(), 0.01f);
    }
}

TEST(BoxContact, ABoxOffItsBodysCentreOfMassRestsWhereTheBoxIs) {
    // The chassis' case: the body's centre of mass lies off its one collider, which then sits in
    // a compound of one child. The box, not the centre, meets the ground, turned with the body.
    for (const float turn : {0.0f, 40.0f}) {
        SCOPED_TRACE(turn);
        PhysicsScene s;
        Ground(s, {{-5, 0}, {5, 0}});
        auto& box = s.DynamicBox("box", {0, 1.5f, 0}, {1, 0.4f, 1});
        box.transform().SetRotation(engine::Quat::Euler(0, 0, turn));
        box.AddComponent<Contacts>();
        auto& rb = *box.GetComponent<Rigidbody>();
        rb.SetCenterOfMass({0.1f, 0.15f, 0});
        s.Steps(150);
        const float t = box.transform().rotation().EulerAngles().z;
        EXPECT_LT(std::min(std::fabs(t), std::fabs(360 - t)), 1.0f);
        EXPECT_NEAR(box.transform().position().y, 0.2f, 0.01f);
        EXPECT_GE(box.GetComponent<Contacts>()->points.size(), 3u);
    }
}

TEST(BoxContact, ABoxOverALedgeTipsOnlyWithItsCentrePastTheEdge) {
    // Held up by the ledge's top alone: the contacts reach its edge, not just the box's corners.
    for (const float x : {-0.1f, 0.1f}) {
        SCOPED_TRACE(x);
        PhysicsScene s;
        Ground(s, {{-5, 0}, {0, 0}, {0, -3}, {5, -3}});
        auto& box = s.DynamicBox("box", {x, 0.5f, 0}, {1, 1, 1});
        s.Steps(100);
        const float turn = std::fabs(box.transform().rotation().EulerAngles().z);
        if (x < 0) {
            EXPECT_LT(std::min(turn, 360 - turn), 0.5f);
        } else {
            EXPECT_GT(std::min(turn, 360 - turn), 20.0f);
        }
    }
}

TEST(BoxContact, ABoxSlidesOverACrestWithoutCatchingOnItsEdge) {
    // A crest the box's own edge meets: it passes over without a knock back or a bounce.
    PhysicsScene s;
    Ground(s, {{-10, 0}, {0, 0.5f}, {10, 0}});
    auto& box = s.DynamicBox("box", {-6, 0.7f, 0}, {1, 0.4f, 1});
    box.transform().SetRotation(engine::Quat::Euler(0, 0, std::atan(0.05f) * 57.29578f));
    Frictionless(box);
    auto& rb = *box.GetComponent<Rigidbody>();
    s.Steps(20);
    rb.SetVelocity({4, 0.2f, 0});
    float slowest = INFINITY;
    for (int i = 0; i < 300 && rb.position().x < 6; ++i) {
        s.Steps(1);
        slowest = std::min(slowest, rb.velocity().x);
        EXPECT_LT(DistanceToLine(rb.position(), {{-10, 0}, {0, 0.5f}, {10, 0}}), 0.45f) << "x " << rb.position().x;
    }
    EXPECT_GT(rb.position().x, 6.0f);
    EXPECT_GT(slowest, 2.0f) << slowest;
}

TEST(TriggerContact, ARoundTriggerOverlapsTheMeshWithinItsRadiusOfAnyTriangleFromEitherSide) {
    // Ground at y = 0 for x in -10..10, z in -2..2. Triggers: a sphere and a capsule lying along x,
    // of radius 0.3, and one standing 2 m tall, of radius 0.1 (its axis 1.8 m long, thin enough to
    // touch a face in the middle only by passing through it).
    enum Kind { Sphere, Lying, Standing };
    struct Case {
        const char* name;
        Kind kind;
        Vec3 at;
        bool overlaps;
    };
    const Case cases[] = {
        {"sphere clear above", Sphere, {1.1f, 0.35f, 0.3f}, false},
        {"sphere dipping in", Sphere, {1.1f, 0.28f, 0.3f}, true},
        {"sphere half under", Sphere, {1.1f, -0.1f, 0.3f}, true},
        {"sphere clear below", Sphere, {1.1f, -0.35f, 0.3f}, false},
        {"sphere off the end", Sphere, {10.35f, 0, 0}, false},
        {"sphere at the end's edge", Sphere, {10.28f, 0, 0}, true},
        {"lying across edges, clear", Lying, {0.25f, 0.35f, 1}, false},
        {"lying across edges, dipping", Lying, {0.25f, 0.28f, 1}, true},
        {"lying just under", Lying, {0.25f, -0.1f, 1}, true},
        {"standing clear above", Standing, {3.3f, 1.05f, -1}, false},
        {"standing on its end", Standing, {3.3f, 0.98f, -1}, true},
        {"standing through the face", Standing, {3.3f, 0, -1}, true},
        {"standing clear below", Standing, {3.3f, -1.05f, -1}, false},
        {"standing beside the side edge", Standing, {3.3f, 0, 2.15f}, false},
        {"standing at the side edge", Standing, {3.3f, 0, 2.08f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        Ground(s, {{-10, 0}, {10, 0}});
        Overlap& overlap = RoundTrigger(s, c.kind == Standing ? 0.1f : kRadius, c.kind == Sphere ? 0 : 2, c.kind == Lying ? 0 : 1, c.at, true);
        s.Steps(2);
        EXPECT_EQ(overlap.inside, c.overlaps);
        // Lifted away, it leaves.
        overlap.gameObject().transform().SetPosition(c.at + Vec3{0, 3, 0});
        s.Steps(2);
        EXPECT_FALSE(overlap.inside);
    }
}

TEST(TriggerContact, ARoundTriggerOverlapsABoxWithinItsRadiusOfItsFacesOrInsideIt) {
    // A box 2 x 1 x 2 about the origin; round shapes of radius 0.3 (spheres) or 0.1 (capsules, 4 m
    // long). Either the round shape is the trigger or the box is (then the round one is solid).
    struct Case {
        const char* name;
        float height;  // 0: a sphere
        int direction;
        Vec3 at;
        bool boxIsTrigger;
        bool overlaps;
    };
    const Case cases[] = {
        {"sphere clear above", 0, 0, {0.3f, 0.85f, 0.2f}, false, false},
        {"sphere dipping in", 0, 0, {0.3f, 0.78f, 0.2f}, false, true},
        {"sphere beyond the edge, inside its box", 0, 0, {1.25f, 0.75f, 0}, false, false},
        {"sphere at the edge", 0, 0, {1.15f, 0.65f, 0}, false, true},
        {"sphere inside", 0, 0, {0.1f, 0, 0.1f}, false, true},
        {"solid sphere in a trigger box", 0, 0, {0.1f, 0, 0.1f}, true, true},
        {"capsule through, both ends out", 4, 0, {0, 0.1f, 0}, false, true},
        {"solid capsule through a trigger box", 4, 2, {0.2f, 0, 0}, true, true},
        {"capsule beside", 4, 1, {1.15f, 0, 0}, false, false},
        {"capsule touching the side", 4, 1, {1.08f, 0, 0}, false, true},
        {"solid capsule beside a trigger box", 4, 1, {1.15f, 0, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        s.StaticBox("box", {0, 0, 0}, {2, 1, 2}).GetComponent<Collider>()->SetIsTrigger(c.boxIsTrigger);
        const Overlap& overlap = RoundTrigger(s, c.height == 0 ? kRadius : 0.1f, c.height, c.direction, c.at, !c.boxIsTrigger);
        s.Steps(2);
        EXPECT_EQ(overlap.inside, c.overlaps);
    }
}
