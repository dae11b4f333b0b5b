// A body's pose carried over a sub-step agrees with Bullet's exponential map: in closed form for turns
// about the world's z axis, and exactly Bullet's own for any other turn or one past its cap.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "platform/physics/detail/Integration.h"

using namespace physics::detail;

TEST(IntegratePose, FollowsBulletsExponentialMap) {
    const btScalar h = 1.0f / 150;
    const btTransform tilted(btQuaternion(btVector3(1, 0.3f, 0), 0.7f), btVector3(12, -3, 0.5f));
    const btTransform turned(btQuaternion(btVector3(0, 0, 1), -2.9f), btVector3(-0.0f, 250, 0));
    const struct {
        const char* name;
        btTransform from;
        btVector3 linear, angular;
        bool bullets;  // handed to Bullet's own integration: the same bits
    } cases[] = {
        {"at rest", turned, {0, 0, 0}, {0, 0, 0}, false},
        {"rolling forwards", turned, {18, -0.5f, 0}, {0, 0, -45}, false},
        {"turning backwards, tilted", tilted, {-3, 7, 0}, {0, 0, 9.5f}, false},
        {"creeping turn", tilted, {0.001f, 0, 0}, {0, 0, 1e-4f}, false},
        {"near the cap", turned, {0, 0, 0}, {0, 0, 117}, false},
        {"past the cap", turned, {1, 2, 0}, {0, 0, 200}, true},
        {"turning about x as well", tilted, {1, 0, 0}, {0.5f, 0, 3}, true},
        {"turning about y alone", turned, {0, 0, 2}, {0, -4, 0}, true},
    };
    for (const auto& c : cases) {
        btTransform ours, bullet;
        IntegratePose(c.from, c.linear, c.angular, h, ours);
        btTransformUtil::integrateTransform(c.from, c.linear, c.angular, h, bullet);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const btScalar a = ours.getBasis()[i][j], b = bullet.getBasis()[i][j];
                if (c.bullets)
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << c.name;
                else
                    EXPECT_NEAR(a, b, 2e-6f) << c.name << " basis " << i << j;
            }
            EXPECT_EQ(std::bit_cast<std::uint32_t>(ours.getOrigin()[i]), std::bit_cast<std::uint32_t>(bullet.getOrigin()[i]))
                << c.name << " origin " << i;
        }
        // Still a rotation.
        const btMatrix3x3 product = ours.getBasis() * ours.getBasis().transpose();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(product[i][j], i == j ? 1.0f : 0.0f, 1e-6f) << c.name;
    }
}
