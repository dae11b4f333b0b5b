#pragma once
// The engine's seeded random generator (xoshiro128**). Game code draws from it, never from the
// C library, so that the same replay on the same build gives the same ride.

#include <cstdint>

#include "platform/engine/Math.h"

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 0x5EED5EEDULL) { Seed(seed); }
    void Seed(std::uint64_t seed);

    std::uint32_t NextU32();
    // Uniform in [0, 1].
    float Value();
    // Uniform in [min, max] (floats).
    float Range(float min, float max);
    // Uniform in [min, max) (integers); returns min when max <= min.
    int Range(int min, int max);
    // A uniformly distributed point inside the unit sphere.
    Vec3 InsideUnitSphere();

private:
    std::uint32_t m_s[4];
};

}  // namespace engine
