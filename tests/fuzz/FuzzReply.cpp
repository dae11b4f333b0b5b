// Service replies: the JSON reader and the score records read from any text; whatever is read
// writes back as text that reads as the same value.
#include "fuzz/FuzzSupport.h"
#include "platform/services/Json.h"
#include "portal/tallyon/PlayerScore.h"

namespace {

void ReadRecords(const services::Json& value) {
    if (value.is_array()) {
        for (const auto& item : value) ReadRecords(item);
        return;
    }
    if (!value.is_object()) return;
    const portal::PlayerScore score(value);
    (void)score.playername();
    (void)score.points();
    (void)score.rank();
    (void)score.date();
    (void)score.updatedat();
    (void)score.GetBool("highest");
    (void)score.GetFloat("points");
    (void)score.GetList<std::string>("fields");
    (void)score.GetDictionary("fields").Count();
    for (const auto& [key, member] : value.items())
        if (member.is_structured()) ReadRecords(member);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::Text(data, size);
    const services::JsonParseResult parsed = services::ParseJson(text);
    if (!parsed.ok()) {
        fuzz::ExpectMessage(false, parsed.error);
        return 0;
    }
    ReadRecords(*parsed.value);
    const services::JsonParseResult again = services::ParseJson(services::WriteJson(*parsed.value));
    if (!again.ok() || *again.value != *parsed.value) __builtin_trap();
    return 0;
}
