// Level files: any text is either refused with a message or builds and runs without a crash.
#include "content/Content.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto level = content::ParseLevel("Fuzz", "fuzz.json", fuzz::Text(data, size), error);
    fuzz::ExpectMessage(level.has_value(), error);
    if (level) {
        engine::Engine e;
        e.Instantiate(*level);
        e.RunFrames(2);
    }
    return 0;
}
