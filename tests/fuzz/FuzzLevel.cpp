// Level files: any text is either refused with a message or builds and runs without a crash; and
// what the quick JSON reader reads, the full parser reads the same.
#include "content/Content.h"
#include "fuzz/FuzzSupport.h"
#include "platform/engine/JsonRead.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::Text(data, size);
    if (const auto quick = engine::ReadPlainJson(text, 128)) {
        nlohmann::ordered_json full;
        try {
            full = nlohmann::ordered_json::parse(text);
        } catch (const std::exception&) {
            __builtin_trap();
        }
        // The shortest text that reads back as each double: the same only for the same bits.
        if (quick->dump() != full.dump()) __builtin_trap();
    }
    std::string error;
    auto level = content::ParseLevel("Fuzz", "fuzz.json", text, error);
    fuzz::ExpectMessage(level.has_value(), error);
    if (level) {
        engine::Engine e;
        e.Instantiate(*level);
        e.RunFrames(2);
    }
    return 0;
}
