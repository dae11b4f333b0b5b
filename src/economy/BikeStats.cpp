/*
 * Copies the whole-number stats to floats once; later changes do not follow.
 */
#include "economy/BikeStats.h"

namespace economy {

void BikeStats::Awake() {
    speedF = static_cast<float>(speed);
    airRotationSpeedf = static_cast<float>(airRotationSpeed);
    brakesF = static_cast<float>(brakes);
}

}  // namespace economy
