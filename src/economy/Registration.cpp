#include "economy/Registration.h"

#include "economy/BikeStats.h"
#include "platform/engine/ObjectData.h"

namespace economy {

namespace {

// A member the garage cannot do without: its absence is reported and the field keeps its value.
template <class T>
void Required(const engine::Fields& f, const std::string& key, T& out) {
    if (!f.Has(key)) {
        f.Problem(key, "missing; the garage uses its safe value");
        return;
    }
    f.Get(key, out);
}

}  // namespace

void RegisterComponents(engine::ComponentRegistry& registry) {
    registry.Register<BikeStats>("BikeStats", [](BikeStats& s, const engine::Fields& f) {
        Required(f, "speed", s.speed);
        Required(f, "airRotationSpeed", s.airRotationSpeed);
        Required(f, "brakes", s.brakes);
        Required(f, "locked", s.locked);
        Required(f, "price", s.price);
        Required(f, "bikeNumber", s.bikeNumber);
        Required(f, "bikeName", s.bikeName);
        if (s.price < 0) {
            f.Problem("price", "negative; read as 0");
            s.price = 0;
        }
    });
}

}  // namespace economy
