#pragma once
// A quick reader for the plain JSON that our tools write (levels, vehicles, effects).
//
// It reads objects, arrays, numbers, plain strings (printable ASCII, no escapes), true, false and
// null into the same tree, number types and bits as nlohmann's parser, at about half its cost. Any
// text outside that (escapes, other bytes in strings, a syntax error, nesting past a limit, a
// number that does not convert exactly as the full parser would) is handed back unread, so callers
// run the full parser then and keep its answers and its messages.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// The tree of `text`, or nothing where the full parser must read it. Arrays and objects nest at
// most `depthLimit` deep.
std::optional<nlohmann::ordered_json> ReadPlainJson(std::string_view text, int depthLimit);

}  // namespace engine
