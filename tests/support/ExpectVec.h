#pragma once
// A vector compared component by component with a stated tolerance.

#include <gtest/gtest.h>

#include "platform/engine/Math.h"

namespace testsupport {

inline void ExpectVec(engine::Vec3 actual, engine::Vec3 expected, float tol = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

}  // namespace testsupport
