#include "platform/physics/detail/Broadphase.h"

#include <algorithm>
#include <cstring>

namespace physics::detail {

struct SweepBroadphase::Proxy final : btBroadphaseProxy {
    std::uint32_t lo[3], hi[3];            // the ends' keys
    std::uint32_t loEnd[3], hiEnd[3];      // their places in the axis lists
    bool fresh = true;                     // added since the last sort: it had no pairs to lose
};

namespace {

std::uint32_t Key(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

}  // namespace

SweepBroadphase::SweepBroadphase() : m_pairs(std::make_unique<btHashedOverlappingPairCache>()) {}

SweepBroadphase::~SweepBroadphase() {
    for (Proxy* p : m_slots) delete p;
}

btBroadphaseProxy* SweepBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int, void* userPtr,
                                                int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) {
    m_dispatcher = dispatcher;
    std::uint32_t slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(m_slots.size());
        m_slots.push_back(nullptr);
    }
    auto* p = new Proxy;
    p->m_clientObject = userPtr;
    p->m_collisionFilterGroup = collisionFilterGroup;
    p->m_collisionFilterMask = collisionFilterMask;
    p->m_uniqueId = static_cast<int>(slot) + 1;
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    m_slots[slot] = p;
    // Its ends join the lists at the top and sort down to their places, finding their overlaps.
    for (int a = 0; a < 3; ++a) {
        std::vector<End>& ends = m_ends[a];
        p->lo[a] = Key(aabbMin[a]) & ~1u;
        p->hi[a] = Key(aabbMax[a]) | 1u;
        p->loEnd[a] = static_cast<std::uint32_t>(ends.size());
        ends.push_back({p->lo[a], slot << 1});
        p->hiEnd[a] = static_cast<std::uint32_t>(ends.size());
        ends.push_back({p->hi[a], slot << 1 | 1});
        m_moved[a].Add(p->loEnd[a], p->hiEnd[a], p->hi[a]);
    }
    m_fresh.push_back(p);
    m_unsorted = true;
    return p;
}

void SweepBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    m_dispatcher = dispatcher;
    Sort();
    auto* p = static_cast<Proxy*>(proxy);
    const auto slot = static_cast<std::uint32_t>(p->m_uniqueId - 1);
    for (int a = 0; a < 3; ++a) {
        std::vector<End>& ends = m_ends[a];
        const std::uint32_t from = p->loEnd[a];
        ends.erase(ends.begin() + p->hiEnd[a]);
        ends.erase(ends.begin() + from);
        for (auto i = from; i < ends.size(); ++i) {
            Proxy& q = *m_slots[ends[i].tag >> 1];
            (ends[i].tag & 1 ? q.hiEnd : q.loEnd)[a] = i;
        }
    }
    m_pairs->removeOverlappingPairsContainingProxy(p, dispatcher);
    m_slots[slot] = nullptr;
    m_freeSlots.push_back(slot);
    delete p;
}

void SweepBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                              btDispatcher* dispatcher) {
    m_dispatcher = dispatcher;
    auto* p = static_cast<Proxy*>(proxy);
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    for (int a = 0; a < 3; ++a) {
        const std::uint32_t lo = Key(aabbMin[a]) & ~1u, hi = Key(aabbMax[a]) | 1u;
        if (lo == p->lo[a] && hi == p->hi[a]) continue;
        p->lo[a] = lo;
        p->hi[a] = hi;
        m_ends[a][p->loEnd[a]].key = lo;
        m_ends[a][p->hiEnd[a]].key = hi;
        // The lower end stands below the upper one and has the smaller key: the box's two ends
        // bound what moved.
        m_moved[a].Add(p->loEnd[a], p->hiEnd[a], hi);
        m_unsorted = true;
    }
}

void SweepBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
    aabbMin = proxy->m_aabbMin;
    aabbMax = proxy->m_aabbMax;
}

bool SweepBroadphase::Overlap(const Proxy& a, const Proxy& b) {
    for (int i = 0; i < 3; ++i)
        if (a.lo[i] > b.hi[i] || b.lo[i] > a.hi[i]) return false;
    return true;
}

