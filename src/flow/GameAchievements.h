#pragma once
// The game's own achievements at the portal: which game events earn which achievement, and the
// one call that unlocks one. A logged-in player's achievement is unlocked at the score service at
// once; a guest's waits in the portal client's guest queue (kept in the save) until the next
// login. Nothing happens in a run that does not use the portal (no Kovra::Initialize, as in
// `ravik sim`).
//
// Names are the catalog's (server/catalog.json); keys are deployment settings ("achievements").

#include <string>

namespace flow {

enum class GameAchievement {
    FirstFinish,      // any level finished
    CleanRide,        // a level finished from its start (no crash, no checkpoint restart)
    AgainstTheClock,  // level 1 finished under the target time
    HalfwayThere,     // level 8 unlocked
    TrialsMaster,     // every level finished (each has a best time)
    CrashTestDummy,   // ten crashes in all
    NewWheels,        // a bike bought in the garage
    LuckySpin,        // a prize won on the wheel of fortune
};

// The achievement's name at the service ("First Finish").
std::string AchievementName(GameAchievement achievement);
// Its key, from the settings.
std::string AchievementKey(GameAchievement achievement);

// Unlocks (or, for a guest, queues) the achievement. The garage calls it with NewWheels when a
// bike is bought, the wheel of fortune with LuckySpin when it pays a prize.
void UnlockGameAchievement(GameAchievement achievement);

namespace achievements {

inline constexpr int kAgainstTheClockLevel = 1;
inline constexpr float kAgainstTheClockSeconds = 35.0f;
inline constexpr int kHalfwayLevel = 8;
inline constexpr int kCrashesForDummy = 10;

// After a finish of `level` in `seconds` has been stored (best time, unlocked levels):
// fromStart is false for a ride resumed at a checkpoint.
void LevelFinished(int level, float seconds, bool fromStart);
// After a crash has been counted.
void Crashed();

}  // namespace achievements

}  // namespace flow
