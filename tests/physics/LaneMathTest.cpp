// The lane-wise matrix and transform products, and the velocity between two poses, against
// Bullet's own, bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/physics/detail/LaneMath.h"

using namespace physics::detail;

namespace {

void ExpectSameBits(const btVector3& a, const btVector3& b, const char* what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << what << "[" << i << "]";
}

void ExpectSameBits(const btTransform& a, const btTransform& b) {
    for (int i = 0; i < 3; ++i) ExpectSameBits(a.getBasis()[i], b.getBasis()[i], "basis row");
    ExpectSameBits(a.getOrigin(), b.getOrigin(), "origin");
}

}  // namespace

TEST(LaneMath, ProductsAreBulletsBitForBit) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1), far(-2000, 2000);
    std::vector<btTransform> poses = {
        btTransform::getIdentity(),
        // Turns about z leave exact (and negative) zeros, as every pose of a flat ride has.
        btTransform(btQuaternion(btVector3(0, 0, 1), 2.5f), btVector3(-0.0f, 3, 0)),
        btTransform(btQuaternion(btVector3(0, 0, -1), 0.1f), btVector3(1e-30f, -1e20f, -0.0f)),
        btTransform(btMatrix3x3(-0.0f, 1, 0, -1, -0.0f, 0, 0, -0.0f, 1), btVector3(0, 0, 0)),
        btTransform(btMatrix3x3(2, 0.5f, 0, 1e-38f, 3, 0, 0, 0, 0.25f), btVector3(5, 6, 7)),  // not a rotation
    };
    for (int i = 0; i < 200; ++i) {
        const btVector3 axis(unit(random), unit(random), unit(random));
        poses.emplace_back(btQuaternion(axis.fuzzyZero() ? btVector3(1, 0, 0) : axis, 4 * unit(random)),
                           btVector3(far(random), far(random), unit(random)));
    }
    for (const btTransform& a : poses) {
        for (const btTransform& b : poses) {
            ExpectSameBits(Mul(a, b), a * b);
            ExpectSameBits(Mul(a, b.getOrigin()), a * b.getOrigin(), "point");
            btVector3 linear, angular, bulletLinear, bulletAngular;
            CalculateVelocity(a, b, 1.0f / 180, linear, angular);
            btTransformUtil::calculateVelocity(a, b, 1.0f / 180, bulletLinear, bulletAngular);
            ExpectSameBits(linear, bulletLinear, "linear velocity");
            ExpectSameBits(angular, bulletAngular, "angular velocity");
            if (HasFailure()) return;
        }
    }
}
