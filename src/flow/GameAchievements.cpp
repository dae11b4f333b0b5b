/*
 * Decides which achievements a finish or a crash has earned and asks the portal to unlock them.
 * LevelFinished and Crashed test their conditions against the stored progress, so that progress
 * has to be written before they are called. Both end in UnlockGameAchievement, which looks up the
 * name and key, drops repeats for a logged-in player and logs failures instead of passing them on.
 */
#include "flow/GameAchievements.h"

#include "economy/GameKeys.h"
#include "flow/MenuManager.h"
#include "platform/engine/Log.h"
#include "platform/services/Settings.h"
#include "platform/storage/PlayerPrefs.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"

#include <set>

namespace flow {

namespace keys = economy::keys;
using storage::PlayerPrefs;

std::string AchievementName(GameAchievement achievement) {
    switch (achievement) {
        case GameAchievement::FirstFinish: return "First Finish";
        case GameAchievement::CleanRide: return "Clean Ride";
        case GameAchievement::AgainstTheClock: return "Against the Clock";
        case GameAchievement::HalfwayThere: return "Halfway There";
        case GameAchievement::TrialsMaster: return "Trials Master";
        case GameAchievement::CrashTestDummy: return "Crash Test Dummy";
        case GameAchievement::NewWheels: return "New Wheels";
        case GameAchievement::LuckySpin: return "Lucky Spin";
    }
    // Reached only by a value that is none of the enumerators; the name is then empty.
    return {};
}

std::string AchievementKey(GameAchievement achievement) {
    const auto& k = services::Settings::Current().achievementKeys;
    switch (achievement) {
        case GameAchievement::FirstFinish: return k.firstFinish;
        case GameAchievement::CleanRide: return k.cleanRide;
        case GameAchievement::AgainstTheClock: return k.againstTheClock;
        case GameAchievement::HalfwayThere: return k.halfwayThere;
        case GameAchievement::TrialsMaster: return k.trialsMaster;
        case GameAchievement::CrashTestDummy: return k.crashTestDummy;
        case GameAchievement::NewWheels: return k.newWheels;
        case GameAchievement::LuckySpin: return k.luckySpin;
    }
    return {};
}

void UnlockGameAchievement(GameAchievement achievement) {
    if (portal::Kovra::AppId.empty()) return;  // the portal is not in use in this run
    const std::string name = AchievementName(achievement);
    // Finishes and crashes repeat: a player's achievement is asked for once per run (again only
    // after a failure). A guest's goes to the queue, which keeps one of each.
    static std::set<std::string> unlocked;
    const portal::Kovra::UserPtr user = portal::Kovra::CurrentUser();
    const bool loggedIn = portal::Kovra::User::LoggedIn(user.get());
    // The player's id is part of the entry, so a second player who logs in during the same run is
    // asked for separately. The newline keeps id and name apart.
    const std::string asked = (loggedIn ? user->Pid : std::string()) + "\n" + name;
    // The insert both tests and records: it reports false when the pair is already there.
    // Recording before the request also stops a repeat while the first one is still unanswered.
    if (loggedIn && !unlocked.insert(asked).second) return;
    try {
        // The name and the entry are captured by copy, so the callback does not depend on this
        // function's locals if it runs after the return. The set is static and needs no capture.
        portal::Kovra::I().UnlockAchievement(name, AchievementKey(achievement), [name, asked](std::exception_ptr error) {
            if (!error) return;
            unlocked.erase(asked);
            engine::Log::Warning("Achievement \"" + name + "\" not unlocked: " + portal::ErrorMessage(error));
        });
    } catch (const std::exception& e) {
        unlocked.erase(asked);
        // A game event never fails because of the portal.
        engine::Log::Warning("Achievement \"" + name + "\" not unlocked: " + e.what());
    }
}

namespace achievements {

void LevelFinished(int level, float seconds, bool fromStart) {
    if (level < 1 || level > MenuManager::kLevelCount) return;  // a user level earns none of these
    UnlockGameAchievement(GameAchievement::FirstFinish);
    if (fromStart) UnlockGameAchievement(GameAchievement::CleanRide);
    // The limit itself does not count: 34.9 seconds earns it, 35 does not. A time of zero or less
    // is not accepted as a ride.
    if (level == kAgainstTheClockLevel && seconds > 0 && seconds < kAgainstTheClockSeconds)
        UnlockGameAchievement(GameAchievement::AgainstTheClock);
    if (PlayerPrefs::GetInt(keys::levelMax, 0) >= kHalfwayLevel) UnlockGameAchievement(GameAchievement::HalfwayThere);
    bool all = true;
    // The loop ends at the first level without a best time, so `all` stays true only when every
    // level from 1 to kLevelCount has one.
    for (int n = 1; n <= MenuManager::kLevelCount && all; ++n) all = PlayerPrefs::HasKey(keys::Best(n));
    if (all) UnlockGameAchievement(GameAchievement::TrialsMaster);
}

void Crashed() {
    int crashes = 0;
    // Crashes are counted per level and summed here, with a missing counter as 0: 6 on one level
    // and 4 on another reach the 10 needed. Later crashes pass the test again, and
    // UnlockGameAchievement deals with the repeats.
    for (int n = 1; n <= MenuManager::kLevelCount; ++n) crashes += PlayerPrefs::GetInt(keys::CrashedLevelTimes(n), 0);
    if (crashes >= kCrashesForDummy) UnlockGameAchievement(GameAchievement::CrashTestDummy);
}

}  // namespace achievements

}  // namespace flow
