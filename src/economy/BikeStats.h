#pragma once
// One garage bike's figures: the three stats the garage shows as gauges, its lock flag, price,
// number and name. The values live in the bike's vehicle file (a "BikeStats" component on its
// root), measured from how the bike rides:
//   speed             top speed on the flat, m/s x 2.5          (gauge maximum 70)
//   airRotationSpeed  lean rate in the air, degrees/s x 10      (gauge maximum 5000)
//   brakes            braking deceleration, m/s^2 x 10          (gauge maximum 60)
// A member missing from the file is logged by the reader and keeps the safe value below: no stat,
// no price, and locked.

#include <string>

#include "platform/engine/Component.h"

namespace economy {

class BikeStats : public engine::Component {
public:
    int speed = 0;
    int airRotationSpeed = 0;
    int brakes = 0;
    bool locked = true;
    int price = 0;
    int bikeNumber = 0;  // its position in the garage (ownership and selection use it)
    std::string bikeName;

    // Float copies of the stats, made when the object is created; the gauges read these.
    float speedF = 0;
    float airRotationSpeedf = 0;
    float brakesF = 0;

    void Awake() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "BikeStats"; }
};

}  // namespace economy
