// Trigger and contact callbacks: who receives them, in which order, with what data, and what happens
// when callbacks destroy or disable things.

#include <gtest/gtest.h>

#include <algorithm>

#include "PhysicsScene.h"
#include "platform/physics/SphereCollider.h"

using namespace physics;
using namespace physics_test;

namespace {

// Each test builds a small scene, attaches EventLog components to the objects it watches, advances
// time with Steps and compares the logged callbacks with an exact list, so both the events and
// their order are pinned. Enter and exit callbacks appear as text lines, while stays are only
// counted, which keeps the lists short however long a contact lasts. SelfDestruct and SwitchOff go
// further and change the scene from inside a callback, while events are still being delivered.
// Lines copies an object's log and dereferences the component without a check, so the object must
// carry an EventLog.
std::vector<std::string> Lines(engine::GameObject& o) { return o.GetComponent<EventLog>()->lines; }

}  // namespace

TEST(PhysicsTriggers, FallingBodyEntersAndLeavesAStaticTrigger) {
    PhysicsScene s;
    // The zone spans y 1.5 to 2.5, so a ball of radius 0.25 overlaps it while its centre is
    // between 2.75 and 1.25. Starting at 5 puts it clear above, and the run must be long enough
    // for it to pass 1.25, or the exit would be missing.
    auto& zone = s.StaticBox("zone", {0, 2, 0}, {2, 1, 2});
    zone.GetComponent<Collider>()->SetIsTrigger(true);
    zone.AddComponent<EventLog>();
    auto& ball = s.Object("ball", {0, 5, 0});
    ball.AddComponent<SphereCollider>().SetRadius(0.25f);
    ball.AddComponent<Rigidbody>();
    ball.AddComponent<EventLog>();
    s.Steps(100);
    EXPECT_EQ(Lines(zone), (std::vector<std::string>{"TriggerEnter ball", "TriggerExit ball"}));
    EXPECT_EQ(Lines(ball), (std::vector<std::string>{"TriggerEnter zone", "TriggerExit zone"}));
    // The overlap has to last over several steps; an enter directly followed by an exit would give
    // the same lines but fail here.
    EXPECT_GT(zone.GetComponent<EventLog>()->stays, 2);
}

TEST(PhysicsTriggers, KinematicBodyMovedThroughAStaticTrigger) {
    // A kinematic body can be driven through the body or through its object's transform, and both
    // routes must produce the same events. Each pass has its own scene, so no log or pose carries
    // over.
    for (bool byMove : {false, true}) {
        SCOPED_TRACE(byMove ? "MovePosition" : "transform");
        PhysicsScene s;
        auto& zone = s.StaticBox("zone", {0, 0, 0}, {1, 1, 1});
        zone.GetComponent<Collider>()->SetIsTrigger(true);
        zone.AddComponent<EventLog>();
        auto& mover = s.DynamicBox("mover", {-3, 0, 0}, {0.5f, 0.5f, 0.5f});
        auto& rb = *mover.GetComponent<Rigidbody>();
        rb.SetIsKinematic(true);
        for (int i = 0; i < 60; ++i) {
            // The path runs from -2.9 to 3.0 in 0.1 m moves. The half widths add up to 0.5 + 0.25,
            // so the overlap lasts while x is between -0.75 and 0.75, about 15 poses.
            const Vec3 p{-3 + 0.1f * static_cast<float>(i + 1), 0, 0};
            if (byMove)
                rb.MovePosition(p);
            else
                mover.transform().SetPosition(p);
            // One step follows each move, so the physics sees the poses inside the zone; stepping
            // only after the loop would show it just the final pose at x = 3, beyond the zone.
            s.Steps(1);
        }
        EXPECT_NEAR(rb.position().x, 3.0f, 1e-4f);
        EXPECT_EQ(Lines(zone), (std::vector<std::string>{"TriggerEnter mover", "TriggerExit mover"}));
    }
}

