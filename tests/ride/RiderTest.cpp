// The rider's contacts: crash on the ground or untagged scenery, the finish, wheel contact flags.

#include "economy/GameKeys.h"
#include "flow/GameFixture.h"
#include "platform/physics/Collision.h"
#include "track/Animation.h"

using namespace gametest;
namespace keys = economy::keys;

namespace {

// Feeds contacts to the rider's body parts and wheels and checks what the ride makes of them: a
// crash, a paid finish or nothing. Set-up rides level 2, takes the trigger on the rider's body and
// adds a second one to the spine, so that two parts can touch things. Tests either call the
// contact handlers directly or let the physics world report the contact. Crash and finish shut
// each other out, so the order of contacts within a test matters.
class Rider : public GameScene {
protected:
    ride::Motorcycle_Controller* bike = nullptr;
    ride::BodyTrigger* head = nullptr;
    ride::BodyTrigger* spine = nullptr;

    void SetUp() override {
        StartScene();
        PlayerPrefs::SetInt(keys::NeverRepeat, 1);
        LoadAndRide(2);
        bike = Vehicle();
        ASSERT_NE(bike, nullptr);
        head = bike->rider->GetComponent<ride::BodyTrigger>();
        spine = &bike->spine->gameObject().AddComponent<ride::BodyTrigger>();
        e.RunFrames(1);
    }
    // The tests hand the returned collider straight to a handler, so where the object stands does
    // not matter, only its tag and name.
    physics::Collider& Scenery(const std::string& name, const std::string& tag) {
        GameObject& o = e.CreateGameObject(name);
        o.SetTag(tag);
        return o.AddComponent<physics::BoxCollider>();
    }
    // The loaded level must hold an object tagged Finish with a collider on it, as both lookups
    // are dereferenced directly.
    physics::Collider& FinishVolume() { return *e.FindWithTag("Finish")->GetComponent<physics::Collider>(); }
};

}  // namespace

TEST_F(Rider, OtherTagsAreIgnoredAndUntaggedSceneryCrashes) {
    // The harmless tags go first because a crash sticks: after the wall below, the flag could no
    // longer show that a tag was ignored.
    for (const char* tag : {"CheckPoint", "Player", "Booster", "Level"}) {
        SCOPED_TRACE(tag);
        head->OnTriggerEnter(Scenery("Thing", tag));
        EXPECT_FALSE(bike->crash);
    }
    head->OnTriggerEnter(Scenery("Wall", "Untagged"));  // "Ground": see the next test
    EXPECT_TRUE(bike->crash);
}

TEST_F(Rider, SeveralPartsHittingTogetherCrashOnce) {
    engine::Log::Capture log;
    auto& ground = Scenery("Rock", "Ground");
    head->OnTriggerEnter(ground);
    spine->OnTriggerEnter(ground);
    head->OnTriggerEnter(ground);
    EXPECT_TRUE(bike->crashed);
    EXPECT_EQ(log.Count("Crashed with Rock"), 1);
    // Gives delayed crash handling time to run, so that a second count arriving late would show up
    // as well.
    e.RunSeconds(3);
    EXPECT_EQ(manager->_DeathCount, 1);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::CrashedLevelTimes(2)), 1);
}

TEST_F(Rider, FinishPaysAndEndsTheRide) {
    const int before = PlayerPrefs::GetInt(keys::TotalCash);
    head->OnTriggerEnter(FinishVolume());
    EXPECT_TRUE(ride::BodyTrigger::finish);
    // The pay is 100 per checkpoint. The literal 300 further down matches only while
    // kTotalCheckPoints is 3.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), before + 100 * kTotalCheckPoints);
    EXPECT_EQ(cash->amountEarned, 100 * kTotalCheckPoints);
    EXPECT_EQ(cash->amountEarnedText->text, "300 Coins");
    EXPECT_FALSE(bike->isControllable);
    EXPECT_TRUE(bike->rearWheel->freezeRotation());
    EXPECT_TRUE(Shown(manager->_WinScreen));
    // Finishing level 2 opens level 3.
    EXPECT_EQ(PlayerPrefs::GetInt(keys::levelMax), 3);

    // After the finish nothing the rider touches counts: no second payment, no crash.
    spine->OnTriggerEnter(FinishVolume());
    head->OnTriggerEnter(Scenery("Wall", "Untagged"));
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), before + 300);
    EXPECT_FALSE(bike->crash);
}

