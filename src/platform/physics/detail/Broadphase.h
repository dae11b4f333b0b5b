#pragma once
// Private to the physics adapter: the broadphase.
//
// Sweep and prune over the boxes' ends on the three axes, with the boxes moved in batches: a sub-step
// sets every moved box first and the ends are sorted once when the pairs are next needed. A ride's
// parts move together (a rider's trigger capsules, bones and vehicle lie in one another's boxes), so
// their ends keep their order and only the ends that really pass each other cost anything; moved one
// box at a time, each box's ends would pass its neighbours' unmoved ones on every update and back
// again on theirs. A tree re-reports every overlap of a box that leaves its fattened bounds, which a
// riding bike's boxes do in every sub-step.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/detail/Bullet.h"

namespace physics::detail {

class SweepBroadphase final : public btBroadphaseInterface {
public:
    SweepBroadphase();
    ~SweepBroadphase() override;
    SweepBroadphase(const SweepBroadphase&) = delete;
    SweepBroadphase& operator=(const SweepBroadphase&) = delete;

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    // Takes the box at once (queries see it); its pairs follow at the next sort.
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher) override;
    void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
    // Both offer every box (aabbTest those its box overlaps) by slot, the callbacks testing them, and
    // neither sorts: a sort in the middle of a sub-step's moves would change the pairs' order.
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin, const btVector3& aabbMax) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    // The pairs, brought up to date with every box set so far.
    btOverlappingPairCache* getOverlappingPairCache() override;
    const btOverlappingPairCache* getOverlappingPairCache() const override;
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void printStats() override {}

private:
    struct Proxy;
    struct End {
        std::uint32_t key;  // order-preserving image of the coordinate: even for lower ends, odd for upper ones
        std::uint32_t tag;  // slot << 1 | upper
    };

    void Sort();  // brings the ends into order and the pairs up to date
    void SortAxis(int axis);
    void Passed(const End& down, const End& up);  // `down` moved below `up`
    static bool Overlap(const Proxy& a, const Proxy& b);

    std::unique_ptr<btHashedOverlappingPairCache> m_pairs;
    std::vector<Proxy*> m_slots;  // by slot; null where free
    std::vector<std::uint32_t> m_freeSlots;
    std::vector<End> m_ends[3];
    // The ends set since the last sort, on each axis: bounds on where the first and last of them
    // stand and on their keys.
    struct Moved {
        std::uint32_t lowest = ~0u, highest = 0, topKey = 0;
        void Add(std::uint32_t first, std::uint32_t last, std::uint32_t key) {
            lowest = first < lowest ? first : lowest;
            highest = last > highest ? last : highest;
            topKey = key > topKey ? key : topKey;
        }
    };
    Moved m_moved[3];
    std::vector<Proxy*> m_fresh;  // added since the last sort
    bool m_unsorted = false;
    btDispatcher* m_dispatcher = nullptr;  // Bullet's world passes the same one every time
};

}  // namespace physics::detail
