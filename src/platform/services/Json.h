#pragma once
// JSON reading and writing for the portal client and the content loaders, over nlohmann's
// ordered_json (objects keep the order in which members were added or read).
//
// Writing follows the wire conventions the score and portal services expect: compact text,
// members in insertion order, integers as integers, other numbers in the shortest form that
// reads back as the same double ('.' as decimal point whatever the locale), true/false, null,
// and every character outside printable ASCII escaped (see WriteJson).
//
// Reading never throws: a malformed text gives an error that names the place.

#include <nlohmann/json.hpp>

#include "platform/engine/JsonScan.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace services {

using Json = nlohmann::ordered_json;

// Writes `value` as compact JSON text.
//  - strings: \" \\ \b \f \n \r \t as two-character escapes; every other character below 32 or
//    above 126 as \u and four lowercase hex digits. Text is read as UTF-8; a code point above
//    U+FFFF becomes a UTF-16 surrogate pair (\ud83d\ude00), an ill-formed byte becomes \ufffd.
//  - numbers: integers in decimal; floating values shortest round-trip ("0.1", "1e+21"),
//    NaN and infinities (which JSON cannot hold) as null.
//  - binary values are written as arrays of their bytes.
std::string WriteJson(const Json& value);

// Writes `text` as a JSON string literal, quotes included, with the escapes of WriteJson.
std::string WriteJsonString(std::string_view text);

struct JsonParseResult {
    std::optional<Json> value;  // set on success
    std::string error;          // on failure, e.g. "parse error at line 1, column 9: ..."
    std::size_t offset = 0;     // on failure, the byte at which reading stopped

    bool ok() const { return value.has_value(); }
    explicit operator bool() const { return ok(); }
};

// The deepest nesting of arrays and objects ParseJson accepts; deeper texts are refused so that
// walking, copying or writing a reply can never exhaust the stack.
inline constexpr int kMaxJsonDepth = 512;

// Finds the first place where arrays/objects nest deeper than the limit, outside strings, without
// parsing. Returns the offset of the bracket that goes too deep, or npos.
using engine::FindExcessNesting;

// Reads one JSON value (surrounding white space allowed, nothing else after it). Strings must be
// valid UTF-8. Objects keep their member order; of a repeated member the last value counts.
JsonParseResult ParseJson(std::string_view text);

// As ParseJson, for replies that carry lists of records from many writers (one bad record must
// not spoil the rest): an element of the outermost list that nests deeper than `maxDepth` is
// left out, and counted in `dropped`, instead of failing the whole text. Nesting too deep outside
// any list still fails.
JsonParseResult ParseJsonDroppingDeepEntries(std::string_view text, std::size_t* dropped = nullptr,
                                             int maxDepth = kMaxJsonDepth);

}  // namespace services