TEST_F(Rider, NoFinishAfterACrash) {
    const int before = PlayerPrefs::GetInt(keys::TotalCash);
    head->OnTriggerEnter(Scenery("Wall", "Untagged"));
    ASSERT_TRUE(bike->crash);
    spine->OnTriggerEnter(FinishVolume());
    EXPECT_FALSE(ride::BodyTrigger::finish);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalCash), before);
    EXPECT_FALSE(Shown(manager->_WinScreen));
}

// The finish flag is static and outlives the rider who set it. If it were not cleared, the next
// ride would ignore its contacts from the start.
TEST_F(Rider, TheNextRiderClearsTheFinish) {
    head->OnTriggerEnter(FinishVolume());
    ASSERT_TRUE(ride::BodyTrigger::finish);
    manager->PlayAgain();
    e.RunSeconds(2.2f);
    EXPECT_FALSE(ride::BodyTrigger::finish);
}

TEST_F(Rider, AMovingObstacleStopsWhereItHitTheRider) {
    GameObject& log = e.CreateGameObject("Log");
    log.AddComponent<physics::BoxCollider>();
    auto& animation = log.AddComponent<track::Animation>();
    track::Animation::Clip swing;
    swing.name = "swing";
    swing.length = 2;
    // A looping clip does not end by itself, and no frame runs before the check, so only the
    // contact can have stopped it.
    swing.wrap = track::Animation::WrapMode::Loop;
    swing.keys = {{0, Vec3{0, 0, 0}, std::nullopt}, {1, Vec3{0, 5, 0}, std::nullopt}, {2, Vec3{0, 0, 0}, std::nullopt}};
    animation.AddClip(swing);
    animation.Play("swing");
    ASSERT_TRUE(animation.isPlaying());
    head->OnTriggerEnter(*log.GetComponent<physics::Collider>());
    EXPECT_FALSE(animation.isPlaying());
    EXPECT_TRUE(bike->crash);
}

TEST_F(Rider, TouchingTheGroundThroughPhysicsCrashes) {
    // Push the kinematic rider down into the level's ground; the physics world reports the overlap.
    bike->rider->transform().SetLocalPosition({0, -1.4f, 0});
    e.RunFrames(5);
    EXPECT_TRUE(bike->crashed);
    EXPECT_TRUE(manager->_Crashed);
}

TEST_F(Rider, WheelsReportContactWithoutCounting) {
    auto* front = bike->frontWheel->GetComponent<ride::SendCollisionToParent>();
    physics::Collision touch;
    // Cleared first, since the real wheel may already have touched the ground during set-up.
    bike->frontGround = false;
    front->OnCollisionEnter(touch);
    EXPECT_TRUE(bike->frontGround);
    EXPECT_FALSE(bike->rearGround);
    front->OnCollisionEnter(touch);  // a second collider
    // A counter would go 1, 2, 1 and still report contact; the plain flag goes true, true, false.
    front->OnCollisionExit(touch);   // leaving one of them reads as not touching
    EXPECT_FALSE(bike->frontGround);
}

TEST_F(Rider, WheelsOnTheGroundSetTheFlagsThroughPhysics) {
    e.RunSeconds(1.0f);  // the wheels have settled on the ground
    EXPECT_TRUE(bike->frontGround);
    EXPECT_TRUE(bike->rearGround);
    EXPECT_TRUE(bike->onGround);
}
