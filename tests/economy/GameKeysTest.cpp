// Store keys, the list encodings, counters and stored date-times.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "economy/GameKeys.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"

using storage::PlayerPrefs;
namespace keys = economy::keys;

namespace {
// Each test gets its own in-memory store, and the static PlayerPrefs is pointed at it. The
// destructor body runs before the member store is destroyed, so PlayerPrefs lets go while the
// store still exists.
struct Store : ::testing::Test {
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    Store() { PlayerPrefs::Use(&store); }
    ~Store() override { PlayerPrefs::Use(nullptr); }
};
}  // namespace

TEST(GameKeys, PerLevelAndCounterNames) {
    EXPECT_EQ(keys::CheckPoint(3), "CheckPoint3");
    EXPECT_EQ(keys::CheckPointTime(12), "CheckPointTime12");
    EXPECT_EQ(keys::Best(14), "best14");
    EXPECT_EQ(keys::CrashedLevelTimes(5), "Crashed Level 5 Times");
    EXPECT_EQ(keys::CompletedLevelTimes(1), "Completed Level 1 Times");
    EXPECT_EQ(keys::BikeUnlockedCount(2), "Bike Unlocked 2");
}

TEST(GameKeys, RewardLevelEntriesMatchAsWholeTexts) {
    struct Case {
        const char* list;
        int level;
        bool open;
    };
    // Entries are compared as texts between commas. ",4,7" holds 4 and 7 but not 47, and ",10"
    // does not hold 1 although it begins with that digit. Empty pieces in ",,9" and ",9," do no
    // harm, while "09" is not taken for 9.
    const Case cases[] = {{"", 1, false},     {",4,7", 4, true},   {",4,7", 7, true},   {",4,7", 47, false},
                          {",1", 10, false},  {",1", 11, false},   {",10", 1, false},   {",10", 10, true},
                          {",,9", 9, true},   {",9,", 9, true},    {",09", 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + std::to_string(c.level));
        EXPECT_EQ(economy::RewardLevelContains(c.list, c.level), c.open);
    }
}

// Pieces are split at spaces, so leading, doubled and trailing spaces add no entry. A piece must
// be a number from end to end: "5a" is dropped whole, not read as 5.
TEST(GameKeys, BikeListSkipsEmptyAndBrokenPieces) {
    EXPECT_EQ(economy::ParseBikeList("0 3 5"), (std::vector<int>{0, 3, 5}));
    EXPECT_EQ(economy::ParseBikeList("  0  3 "), (std::vector<int>{0, 3}));
    EXPECT_EQ(economy::ParseBikeList("0 x 4 5a"), (std::vector<int>{0, 4}));
    EXPECT_TRUE(economy::ParseBikeList("").empty());
    EXPECT_TRUE(economy::BikeListContains("0 13", 13));
    EXPECT_FALSE(economy::BikeListContains("0 13", 1));
}

TEST_F(Store, CountersStartAtOneAndStaySeparate) {
    // A counter that was never stored counts as 0, so the first increment returns 1. Levels 1 and
    // 11 have different keys and must not share a count.
    EXPECT_EQ(economy::IncrementCounter(keys::CompletedLevelTimes(1)), 1);
    EXPECT_EQ(economy::IncrementCounter(keys::CompletedLevelTimes(1)), 2);
    EXPECT_EQ(economy::IncrementCounter(keys::CompletedLevelTimes(11)), 1);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::CompletedLevelTimes(1)), 2);
}

TEST_F(Store, RewardLevelAppendsCommaAndNumber) {
    economy::AddRewardLevel(4);
    economy::AddRewardLevel(9);
    // The comma goes before each number, including the first: ",4" and then ",4,9". That is the
    // form RewardLevelContains is tested with above.
    EXPECT_EQ(PlayerPrefs::GetString(keys::RewardLevel), ",4,9");
}