TEST(PhysicsTriggers, StaticCollidersNeverReportToStaticTriggers) {
    PhysicsScene s;
    auto& zone = s.StaticBox("zone", {0, 0, 0}, {2, 2, 2});
    zone.GetComponent<Collider>()->SetIsTrigger(true);
    zone.AddComponent<EventLog>();
    // The wall covers x 0 to 1 and the zone x -1 to 1, so they overlap from the first step. They
    // still overlap after the move below, which shows that neither a lasting overlap nor a fresh
    // change of pose makes two static colliders report.
    auto& wall = s.StaticBox("wall", {0.5f, 0, 0}, {1, 1, 1});
    wall.AddComponent<EventLog>();
    auto& other = s.StaticBox("otherZone", {0, 0.5f, 0}, {1, 1, 1});
    other.GetComponent<Collider>()->SetIsTrigger(true);
    s.Steps(10);
    wall.transform().SetPosition({0, 0.2f, 0});  // a static collider moved by game code
    s.Steps(10);
    EXPECT_TRUE(Lines(zone).empty());
    EXPECT_TRUE(Lines(wall).empty());
}

TEST(PhysicsTriggers, TriggerOnAChildReportsItsBodyAndTheBodyObjectHearsIt) {
    PhysicsScene s;
    auto& rider = s.DynamicBox("rider", {0, 5, 0}, {0.5f, 0.5f, 0.5f});
    rider.AddComponent<EventLog>();
    // The sensor has no body of its own and belongs to the rider's. It reaches below the rider's
    // box, so it meets the ground first, and still overlaps it once the rider has landed.
    auto& sensor = s.Object("sensor", {0, -0.5f, 0}, &rider.transform());
    auto& trigger = sensor.AddComponent<BoxCollider>();
    trigger.SetIsTrigger(true);
    sensor.AddComponent<EventLog>();
    s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    s.Steps(1);
    EXPECT_EQ(trigger.attachedRigidbody(), rider.GetComponent<Rigidbody>());
    s.Steps(120);
    // The sensor also overlaps the rider's own box, yet the ground is its only entry: colliders of
    // one body do not report each other.
    EXPECT_EQ(Lines(sensor), (std::vector<std::string>{"TriggerEnter ground"}));
    const auto riderLines = Lines(rider);
    // The body's object hears both its child's trigger and its own collider's contact. Counting
    // the lines requires one of each without fixing which comes first.
    EXPECT_EQ(std::count(riderLines.begin(), riderLines.end(), "TriggerEnter ground"), 1);
    EXPECT_EQ(std::count(riderLines.begin(), riderLines.end(), "CollisionEnter ground"), 1);
}

TEST(PhysicsContacts, EnterStayExitWithPoints) {
    PhysicsScene s;
    auto& ground = s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    ground.AddComponent<EventLog>();
    auto& box = s.DynamicBox("box", {0, 2, 0}, {1, 1, 1});
    box.AddComponent<EventLog>();
    auto& rb = *box.GetComponent<Rigidbody>();
    s.Steps(60);
    auto& log = *box.GetComponent<EventLog>();
    ASSERT_EQ(log.lines, (std::vector<std::string>{"CollisionEnter ground"}));
    const Collision& c = log.enters.front();
    EXPECT_EQ(c.collider, ground.GetComponent<Collider>());
    // A static collider has no body, so code that handles a collision must expect null here and
    // identify the other side by its collider or transform.
    EXPECT_EQ(c.rigidbody, nullptr);
    EXPECT_EQ(c.transform, &ground.transform());
    EXPECT_GT(c.relativeVelocity.y, 3.0f);  // the ground rushes up at the falling box
    EXPECT_GT(c.impulse.y, 0.0f);           // and pushes it up
    ASSERT_GE(c.contactCount(), 1);
    for (const ContactPoint& p : c.contacts) {
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(p.point.y, 0.0f, 0.02f);
        // This is only an upper bound: a contact may be reported while a small gap is left, up to
        // the contact offset, and a penetrating point passes as well.
        EXPECT_LE(p.separation, PhysicsWorld::kContactOffset);
        EXPECT_EQ(p.thisCollider, box.GetComponent<Collider>());
        EXPECT_EQ(p.otherCollider, ground.GetComponent<Collider>());
    }
    // The same contact seen from the ground: the other body is now the box, and normal and impulse
    // have the opposite sign, because each receiver gets them from its own point of view.
    const Collision& g = ground.GetComponent<EventLog>()->enters.front();
    EXPECT_EQ(g.rigidbody, &rb);
    EXPECT_NEAR(g.contacts.front().normal.y, -1.0f, 1e-3f);
    EXPECT_LT(g.impulse.y, 0.0f);
    EXPECT_GT(log.stays, 20);

    // The jump lifts the box's underside to 2.5 m above the ground, so a single step is enough to
    // end the pair, and both sides must hear the exit in that step.
    rb.SetPosition({0, 3, 0});
    s.Steps(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"CollisionEnter ground", "CollisionExit ground"}));
    EXPECT_EQ(Lines(ground), (std::vector<std::string>{"CollisionEnter box", "CollisionExit box"}));
}

