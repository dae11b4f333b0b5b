// The lane-wise matrix and transform products, the velocity between two poses, and the turn a
// torque gives a body, against Bullet's own arithmetic, bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/physics/detail/LaneMath.h"
#include "platform/physics/detail/WorldImpl.h"

using namespace physics::detail;

namespace {

// The tests give the same inputs to the lane-wise functions and to Bullet, or to a scalar
// reference, and demand identical bits. The two ExpectSameBits overloads do the comparing, the
// transform one by way of the vector one. Comparing bits tells 0 from -0, which == would not, and
// the fourth lane counts as well. Random inputs come from fixed seeds, so a failing case turns up
// again on the next run.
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
    // The wide range is for x and y positions; z stays within 1 of the plane.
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
        // btQuaternion divides by the axis length, so an axis close to zero is replaced by x.
        // Angles reach 4 radians either way, past a half turn.
        poses.emplace_back(btQuaternion(axis.fuzzyZero() ? btVector3(1, 0, 0) : axis, 4 * unit(random)),
                           btVector3(far(random), far(random), unit(random)));
    }
    for (const btTransform& a : poses) {
        // All ordered pairs of the 205 poses, 42025 in total, including each pose with itself,
        // where there is no motion between the two.
        for (const btTransform& b : poses) {
            ExpectSameBits(Mul(a, b), a * b);
            ExpectSameBits(Mul(a, b.getOrigin()), a * b.getOrigin(), "point");
            btVector3 linear, angular, bulletLinear, bulletAngular;
            CalculateVelocity(a, b, 1.0f / 180, linear, angular);
            btTransformUtil::calculateVelocity(a, b, 1.0f / 180, bulletLinear, bulletAngular);
            ExpectSameBits(linear, bulletLinear, "linear velocity");
            ExpectSameBits(angular, bulletAngular, "angular velocity");
            // EXPECT does not end the test, so without this one wrong operation could report
            // thousands of pairs.
            if (HasFailure()) return;
        }
    }
}

TEST(LaneMath, ATorqueTurnsABodyFreeAboutSomeAxesAsTheWholeWorldInertiaSays) {
    // The reference inverts the free block of Bullet's own r * diag(principal) * rᵀ.
    const auto reference = [](const btMatrix3x3& r, const btVector3& principal, const btVector3& factor,
                              const btVector3& torque) {
        // scaled() multiplies the columns of r, which makes it r · diag(principal).
        const btMatrix3x3 inertia = r.scaled(principal) * r.transpose();
        // Collects the axes whose factor is not zero, in ascending order. The cases below free one
        // or two axes, and those are the sizes handled here.
        int free[3], n = 0;
        for (int i = 0; i < 3; ++i)
            if (factor[i] != 0) free[n++] = i;
        // Frozen axes keep this positive zero, so the tested function must return the same sign of
        // zero there.
        btVector3 out(0, 0, 0);
        if (n == 1) {
            out[free[0]] = torque[free[0]] / inertia[free[0]][free[0]];
        } else if (n == 2) {
            const int p = free[0], q = free[1];
            // b and c are equal on paper but are read separately, since rounding may leave them a
            // bit apart and the comparison is exact.
            const btScalar a = inertia[p][p], b = inertia[p][q], c = inertia[q][p], d = inertia[q][q];
            const btScalar det = a * d - b * c;
            // A block this close to singular is not inverted; the turn stays zero.
            if (std::fabs(det) >= 1e-12f) {
                out[p] = (d * torque[p] - b * torque[q]) / det;
                out[q] = (-c * torque[p] + a * torque[q]) / det;
            }
        }
        return out;
    };
    std::mt19937 random(11);
    // Moments are kept above zero so that the inertia can be inverted.
    std::uniform_real_distribution<float> unit(-1, 1), moment(0.001f, 40);
    // The body holds only a pointer to the shape, so the shape is declared first and outlives it.
    btSphereShape shape(0.5f);
    BodyState bs;
    bs.body = std::make_unique<btRigidBody>(1.0f, nullptr, &shape);
    const btVector3 factors[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    for (int i = 0; i < 2000; ++i) {
        const btVector3 axis(unit(random), unit(random), unit(random));
        // Flat rides turn about z only, which leaves exact and negative zeros in the rotation.
        const btQuaternion turn = i % 4 == 0 ? btQuaternion(btVector3(0, 0, 1), 4 * unit(random))
                                             : btQuaternion(axis.fuzzyZero() ? btVector3(1, 0, 0) : axis, 4 * unit(random));
        bs.body->setWorldTransform(btTransform(turn, btVector3(0, 0, 0)));
        bs.principal = btVector3(moment(random), moment(random), moment(random));
        const btVector3& factor = factors[i % 6];
        bs.body->setAngularFactor(factor);
        // Multiplying by factor clears the torque about frozen axes before either side sees it.
        // Every fifth case has a negative zero about z, to check that signs of zero carry through
        // alike.
        const btVector3 torque = btVector3(100 * unit(random), 100 * unit(random), i % 5 == 0 ? -0.0f : 100 * unit(random)) * factor;
        ExpectSameBits(InverseInertiaFree(bs, torque),
                       reference(bs.body->getWorldTransform().getBasis(), bs.principal, factor, torque), "turn");
        if (HasFailure()) return;
    }
}
