/*
 * Expands one 64-bit seed into 128 bits of state and derives each float, integer and point from
 * NextU32, so results depend on the seed and on the order and number of draws.
 */
#include "platform/engine/Random.h"

namespace engine {

namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

void Random::Seed(std::uint64_t seed) {
    std::uint64_t a = SplitMix(seed), b = SplitMix(seed);
    m_s[0] = static_cast<std::uint32_t>(a);
    m_s[1] = static_cast<std::uint32_t>(a >> 32);
    m_s[2] = static_cast<std::uint32_t>(b);
    // The lowest bit is forced on because an all-zero state would make NextU32 return 0 forever.
    m_s[3] = static_cast<std::uint32_t>(b >> 32) | 1u;
}

std::uint32_t Random::NextU32() {
    const std::uint32_t result = Rotl(m_s[1] * 5, 7) * 9;
    const std::uint32_t t = m_s[1] << 9;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = Rotl(m_s[3], 11);
    return result;
}

// The top 24 bits fit a float exactly, and the largest value, 0xFFFFFF, divides to exactly 1.
float Random::Value() { return static_cast<float>(NextU32() >> 8) / static_cast<float>(0xFFFFFF); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

int Random::Range(int min, int max) {
    if (max <= min) return min;
    std::uint32_t span = static_cast<std::uint32_t>(max - min);
    return min + static_cast<int>(NextU32() % span);
}

Vec3 Random::InsideUnitSphere() {
    // Points of the enclosing cube are drawn until one lands in the sphere, so the number of draws
    // used varies.
    for (;;) {
        Vec3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.SqrLength() <= 1.0f) return p;
    }
}

}  // namespace engine
