#pragma once
// Every key the game keeps in the player's store, in one place: name, type, the value read when it
// is absent, and how it is encoded. Game code never spells a key inline; it uses these names and
// builders, so a typo cannot split one value into two keys.
//
// Encodings
//   per level   prefix + level number in plain decimal            "CheckPoint3", "best12"
//   counters    fixed part + number + fixed part                  "Crashed Level 5 Times"
//   bike list   decimal numbers separated by single blanks        "0 3 5"
//   level list  each decimal number preceded by a comma           ",4,9"
//   date-time   local time "yyyy-MM-dd HH:mm:ss +hhmm"            "2025-03-14 10:15:00 +0100"
//   flags       integers 0 or 1
// Progress is never cached: read the stored value, change it, write it back.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/WallClock.h"

namespace economy::keys {

// ---- progress and levels -------------------------------------------------------------------------
inline constexpr std::string_view levelMax = "levelMax";        // int; absent 0, created as 1
inline constexpr std::string_view RewardLevel = "RewardLevel";  // text; level list, absent ""
std::string Best(int level);                                    // "best" + n: float seconds; absent: no best

// ---- checkpoint record (n = the current level) --------------------------------------------------
std::string CheckPoint(int level);      // "CheckPoint" + n: text, the checkpoint object's name
std::string CheckPointTime(int level);  // "CheckPointTime" + n: float seconds of the level timer
inline constexpr std::string_view CurrentCheckpoint = "CurrentCheckpoint";  // text; written, never read
inline constexpr std::string_view CurrentMode = "CurrentMode";              // text; "LocalSave"
inline constexpr std::string_view LocalSaveMode = "LocalSave";
// Deleted by the checkpoint clean-up; nothing writes them.
inline constexpr std::string_view RecordingDistance = "recording distance";
inline constexpr std::string_view Recording = "recording";
inline constexpr std::string_view CurrentTime = "currentTime";

// ---- garage, cash, fuel, wheel, rate prompt ------------------------------------------------------
inline constexpr std::string_view SelectedBike = "SelectedBike";    // int; absent 0
inline constexpr std::string_view BikesUnlocked = "BikesUnlocked";  // text; bike list
inline constexpr std::string_view TotalCash = "TotalCash";          // int; absent 0, first run 200
inline constexpr std::string_view TotalFuelBars = "TotalFuelBars";  // int 0..10; absent 0, first run 10
inline constexpr std::string_view TotalTime = "TotalTime";          // float seconds; first run 600
inline constexpr std::string_view PlayDateFuel = "PlayDateFuel";    // date-time text
inline constexpr std::string_view FreeSpin = "FreeSpin";            // int flag; first run 1
inline constexpr std::string_view FreeSpinTime = "FreeSpinTime";    // date-time text
inline constexpr std::string_view NeverRepeat = "NeverRepeat";      // int flag; 1 = never prompt again
inline constexpr std::string_view Garage = "Garage";                // int; written, never read

// ---- first-run flags -----------------------------------------------------------------------------
inline constexpr std::string_view OneTime = "OneTime";      // garage: "BikesUnlocked" := "0"
inline constexpr std::string_view OneTime2 = "OneTime2";    // cash display: "TotalCash" 200, "FreeSpin" 1
inline constexpr std::string_view OneTime10 = "OneTime10";  // fuel: "TotalFuelBars" 10, "TotalTime" 600

// ---- counters kept for analytics ----------------------------------------------------------------
std::string CrashedLevelTimes(int level);    // "Crashed Level " + n + " Times"
std::string CompletedLevelTimes(int level);  // "Completed Level " + n + " Times"
std::string BikeUnlockedCount(int position); // "Bike Unlocked " + p
inline constexpr std::string_view CashRewarded = "CashRewarded";
inline constexpr std::string_view FuelRewarded = "FuelRewarded";
inline constexpr std::string_view DoubleCash = "DoubleCash";
inline constexpr std::string_view UnlockLevel = "UnlockLevel";
inline constexpr std::string_view LevelSkippedRewarded = "LevelSkippedRewarded";
inline constexpr std::string_view DiggerWorking = "DiggerWorking";
inline constexpr std::string_view TugWorking = "TugWorking";
inline constexpr std::string_view CraneWorking = "CraneWorking";

// First-run values.
inline constexpr int kFirstRunCash = 200;
inline constexpr int kFirstRunFuelBars = 10;
inline constexpr float kFirstRunTotalTime = 600.0f;

}  // namespace economy::keys

namespace economy {

// ---- counters -----------------------------------------------------------------------------------
// Reads the counter (absent counts as 0), stores it plus one, and returns the value read back; 0
// when the store could not write it (the store reports why).
int IncrementCounter(std::string_view key);

// ---- bike list ("BikesUnlocked") ----------------------------------------------------------------
// The numbers of a bike list; empty pieces and pieces that are not whole decimal numbers are skipped.
std::vector<int> ParseBikeList(std::string_view list);
bool BikeListContains(std::string_view list, int bike);
// Creates "BikesUnlocked" as "0" when it is absent or empty, and puts bike 0 in front of a list that
// lacks it, keeping every bike already in it. Safe to call any time, so a bike won before the
// garage first starts is never lost.
void EnsureBikesUnlocked();
// Appends a bike to "BikesUnlocked" (after EnsureBikesUnlocked); a bike already owned is not
// appended again.
void AddBikeUnlocked(int bike);
bool IsBikeUnlocked(int bike);
// The garage's first-run set-up: under flag "OneTime", makes sure the list exists and holds bike 0
// (merging with what a wheel prize may have added before), then sets the flag.
void BikesUnlockedFirstRun();

// ---- level list ("RewardLevel") -----------------------------------------------------------------
// True when one comma-separated piece equals the level number in decimal, as whole texts.
bool RewardLevelContains(std::string_view list, int level);
// Appends "," and the level to "RewardLevel"; false when the store could not write it.
bool AddRewardLevel(int level);

// ---- date-times ---------------------------------------------------------------------------------
// The local date and time of `t` to the second, with the UTC offset so that the hour repeated when
// clocks go back still reads back exactly: "2025-03-14 10:15:00 +0100".
std::string FormatDateTime(engine::WallClock::TimePoint t);
// The time written by FormatDateTime (a text without the offset is read as local time); nothing
// when the text does not parse.
std::optional<engine::WallClock::TimePoint> ParseDateTime(std::string_view text);

}  // namespace economy
