// Replay files: refused with a message or read, and what is read writes back to the same steps.
#include "app/Replay.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto replay = app::ParseReplay(fuzz::Text(data, size), "fuzz.replay", error);
    fuzz::ExpectMessage(replay.has_value(), error);
    if (replay) {
        auto again = app::ParseReplay(app::FormatReplay(*replay), "again.replay", error);
        if (!again || again->steps != replay->steps) __builtin_trap();
    }
    return 0;
}
