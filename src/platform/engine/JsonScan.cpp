/*
 * Scans JSON text character by character with a depth counter and two string flags, without
 * checking that bracket kinds match.
 */
#include "platform/engine/JsonScan.h"

namespace engine {

std::size_t FindExcessNesting(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            // With limit 2, "[[[" returns offset 2, where depth reaches 3.
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

}  // namespace engine
