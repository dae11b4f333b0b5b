// Vehicle files: any text is either refused with a message or builds and runs without a crash.
#include "content/Content.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto vehicle = content::ParseVehicle("Fuzz", "fuzz.json", fuzz::Text(data, size), error);
    fuzz::ExpectMessage(vehicle.has_value(), error);
    if (vehicle) {
        engine::Engine e;
        e.Instantiate(*vehicle);
        e.RunFrames(2);
    }
    return 0;
}