TEST_F(Store, ABikeWonBeforeTheGarageStartsIsKept) {
    // A wheel prize before the garage ever ran.
    economy::AddBikeUnlocked(4);
    // Adding to a store without a list also writes bike 0, so the starting bike is not lost when
    // the first run finds a list already there.
    EXPECT_EQ(PlayerPrefs::GetString(keys::BikesUnlocked), "0 4");
    economy::BikesUnlockedFirstRun();
    EXPECT_EQ(PlayerPrefs::GetString(keys::BikesUnlocked), "0 4");
    EXPECT_EQ(PlayerPrefs::GetInt(keys::OneTime), 1);
    economy::AddBikeUnlocked(4);  // owned already
    economy::AddBikeUnlocked(2);
    // New bikes go to the end in the order they were won, without sorting, and the repeated 4 adds
    // nothing.
    EXPECT_EQ(PlayerPrefs::GetString(keys::BikesUnlocked), "0 4 2");
    EXPECT_TRUE(economy::IsBikeUnlocked(2));
    EXPECT_FALSE(economy::IsBikeUnlocked(3));
}

TEST_F(Store, FirstRunCreatesBikeZeroOnceAndMergesAList) {
    economy::BikesUnlockedFirstRun();
    EXPECT_EQ(PlayerPrefs::GetString(keys::BikesUnlocked), "0");
    PlayerPrefs::SetString(keys::BikesUnlocked, "0 3");
    economy::BikesUnlockedFirstRun();  // the flag is set: nothing changes
    EXPECT_EQ(PlayerPrefs::GetString(keys::BikesUnlocked), "0 3");

    // Without the flag the next call acts as a first run again, this time over an existing list.
    // It has to put bike 0 in front of "5" and keep the 5.
    PlayerPrefs::DeleteKey(keys::OneTime);
    PlayerPrefs::SetString(keys::BikesUnlocked, "5");  // written by an older build without bike 0
    economy::BikesUnlockedFirstRun();
    EXPECT_EQ(PlayerPrefs::GetString(keys::BikesUnlocked), "0 5");
}

// Sets TZ for one test and puts back what was there, also when an assertion ends the test early.
class TimeZoneGuard {
public:
    TimeZoneGuard() {
        // The value is copied because a later setenv may invalidate the pointer from getenv. The
        // optional keeps "TZ was not set" apart from "TZ was set to an empty text".
        if (const char* tz = std::getenv("TZ")) m_saved = tz;
    }
    ~TimeZoneGuard() {
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library takes up a changed TZ through tzset, so each change to the variable is
        // followed by this call.
        tzset();
    }
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;
    void Set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> m_saved;
};

TEST(DateTime, ReadsBackToTheSecond) {
    using namespace std::chrono;
    TimeZoneGuard tz;
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        tz.Set(zone);
        // 1711846800 is 01:00 UTC on 31 March 2024, the moment Berlin's clocks jump from 02:00 to
        // 03:00.
        for (long long secs : {0LL, 1700000000LL, 1711846800LL /* a spring-forward night */, 1730595600LL /* fall-back */}) {
            // The extra 700 ms show that the fraction is cut off: rounding to the nearest second
            // would read back as secs + 1.
            const auto t = system_clock::time_point(seconds(secs)) + milliseconds(700);
            const std::string text = economy::FormatDateTime(t);
            auto back = economy::ParseDateTime(text);
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_EQ(duration_cast<seconds>(back->time_since_epoch()).count(), secs) << text;
        }
    }
}

TEST(DateTime, RefusesWhatDoesNotParse) {
    // "2025-02-30" has every field within its usual range, so the day must be checked against its
    // month. An offset needs all four digits, and text left over after the time spoils the whole
    // value.
    for (const char* text : {"", "yesterday", "2025-13-01 10:00:00", "2025-02-30 10:00:00 +0000", "2025-01-01 25:00:00",
                             "2025-01-01 10:00:00 +01", "2025-01-01 10:00:00 junk"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(economy::ParseDateTime(text).has_value());
    }
    EXPECT_TRUE(economy::ParseDateTime("2025-01-01 10:00:00").has_value());  // local time without an offset
}
