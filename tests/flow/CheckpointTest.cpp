// Checkpoint volumes and the manager's checkpoint record.

#include "economy/GameKeys.h"
#include "flow/GameFixture.h"

using namespace gametest;
namespace keys = economy::keys;

namespace {

// Starts with level 6 on screen, so the tests read and write the keys of level 6. Several call
// OnTriggerEnter directly with a vehicle collider, which lets them set the timer by hand with no
// frame in between.
class Checkpoints : public GameScene {
protected:
    void SetUp() override {
        StartScene();
        LoadAndRide(6);
        ASSERT_NE(Vehicle(), nullptr);
    }
    // The reference belongs to the level now loaded; a new load replaces the gates, so look them
    // up again after it.
    flow::CheckPointController& Gate(const char* name) {
        GameObject* o = e.Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o->GetComponent<flow::CheckPointController>();
    }
    // A collider of the vehicle (tagged "Player") entering a gate.
    physics::Collider& VehicleCollider() { return *Vehicle()->body->GetComponent<physics::Collider>(); }
};

}  // namespace

TEST_F(Checkpoints, GateIsResizedAndShowsItsIdleSign) {
    auto& gate = Gate("CheckPointA");
    // The fixture leaves the box at its default size and does not set _MessageSign, so both come
    // from the gate's own start-up.
    EXPECT_EQ(gate.GetComponent<physics::BoxCollider>()->size(), (Vec3{1, 100, 10}));
    ASSERT_TRUE(gate._MessageSign);
    EXPECT_EQ(gate._MessageSign->text(), kits::MessageSign::kIdleText);
    EXPECT_FALSE(gate.checkPointAchieved);
}

TEST_F(Checkpoints, PassingStoresNameAndTimeOnce) {
    auto& gate = Gate("CheckPointA");
    manager->_LevelTimer = 8.25f;
    gate.OnTriggerEnter(VehicleCollider());
    EXPECT_TRUE(gate.checkPointAchieved);
    EXPECT_TRUE(gate.amountDone);
    EXPECT_EQ(PlayerPrefs::GetString(keys::CheckPoint(6)), "CheckPointA");
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::CheckPointTime(6)), 8.25f);
    EXPECT_EQ(gate._MessageSign->text(), kits::MessageSign::kActiveText);

    // Riding back through it later changes nothing.
    manager->_LevelTimer = 30;
    // The timer now says 30, so a second store would show.
    gate.OnTriggerEnter(VehicleCollider());
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::CheckPointTime(6)), 8.25f);

    // A later gate overwrites both keys.
    Gate("CheckPointB").OnTriggerEnter(VehicleCollider());
    EXPECT_EQ(PlayerPrefs::GetString(keys::CheckPoint(6)), "CheckPointB");
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::CheckPointTime(6)), 30);
}

TEST_F(Checkpoints, IgnoresOtherTagsAndEntriesDuringACrash) {
    auto& gate = Gate("CheckPointA");
    GameObject& rock = e.CreateGameObject("Rock");
    rock.SetTag("Untagged");
    auto& rockCollider = rock.AddComponent<physics::BoxCollider>();
    // No crash yet, so only the tag can be the reason to refuse.
    gate.OnTriggerEnter(rockCollider);
    EXPECT_FALSE(gate.checkPointAchieved);
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CheckPoint(6)));

    manager->Crashed();
    // The same collider is accepted while riding, so here the crash alone stops it.
    gate.OnTriggerEnter(VehicleCollider());
    EXPECT_FALSE(gate.checkPointAchieved);
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CheckPoint(6)));
}

TEST_F(Checkpoints, DrivingThroughAGateStoresItThroughPhysics) {
    // Put the vehicle just before gate B and let the physics report the overlap.
    manager->_LevelTimer = 3;
    for (auto* rb : Vehicle()->GetComponentsInChildren<physics::Rigidbody>(true)) {
        Vec3 p = rb->position();
        // x = 80 is the gate's own centre; keeping y and z leaves the bodies at their heights, and
        // the next physics steps find the overlap.
        rb->SetPosition(Vec3{kCheckPointB.x, p.y, p.z});
    }
    e.RunFrames(5);
    // Only the name is checked, because the timer has run on from 3 during the frames.
    EXPECT_EQ(PlayerPrefs::GetString(keys::CheckPoint(6)), "CheckPointB");
}

TEST_F(Checkpoints, DeleteCheckpointForgetsTheRecordAndDeathCount) {
    PlayerPrefs::SetString(keys::CheckPoint(6), "CheckPointA");
    PlayerPrefs::SetFloat(keys::CheckPointTime(6), 4);
    for (auto key : {keys::Recording, keys::RecordingDistance, keys::CurrentTime}) PlayerPrefs::SetInt(key, 1);
    // Level 6 is current, so the record of level 5 must outlive the delete.
    PlayerPrefs::SetString(keys::CheckPoint(5), "CheckPointA");
    manager->_DeathCount = 3;
    manager->DeleteCheckpoint();
    EXPECT_EQ(manager->_DeathCount, 0);
    for (auto key : {keys::Recording, keys::RecordingDistance, keys::CurrentTime}) EXPECT_FALSE(PlayerPrefs::HasKey(key));
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CheckPoint(6)));
    // A plain reload of the same level drops only the name; DeleteCheckpoint drops the time as
    // well.
    EXPECT_FALSE(PlayerPrefs::HasKey(keys::CheckPointTime(6)));
    EXPECT_TRUE(PlayerPrefs::HasKey(keys::CheckPoint(5)));
}

TEST_F(Checkpoints, DontDeleteCheckPointsKeepsThePassedGateForTheNextLoad) {
    manager->_LevelTimer = 5;
    Gate("CheckPointA").OnTriggerEnter(VehicleCollider());
    engine::Log::Capture log;
    manager->DontDeleteCheckPoints();
    // True here means keep: the next load leaves the checkpoint's name in the store and then
    // clears the flag.
    EXPECT_TRUE(manager->deleteCheckPoints);
    EXPECT_TRUE(log.Contains("DeletingTrue"));

    manager->LoadLevel(6);
    RunUntilRiding();
    EXPECT_FALSE(manager->deleteCheckPoints);  // used up by that load
    EXPECT_FALSE(log.Contains("Deleting Checkpoints"));
    EXPECT_EQ(PlayerPrefs::GetString(keys::CheckPoint(6)), "CheckPointA");
    ASSERT_NE(Vehicle(), nullptr);
    EXPECT_NEAR(Vehicle()->transform().position().x, Gate("CheckPointA").transform().position().x, 1e-3);
    // The ride resumes from the gate's time.
    EXPECT_GE(manager->_LevelTimer, 5);
    // RunUntilRiding stops soon after the ride appears, so little is added to the stored 5 s.
    EXPECT_LT(manager->_LevelTimer, 5.5f);
}

TEST_F(Checkpoints, WatchRewardCheckPointWithoutAVideoChangesNothing) {
    GameObject& ads = e.CreateGameObject("Ads");
    ads.AddComponent<ads::MaxManager>();
    PlayerPrefs::SetString(keys::CheckPoint(6), "CheckPointA");
    engine::Log::Capture log;
    manager->WatchRewardCheckPoint();
    EXPECT_TRUE(log.Contains("I am here"));
    EXPECT_FLOAT_EQ(e.time().timeScale(), 1);
    // A true flag would make the next load keep the checkpoint without a video watched.
    EXPECT_FALSE(manager->deleteCheckPoints);
}
