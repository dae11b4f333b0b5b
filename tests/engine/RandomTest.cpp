// The seeded generator that replays rely on: the same seed gives the same numbers on every build
// and platform, and the ranges hold what they promise.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/engine/Random.h"

using engine::Random;

TEST(Random, TheSameSeedGivesTheSameSequenceAndReseedingStartsItAgain) {
    Random a(42), b(42), c(43);
    bool differs = false;
    std::uint32_t first[8];
    for (std::uint32_t& v : first) {
        v = a.NextU32();
        EXPECT_EQ(v, b.NextU32());
        differs = differs || v != c.NextU32();
    }
    EXPECT_TRUE(differs);
    a.Seed(42);
    for (std::uint32_t v : first) EXPECT_EQ(a.NextU32(), v);
}

TEST(Random, TheDefaultSeedGivesAFixedSequence) {
    // Recorded rides depend on these exact numbers: a change of algorithm or seeding shows here.
    Random r, one(1);
    for (std::uint32_t expected : {3955711104u, 80823179u, 977378121u, 1581429343u}) EXPECT_EQ(r.NextU32(), expected);
    for (std::uint32_t expected : {1695105466u, 1423115009u, 634581793u, 1068227753u}) EXPECT_EQ(one.NextU32(), expected);
    Random zero(0);
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(zero.NextU32());
    EXPECT_GT(seen.size(), 990u);  // a zero seed must not leave the generator stuck
}

TEST(Random, RangesStayInsideTheirBounds) {
    Random r(7);
    std::set<int> ints;
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        const float v = r.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        const float f = r.Range(-2.5f, 4.0f);
        ASSERT_GE(f, -2.5f);
        ASSERT_LE(f, 4.0f);
        const int n = r.Range(3, 8);
        ASSERT_GE(n, 3);
        ASSERT_LT(n, 8);
        ints.insert(n);
        const engine::Vec3 p = r.InsideUnitSphere();
        ASSERT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f + 1e-5f);
    }
    EXPECT_EQ(ints, (std::set<int>{3, 4, 5, 6, 7}));  // every value is reached
    EXPECT_NEAR(sum / 20000, 0.5, 0.01);
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 2), 5);
}