TEST(PhysicsContacts, EachChildColliderOfABodyIsItsOwnPair) {
    PhysicsScene s;
    s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto& body = s.Object("body", {0, 1, 0});
    auto& rb = body.AddComponent<Rigidbody>();
    body.AddComponent<EventLog>();
    auto& left = s.Object("left", {-1, 0, 0}, &body.transform());
    left.AddComponent<BoxCollider>();
    auto& right = s.Object("right", {1, 0, 0}, &body.transform());
    right.AddComponent<BoxCollider>().SetSize({1, 1, 2});  // twice the volume: twice the mass
    right.AddComponent<EventLog>();
    // The default box on the left has volume 1 and the right one volume 2, so the centre is (-1 *
    // 1 + 1 * 2) / 3 = 1/3. The children therefore count towards the mass before any step has run.
    EXPECT_NEAR(rb.centerOfMass().x, 1.0f / 3.0f, 1e-4f);
    s.Steps(80);
    auto& log = *body.GetComponent<EventLog>();
    ASSERT_EQ(log.lines, (std::vector<std::string>{"CollisionEnter ground", "CollisionEnter ground"}));
    std::vector<const Collider*> selves;
    for (const Collision& c : log.enters) selves.push_back(c.contacts.front().thisCollider);
    // The order in which the two enters arrive is not part of the rule, so both lists are sorted
    // by address before they are compared.
    std::sort(selves.begin(), selves.end());
    std::vector<const Collider*> expected{left.GetComponent<Collider>(), right.GetComponent<Collider>()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selves, expected);
    // The child's log holds one line where the body's holds two: a child object hears only about
    // its own collider, the body's object about both.
    EXPECT_EQ(Lines(right), (std::vector<std::string>{"CollisionEnter ground"}));
}

TEST(PhysicsContacts, KinematicAgainstStaticReportsNothing) {
    PhysicsScene s;
    auto& ground = s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    ground.AddComponent<EventLog>();
    // The platform's underside is at -0.3, so it overlaps the ground by 0.3 m throughout. Unlike a
    // kinematic body in a static trigger, this solid pair must stay silent.
    auto& k = s.DynamicBox("platform", {0, 0.2f, 0}, {1, 1, 1});
    k.GetComponent<Rigidbody>()->SetIsKinematic(true);
    s.Steps(10);
    EXPECT_TRUE(Lines(ground).empty());
}

namespace {

// Destroys its own object on the first contact.
struct SelfDestruct : engine::Component {
    int calls = 0;
    void OnCollisionEnter(const Collision&) override {
        ++calls;
        // The destroy request comes while contact events are being delivered, and the ground still
        // has to receive its own enter and exit for this object.
        engine().Destroy(&gameObject());
    }
    void OnCollisionStay(const Collision&) override { ++calls; }
};

// Disables its own collider on the first trigger entry and spawns a new body.
struct SwitchOff : engine::Component {
    int enters = 0, stays = 0, exits = 0;
    void OnTriggerEnter(Collider&) override {
        ++enters;
        // The pair that is being reported loses one of its colliders here, so it has to end with
        // an exit instead of going on to a stay.
        GetComponent<Collider>()->SetEnabled(false);
        // Creating a collider and a body here makes the world's contents grow in the middle of
        // event delivery. The new object sits 10 m away, so it takes no part in the zone's events.
        auto& spawned = engine().CreateGameObject("spawned");
        spawned.transform().SetPosition({10, 10, 0});
        spawned.AddComponent<BoxCollider>();
        spawned.AddComponent<Rigidbody>();
    }
    void OnTriggerStay(Collider&) override { ++stays; }
    void OnTriggerExit(Collider&) override { ++exits; }
};

}  // namespace