void SweepBroadphase::Passed(const End& down, const End& up) {
    const bool downUpper = down.tag & 1, upUpper = up.tag & 1;
    if (downUpper == upUpper) return;
    Proxy& a = *m_slots[down.tag >> 1];
    Proxy& b = *m_slots[up.tag >> 1];
    if (!downUpper) {
        // A lower end below another box's upper end: they may overlap now. Boxes whose filter bits
        // rule each other out are never paired: the pair filter refuses them first.
        const bool paired = (a.m_collisionFilterGroup & b.m_collisionFilterMask) && (b.m_collisionFilterGroup & a.m_collisionFilterMask);
        if (paired && Overlap(a, b)) m_pairs->addOverlappingPair(&a, &b);
    } else if (!a.fresh && !b.fresh) {
        // An upper end below another box's lower end: apart on this axis.
        m_pairs->removeOverlappingPair(&a, &b, m_dispatcher);
    }
}

void SweepBroadphase::SortAxis(int axis) {
    std::vector<End>& ends = m_ends[axis];
    const auto n = static_cast<std::uint32_t>(ends.size());
    const std::uint32_t from = std::max<std::uint32_t>(m_moved[axis].lowest, 1);
    const std::uint32_t highest = m_moved[axis].highest, top = m_moved[axis].topKey;
    m_moved[axis] = {};
    auto place = [&](const End& e, std::uint32_t i) {
        ends[i] = e;
        Proxy& q = *m_slots[e.tag >> 1];
        (e.tag & 1 ? q.hiEnd : q.loEnd)[axis] = i;
    };
    // Insertion sort: the lists are nearly in order, and each swap is one pair of ends passing.
    for (std::uint32_t i = from; i < n; ++i) {
        // Past every moved end and above the highest of them, the rest is in order.
        if (i > highest && ends[i].key >= top) break;
        if (ends[i - 1].key <= ends[i].key) continue;
        const End e = ends[i];
        std::uint32_t j = i;
        do {
            const End up = ends[j - 1];
            Passed(e, up);
            place(up, j);
            --j;
        } while (j > 0 && ends[j - 1].key > e.key);
        place(e, j);
    }
}

void SweepBroadphase::Sort() {
    if (!m_unsorted) return;
    m_unsorted = false;
    // Every box is in place before any axis is sorted, so each pair is judged on its new boxes.
    for (int a = 0; a < 3; ++a) SortAxis(a);
    for (Proxy* p : m_fresh) p->fresh = false;
    m_fresh.clear();
}

// Queries leave the sort alone: sorting between a sub-step's moves would split them into two
// batches, and pairs found in one and lost in the next reorder the pairs, so a ride that asks (a
// bot's ray) and its replay, which does not, would part.
void SweepBroadphase::rayTest(const btVector3&, const btVector3&, btBroadphaseRayCallback& rayCallback, const btVector3&,
                              const btVector3&) {
    for (Proxy* p : m_slots)
        if (p) rayCallback.process(p);
}

void SweepBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
    for (Proxy* p : m_slots)
        if (p && TestAabbAgainstAabb2(aabbMin, aabbMax, p->m_aabbMin, p->m_aabbMax)) callback.process(p);
}

void SweepBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    m_dispatcher = dispatcher;
    Sort();
}

btOverlappingPairCache* SweepBroadphase::getOverlappingPairCache() {
    Sort();
    return m_pairs.get();
}

const btOverlappingPairCache* SweepBroadphase::getOverlappingPairCache() const { return m_pairs.get(); }

void SweepBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
    aabbMin.setValue(0, 0, 0);
    aabbMax.setValue(0, 0, 0);
    bool first = true;
    for (const Proxy* p : m_slots) {
        if (!p) continue;
        if (first) {
            aabbMin = p->m_aabbMin;
            aabbMax = p->m_aabbMax;
            first = false;
        }
        aabbMin.setMin(p->m_aabbMin);
        aabbMax.setMax(p->m_aabbMax);
    }
}

}  // namespace physics::detail
