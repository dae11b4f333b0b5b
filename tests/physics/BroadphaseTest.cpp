// The batch sweep and prune keeps exactly the pairs of overlapping boxes, however far and in whatever
// groups the boxes move between sorts, and as boxes come and go; a query between moves leaves the
// pairs as they would have been without it, in the same order.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/physics/detail/Broadphase.h"

using namespace physics::detail;

namespace {

struct Box {
    btVector3 lo, hi;
    btBroadphaseProxy* proxy = nullptr;
};

bool Overlap(const Box& a, const Box& b) {
    for (int i = 0; i < 3; ++i)
        if (a.lo[i] > b.hi[i] || b.lo[i] > a.hi[i]) return false;
    return true;
}

using PairSet = std::set<std::pair<int, int>>;  // unique ids, smaller first

PairSet Expected(const std::vector<Box>& boxes) {
    PairSet out;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (Overlap(boxes[i], boxes[j])) {
                const int a = boxes[i].proxy->m_uniqueId, b = boxes[j].proxy->m_uniqueId;
                out.insert({std::min(a, b), std::max(a, b)});
            }
    return out;
}

PairSet Held(SweepBroadphase& bp) {
    PairSet out;
    btOverlappingPairCache& cache = *bp.getOverlappingPairCache();
    for (int i = 0; i < cache.getNumOverlappingPairs(); ++i) {
        const btBroadphasePair& p = cache.getOverlappingPairArray()[i];
        const int a = p.m_pProxy0->m_uniqueId, b = p.m_pProxy1->m_uniqueId;
        EXPECT_TRUE(out.insert({std::min(a, b), std::max(a, b)}).second) << "pair held twice";
    }
    return out;
}

// Coordinates on a 1/8 m grid, so that boxes often share a face (touching counts as overlapping).
btScalar Grid(std::mt19937& random, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random) / 8.0f; }

Box RandomBox(std::mt19937& random) {
    Box b;
    for (int i = 0; i < 3; ++i) {
        b.lo[i] = Grid(random, -40, 40);
        b.hi[i] = b.lo[i] + Grid(random, 0, 16);
    }
    return b;
}

}  // namespace

TEST(SweepBroadphase, HoldsExactlyTheOverlappingPairsAsBoxesMoveInBatchesComeAndGo) {
    std::mt19937 random(11);
    SweepBroadphase bp;
    std::vector<Box> boxes;
    auto add = [&] {
        Box b = RandomBox(random);
        b.proxy = bp.createProxy(b.lo, b.hi, BOX_SHAPE_PROXYTYPE, nullptr, -1, -1, nullptr);
        boxes.push_back(b);
    };
    for (int i = 0; i < 40; ++i) add();
    ASSERT_EQ(Held(bp), Expected(boxes));

    for (int round = 0; round < 300; ++round) {
        const int kind = round % 4;
        if (kind == 0) {
            // A group moving together, as a rider's parts do: their ends keep their order.
            const btVector3 shift(Grid(random, -3, 3), Grid(random, -3, 3), Grid(random, -1, 1));
            for (std::size_t i = 0; i < boxes.size(); i += 2) {
                boxes[i].lo += shift;
                boxes[i].hi += shift;
            }
        } else if (kind == 1) {
            // A few boxes jump anywhere: ends pass many others, on several axes at once.
            for (int n = 0; n < 5; ++n) {
                Box& b = boxes[std::uniform_int_distribution<std::size_t>(0, boxes.size() - 1)(random)];
                const Box to = RandomBox(random);
                b.lo = to.lo;
                b.hi = to.hi;
            }
        } else if (kind == 2) {
            // One box leaves, two arrive, boxes are moved between; all before the next sort.
            const auto at = std::uniform_int_distribution<std::size_t>(0, boxes.size() - 1)(random);
            bp.destroyProxy(boxes[at].proxy, nullptr);
            boxes.erase(boxes.begin() + static_cast<long>(at));
            add();
            boxes.front().lo -= btVector3(1, 0, 0);
            add();
        } else {
            // Boxes grow and shrink in place.
            for (Box& b : boxes) {
                const btScalar d = Grid(random, -1, 1);
                b.hi += btVector3(d, d, d);
                b.hi.setMax(b.lo);
            }
        }
        for (const Box& b : boxes) bp.setAabb(b.proxy, b.lo, b.hi, nullptr);
        bp.calculateOverlappingPairs(nullptr);
        ASSERT_EQ(Held(bp), Expected(boxes)) << "round " << round;
    }

    // Queries see the boxes as last set, and offer each once.
    struct Collect final : btBroadphaseAabbCallback {
        std::multiset<const btBroadphaseProxy*> seen;
        bool process(const btBroadphaseProxy* p) override {
            seen.insert(p);
            return true;
        }
    } inBox;
    const Box query{btVector3(-2, -2, -2), btVector3(2, 2, 2)};
    bp.aabbTest(query.lo, query.hi, inBox);
    std::multiset<const btBroadphaseProxy*> want;
    for (const Box& b : boxes)
        if (Overlap(b, query)) want.insert(b.proxy);
    EXPECT_EQ(inBox.seen, want);
}

TEST(SweepBroadphase, AQueryBetweenMovesLeavesThePairsAndTheirOrderAsWithout) {
    // A ride that asks the world questions between sub-steps (a bot's ray) must go as its replay,
    // which asks none: the pairs, in the narrow phase's order, may not depend on when it asked.
    std::mt19937 random(5);
    SweepBroadphase plain, asked;
    std::vector<Box> boxes(30);
    std::vector<btBroadphaseProxy*> twin;
    for (Box& b : boxes) {
        const Box at = RandomBox(random);
        b.lo = at.lo;
        b.hi = at.hi;
        b.proxy = plain.createProxy(b.lo, b.hi, BOX_SHAPE_PROXYTYPE, nullptr, -1, -1, nullptr);
        twin.push_back(asked.createProxy(b.lo, b.hi, BOX_SHAPE_PROXYTYPE, nullptr, -1, -1, nullptr));
    }
    struct Count final : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy*) override { return true; }
    } count;
    auto order = [](SweepBroadphase& bp) {
        std::vector<std::pair<int, int>> out;
        btOverlappingPairCache& cache = *bp.getOverlappingPairCache();
        for (int i = 0; i < cache.getNumOverlappingPairs(); ++i) {
            const btBroadphasePair& p = cache.getOverlappingPairArray()[i];
            out.push_back({p.m_pProxy0->m_uniqueId, p.m_pProxy1->m_uniqueId});
        }
        return out;
    };
    for (int round = 0; round < 200; ++round) {
        // Two halves of one sub-step's moves, the question between them.
        for (int half = 0; half < 2; ++half) {
            for (std::size_t i = half; i < boxes.size(); i += 2) {
                const btVector3 shift(Grid(random, -4, 4), Grid(random, -4, 4), Grid(random, -1, 1));
                boxes[i].lo += shift;
                boxes[i].hi += shift;
                plain.setAabb(boxes[i].proxy, boxes[i].lo, boxes[i].hi, nullptr);
                asked.setAabb(twin[i], boxes[i].lo, boxes[i].hi, nullptr);
            }
            if (half == 0) asked.aabbTest(btVector3(-5, -5, -5), btVector3(5, 5, 5), count);
        }
        plain.calculateOverlappingPairs(nullptr);
        asked.calculateOverlappingPairs(nullptr);
        ASSERT_EQ(order(plain), order(asked)) << "round " << round;
    }
}