TEST(PhysicsCallbacks, DestroyingAnObjectInsideAContactCallback) {
    PhysicsScene s;
    auto& ground = s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    ground.AddComponent<EventLog>();
    auto& box = s.DynamicBox("box", {0, 1, 0}, {1, 1, 1});
    auto& killer = box.AddComponent<SelfDestruct>();
    auto& other = s.DynamicBox("other", {3, 1, 0}, {1, 1, 1});
    // The box is gone after the run, so the test asks this handle, which turns false with the
    // object, and does not touch the box or killer references again.
    engine::Handle<engine::GameObject> handle(&box);
    s.Steps(60);
    EXPECT_FALSE(handle);
    (void)killer;
    // The ground heard the box arrive and leave; the other box is unaffected.
    EXPECT_EQ(Lines(ground), (std::vector<std::string>{"CollisionEnter box", "CollisionEnter other", "CollisionExit box"}));
    EXPECT_NEAR(other.GetComponent<Rigidbody>()->position().y, 0.5f, 0.02f);
    // Only the ground and the other box are left; the destroyed box's collider must have been
    // removed from the world too.
    EXPECT_EQ(s.world.colliderCount(), 2u);
}

TEST(PhysicsCallbacks, DisablingAColliderInsideItsCallbackEndsThePairAtOnce) {
    PhysicsScene s;
    auto& zone = s.StaticBox("zone", {0, 0, 0}, {4, 1, 4});
    zone.GetComponent<Collider>()->SetIsTrigger(true);
    auto& zoneLog = zone.AddComponent<EventLog>();
    auto& box = s.DynamicBox("box", {0, 2, 0}, {1, 1, 1});
    auto& sw = box.AddComponent<SwitchOff>();
    s.Steps(60);
    EXPECT_EQ(sw.enters, 1);
    EXPECT_EQ(sw.stays, 0);
    EXPECT_EQ(sw.exits, 1);  // the exit comes right after, while the box's object is still active
    EXPECT_EQ(zoneLog.lines, (std::vector<std::string>{"TriggerEnter box", "TriggerExit box"}));
    EXPECT_EQ(zoneLog.stays, 0);
    EXPECT_LT(box.GetComponent<Rigidbody>()->position().y, -5.0f);  // no collider: it falls
    ASSERT_TRUE(s.engine.Find("spawned"));
    // The body spawned inside the callback started at y = 10, so being below 9 shows that it was
    // really added to the simulation and falls.
    EXPECT_LT(s.engine.Find("spawned")->GetComponent<Rigidbody>()->position().y, 9.0f);
}

TEST(PhysicsCallbacks, DeactivatedObjectEndsItsPairs) {
    PhysicsScene s;
    auto& ground = s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    ground.AddComponent<EventLog>();
    auto& box = s.DynamicBox("box", {0, 0.6f, 0}, {1, 1, 1});
    s.Steps(20);
    box.SetActive(false);
    // The exit is already logged with no step in between, so deactivating an object ends its pairs
    // immediately. After reactivation the contact counts as new and gives a second enter.
    EXPECT_EQ(Lines(ground), (std::vector<std::string>{"CollisionEnter box", "CollisionExit box"}));
    box.SetActive(true);
    s.Steps(5);
    EXPECT_EQ(Lines(ground),
              (std::vector<std::string>{"CollisionEnter box", "CollisionExit box", "CollisionEnter box"}));
}

TEST(PhysicsCallbacks, SwitchingToTriggerWhileTouchingEndsTheContactAndStartsTheTrigger) {
    PhysicsScene s;
    auto& ground = s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    ground.AddComponent<EventLog>();
    auto& box = s.DynamicBox("box", {0, 0.6f, 0}, {1, 1, 1});
    s.Steps(20);
    // The box is at rest on the ground when the ground stops being solid. The contact must end
    // before the trigger begins, and then the box sinks through.
    ground.GetComponent<Collider>()->SetIsTrigger(true);
    s.Steps(40);
    EXPECT_EQ(Lines(ground), (std::vector<std::string>{"CollisionEnter box", "CollisionExit box", "TriggerEnter box",
                                                       "TriggerExit box"}));
    // The ground's underside is at -1, so the box of half height 0.5 is clear of it once its
    // centre is below -1.5, which matches the final trigger exit.
    EXPECT_LT(box.GetComponent<Rigidbody>()->position().y, -1.5f);
}
