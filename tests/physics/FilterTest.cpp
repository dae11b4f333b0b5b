// Layers, the layer-pair matrix, ignored collider pairs (also switched while touching), and raycasts.

#include <gtest/gtest.h>

#include <string>

#include "PhysicsScene.h"
#include "platform/engine/Log.h"
#include "platform/physics/SphereCollider.h"

using namespace physics;
using namespace physics_test;

// Checks what may touch what: layer names and masks, the layer-pair matrix, ignored collider
// pairs, and the filters of raycasts and of continuous detection. Most tests let boxes settle on a
// ground whose top is at y = 0, so a box of height 1 rests at 0.5 and a much lower position means
// it passed through. Filters are changed both before bodies meet and while they touch, since a
// contact that already exists must follow the new rule as well. Numbers in the tests rely on 50
// steps making one second, each split into four sub-steps of 5 ms.
TEST(PhysicsLayers, DefaultNamesAndFreeSlots) {
    PhysicsScene s;
    struct Row {
        int layer;
        const char* name;
    };
    for (Row r : {Row{0, "Default"}, Row{1, "TransparentFX"}, Row{2, "Ignore Raycast"}, Row{4, "Water"}, Row{5, "UI"},
                  Row{8, "Motorcycle"}, Row{9, "Ragdoll"}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(s.world.NameToLayer(r.name), r.layer);
        EXPECT_EQ(s.world.LayerToName(r.layer), r.name);
    }
    EXPECT_EQ(s.world.NameToLayer("Nope"), -1);
    EXPECT_EQ(s.world.NameToLayer(""), -1);
    EXPECT_EQ(s.world.LayerToName(3), "");
    // 32 and -1 lie one past either end of the range 0 to 31; the lookup answers them like layer 3
    // above instead of failing.
    EXPECT_EQ(s.world.LayerToName(32), "");
    EXPECT_EQ(s.world.LayerToName(-1), "");
    s.world.SetLayerName(12, "Hazard");
    EXPECT_EQ(s.world.NameToLayer("Hazard"), 12);
    // Bits 8 and 9 give 256 + 512 = 768. The unknown name must add nothing: its lookup result is
    // -1, which is no valid bit position.
    EXPECT_EQ(s.world.GetMask({"Motorcycle", "Ragdoll", "Nope"}), (1u << 8) | (1u << 9));
}

TEST(PhysicsLayers, MatrixIsSymmetricAndValidated) {
    PhysicsScene s;
    EXPECT_FALSE(s.world.GetIgnoreLayerCollision(8, 9));
    s.world.IgnoreLayerCollision(8, 9);
    EXPECT_TRUE(s.world.GetIgnoreLayerCollision(8, 9));
    EXPECT_TRUE(s.world.GetIgnoreLayerCollision(9, 8));
    // Ignoring 8 against 9 leaves 8 against itself alone; a layer's collisions with its own kind
    // are a separate entry.
    EXPECT_FALSE(s.world.GetIgnoreLayerCollision(8, 8));
    // The layers are passed in the opposite order to the call that set the entry, so clearing has
    // to be symmetric as well.
    s.world.IgnoreLayerCollision(9, 8, false);
    EXPECT_FALSE(s.world.GetIgnoreLayerCollision(8, 9));
    // The capture has to exist before the bad call, as the message is looked up in it afterwards.
    engine::Log::Capture log;
    s.world.IgnoreLayerCollision(40, 1);  // reported, no effect
    EXPECT_TRUE(log.Contains("IgnoreLayerCollision: layers 40 and 1 must both be within 0..31"));
    EXPECT_FALSE(s.world.GetIgnoreLayerCollision(40, 1));
}

namespace {

// Selects which filter RestThenIgnore toggles, so that both go through the same scenario and must
// behave alike.
enum class Switch { Layers, Pair };

// A box resting on the ground; then collisions between the two are switched off while they touch.
void RestThenIgnore(Switch how) {
    PhysicsScene s;
    auto& ground = s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto& box = s.DynamicBox("box", {0, 0.6f, 0}, {1, 1, 1});
    box.SetLayer(8);
    auto& rb = *box.GetComponent<Rigidbody>();
    s.Steps(60);
    // The box must really be at rest before the filter changes, or the later fall would prove
    // nothing. A failed ASSERT returns only from this helper, which is enough because the tests do
    // nothing after calling it.
    ASSERT_NEAR(rb.position().y, 0.5f, 0.02f);
    if (how == Switch::Layers)
        s.world.IgnoreLayerCollision(8, 0);
    else
        s.world.IgnoreCollision(*box.GetComponent<Collider>(), *ground.GetComponent<Collider>());
    s.Steps(30);
    EXPECT_LT(rb.position().y, -0.5f) << "the box still rests on the ground";
    // Switched back while they overlap: the ground pushes the box out again (it does not stay inside).
    if (how == Switch::Layers)
        s.world.IgnoreLayerCollision(8, 0, false);
    else
        s.world.IgnoreCollision(*box.GetComponent<Collider>(), *ground.GetComponent<Collider>(), false);
    // At y = 0.2 the box's underside is 0.3 m inside the ground, so the restored filter meets an
    // overlap at once. The velocity is cleared next because the box has been falling, and that
    // speed would work against being pushed out.
    rb.SetPosition({0, 0.2f, 0});
    rb.SetVelocity({0, 0, 0});
    s.Steps(60);
    EXPECT_NEAR(rb.position().y, 0.5f, 0.05f);
}

}  // namespace

TEST(PhysicsFilters, LayerMatrixSwitchedWhileTouching) { RestThenIgnore(Switch::Layers); }
TEST(PhysicsFilters, PairIgnoringSwitchedWhileTouching) { RestThenIgnore(Switch::Pair); }

TEST(PhysicsFilters, AnIgnoredPairLeavesItsCollidersOtherPairsAlone) {
    // Two boxes, each over a ground of its own, and each told to ignore the other ground: both
    // rest, although every one of the four colliders is named by some ignored pair.
    PhysicsScene s;
    // The grounds cover x -2 to 2 and 8 to 12, so each box can land only on its own. Falling
    // through would mean that the ignore rule was applied per collider and not per pair.
    auto& groundA = s.StaticBox("groundA", {0, -0.5f, 0}, {4, 1, 4});
    auto& groundC = s.StaticBox("groundC", {10, -0.5f, 0}, {4, 1, 4});
    auto& boxA = s.DynamicBox("boxA", {0, 0.6f, 0}, {1, 1, 1});
    auto& boxC = s.DynamicBox("boxC", {10, 0.6f, 0}, {1, 1, 1});
    s.world.IgnoreCollision(*boxA.GetComponent<Collider>(), *groundC.GetComponent<Collider>());
    s.world.IgnoreCollision(*boxC.GetComponent<Collider>(), *groundA.GetComponent<Collider>());
    EXPECT_FALSE(s.world.GetIgnoreCollision(*boxA.GetComponent<Collider>(), *groundA.GetComponent<Collider>()));
    // The pair was registered as boxA with groundC and is asked for the other way round: the order
    // of the two colliders does not matter.
    EXPECT_TRUE(s.world.GetIgnoreCollision(*groundC.GetComponent<Collider>(), *boxA.GetComponent<Collider>()));
    s.Steps(60);
    EXPECT_NEAR(boxA.GetComponent<Rigidbody>()->position().y, 0.5f, 0.02f);
    EXPECT_NEAR(boxC.GetComponent<Rigidbody>()->position().y, 0.5f, 0.02f);
}

TEST(PhysicsFilters, IgnoredLayersPassThroughFromTheStart) {
    PhysicsScene s;
    // The rule is set before any collider exists, and the box joins layer 8 only after it was
    // created, so no contact ever has to be undone here.
    s.world.IgnoreLayerCollision(8, 0);
    s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto& box = s.DynamicBox("box", {0, 1, 0}, {1, 1, 1});
    box.SetLayer(8);
    auto& other = s.DynamicBox("other", {3, 1, 0}, {1, 1, 1});  // Default layer: lands
    s.Steps(50);
    EXPECT_LT(box.GetComponent<Rigidbody>()->position().y, -2.0f);
    EXPECT_NEAR(other.GetComponent<Rigidbody>()->position().y, 0.5f, 0.02f);
}

TEST(PhysicsFilters, LayerOfOneChildColliderOfACompoundBody) {
    // A body with two child colliders: the lower foot is on layer 8. With 8 ignoring the ground, the
    // body sinks until its other collider rests on the ground.
    PhysicsScene s;
    s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto& root = s.Object("body", {0, 3, 0});
    auto& rb = root.AddComponent<Rigidbody>();
    auto& top = s.Object("top", {0, 0, 0}, &root.transform());
    top.AddComponent<BoxCollider>().SetSize({2, 1, 2});
    auto& foot = s.Object("foot", {0, -1.0f, 0}, &root.transform());
    // The foot reaches from 0.5 to 1.5 below the body's origin and the top only 0.5 below. The
    // body therefore stands at y = 1.5 on its foot, and at 0.5 once only the top is stopped.
    foot.AddComponent<BoxCollider>().SetSize({0.5f, 1, 0.5f});
    s.Steps(100);
    EXPECT_NEAR(rb.position().y, 1.5f, 0.03f);  // standing on its foot
    // Only the child's object changes layer. Filtering goes by each collider's own layer, not the
    // body's, so the top keeps colliding while the foot sinks into the ground.
    foot.SetLayer(8);
    s.world.IgnoreLayerCollision(8, 0);
    s.Steps(100);
    EXPECT_NEAR(rb.position().y, 0.5f, 0.03f);  // the foot went through, the top rests
}

TEST(PhysicsRaycast, HitsTheClosestColliderByMask) {
    PhysicsScene s;
    auto& ground = s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto& crate = s.DynamicBox("crate", {3, 0.5f, 0}, {1, 1, 1});
    auto& volume = s.StaticBox("volume", {0, 3, 0}, {2, 2, 2});
    volume.GetComponent<Collider>()->SetIsTrigger(true);
    s.Steps(1);

    // The direction is not of unit length, and the ray must still work. It meets the volume's top
    // at y = 4 before the ground at 0, so the closest hit is the trigger.
    auto hit = s.world.Raycast({0, 10, 0}, {0, -2, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, volume.GetComponent<Collider>());  // triggers are hit by default

    // With triggers ignored, the same line passes through the volume and reaches the ground 10 m
    // below the origin.
    hit = s.world.Raycast({0, 10, 0}, {0, -1, 0}, 100, PhysicsWorld::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, ground.GetComponent<Collider>());
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit->distance, 10.0f, 1e-3f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-4f);
    EXPECT_EQ(hit->rigidbody, nullptr);

    hit = s.world.Raycast({3, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, crate.GetComponent<Collider>());
    EXPECT_EQ(hit->rigidbody, crate.GetComponent<Rigidbody>());
    EXPECT_NEAR(hit->point.y, 1.0f, 1e-2f);

    // A reach of 5 m from y = 10 ends at y = 5, short of the ground at 0.
    EXPECT_FALSE(s.world.Raycast({0, 10, 0}, {0, -1, 0}, 5, PhysicsWorld::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore));
    ground.SetLayer(2);  // "Ignore Raycast" is outside the default mask
    s.Steps(1);
    EXPECT_FALSE(s.world.Raycast({0, 10, 0}, {0, -1, 0}, 100, PhysicsWorld::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore));
    // The ground is still found with the full mask, so the miss before came from the default mask
    // and not from a collider lost in the layer change.
    EXPECT_TRUE(s.world.Raycast({0, 10, 0}, {0, -1, 0}, 100, PhysicsWorld::kAllLayers, QueryTriggerInteraction::Ignore));
    // A zero direction gives no hit. The trigger volume lies straight below and is on a default
    // layer, so a valid downward ray would have found it.
    EXPECT_FALSE(s.world.Raycast({0, 10, 0}, {0, 0, 0}));
}

TEST(PhysicsRaycast, ContactsAndQueriesSurviveTheBroadphaseGrowing) {
    PhysicsScene s;
    s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto& box = s.DynamicBox("box", {0, 0.5f, 0}, {1, 1, 1});
    // The box settles first, so that a live contact exists when the many colliders arrive; it has
    // to hold the box up afterwards too.
    s.Steps(20);
    // Far more colliders than the broadphase first holds.
    for (int i = 0; i < 1500; ++i) s.StaticBox("post" + std::to_string(i), {30.0f + i, 0.5f, 0}, {0.5f, 1, 0.5f});
    s.Steps(20);
    EXPECT_NEAR(box.GetComponent<Rigidbody>()->position().y, 0.5f, 0.02f);
    // The last post stands at x = 30 + 1499 = 1529 with its top at y = 1. Posts are 0.5 m wide and
    // 1 m apart, so this ray can meet no other.
    auto hit = s.world.Raycast({1529.0f, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->gameObject().name(), "post1499");
    EXPECT_NEAR(hit->point.y, 1.0f, 1e-3f);
}

TEST(PhysicsFilters, DetectCollisionsOffPassesThroughEverything) {
    PhysicsScene s;
    auto& ground = s.StaticBox("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto& box = s.DynamicBox("box", {0, 0.6f, 0}, {1, 1, 1});
    auto& rb = *box.GetComponent<Rigidbody>();
    s.Steps(20);
    ASSERT_NEAR(rb.position().y, 0.5f, 0.02f);
    rb.SetDetectCollisions(false);
    s.Steps(30);
    EXPECT_LT(rb.position().y, -1.0f);
    // A static collider moved by game code is found where it was moved to.
    ground.transform().SetPosition({0, -20, 0});
    // The ground's top is now at -19.5, far below the falling box, so detection comes back on
    // without an overlap.
    rb.SetDetectCollisions(true);
    s.Steps(1);
    auto hit = s.world.Raycast({0, 0, 0}, {0, -1, 0}, 100, PhysicsWorld::kAllLayers, QueryTriggerInteraction::Ignore);
    ASSERT_TRUE(hit);
    // The box falls along x = 0 and may be in the way of the first ray. The second is cast at x =
    // 5, beside the box but still over the ground, which reaches to x = 10.
    if (hit->collider == box.GetComponent<Collider>()) hit = s.world.Raycast({5, 0, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, -19.5f, 1e-3f);
}

TEST(PhysicsFilters, ContinuousDetectionStopsAFastSmallBodyAtAThinWall) {
    struct Row {
        CollisionDetectionMode mode;
        bool stops;
    };
    for (Row r : {Row{CollisionDetectionMode::Discrete, false}, Row{CollisionDetectionMode::Continuous, true},
                  Row{CollisionDetectionMode::ContinuousDynamic, true}, Row{CollisionDetectionMode::ContinuousSpeculative, true}}) {
        SCOPED_TRACE(static_cast<int>(r.mode));
        // A new scene for each mode is needed because the loop's end leaves layers 8 and 0
        // ignoring each other, which must not reach the next row.
        PhysicsScene s;
        s.StaticBox("wall", {5, 0, 0}, {0.05f, 4, 4});
        auto& bullet = s.Object("bullet", {0, 0, 0});
        bullet.AddComponent<SphereCollider>().SetRadius(0.05f);
        auto& rb = bullet.AddComponent<Rigidbody>();
        rb.SetUseGravity(false);
        rb.SetCollisionDetectionMode(r.mode);
        // The wall is 5 cm thick. Without a sweep the bullet goes from x = 4.5 to 6 in one
        // sub-step and never overlaps it; five steps would carry it 30 m.
        rb.SetVelocity({300, 0, 0});  // 1.5 m per internal sub-step
        s.Steps(5);
        if (r.stops)
            EXPECT_LT(rb.position().x, 5.0f);
        else
            EXPECT_GT(rb.position().x, 5.0f);
        // In discrete mode the bullet is already beyond the wall, so there is no stop to undo.
        if (r.mode == CollisionDetectionMode::Discrete) continue;
        // The sweep follows the world's rules: a wall the body ignores does not stop it.
        bullet.SetLayer(8);
        s.world.IgnoreLayerCollision(8, 0);
        // The speed is set anew because the wall stopped the bullet in the first part.
        rb.SetVelocity({300, 0, 0});
        s.Steps(5);
        EXPECT_GT(rb.position().x, 5.0f);
    }
}

TEST(PhysicsFilters, ContinuousDetectionDoesNotStallABodySlidingAlongTheGround) {
    PhysicsScene s;
    auto& ground = s.StaticBox("ground", {0, -0.5f, 0}, {400, 1, 10});
    PhysicMaterial ice;
    // Friction is zero on both surfaces, so any loss of forward speed must come from the collision
    // handling.
    ice.friction = 0;
    ground.GetComponent<Collider>()->SetMaterial(ice);
    auto& puck = s.DynamicBox("puck", {-150, 0.05f, 0}, {0.3f, 0.1f, 0.3f});
    puck.GetComponent<Collider>()->SetMaterial(ice);
    auto& rb = *puck.GetComponent<Rigidbody>();
    rb.SetCollisionDetectionMode(CollisionDetectionMode::ContinuousDynamic);
    s.Steps(5);
    // The downward part keeps pressing the puck towards the ground, so its motion always points
    // slightly into a surface it already touches. A sweep that stopped it at that surface would
    // hold it back in every sub-step.
    rb.SetVelocity({40, -1, 0});  // 20 cm per sub-step, ten times its thickness
    s.Steps(50);
    EXPECT_NEAR(rb.velocity().x, 40.0f, 0.5f);
    // 50 steps are one second, so 40 m/s must bring it from -150 to -110. The check on distance
    // also catches short stalls that the final velocity would not show.
    EXPECT_NEAR(rb.position().x, -150 + 40.0f, 1.0f);
    EXPECT_NEAR(rb.position().y, 0.05f, 0.02f);
}
