/*
 * Turns Json values into compact ASCII text and turns text back into a JsonParseResult. Writing is
 * one recursive walk: AppendValue picks the branch for the stored type and adds to a single output
 * string, and both string values and member names go through NextCodePoint to be escaped. Reading
 * scans the raw text for excess nesting first, then runs nlohmann's parser inside Parsed, which
 * turns exceptions into an error text and an offset. The tolerant reader adds a parser callback
 * that leaves out deep list elements, and uses it only when the scan has found something too deep.
 */
#include "platform/services/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace services {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendU16Escape(std::string& out, std::uint32_t unit) {
    out += "\\u";
    out += kHex[(unit >> 12) & 0xF];
    out += kHex[(unit >> 8) & 0xF];
    out += kHex[(unit >> 4) & 0xF];
    out += kHex[unit & 0xF];
}

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i. An ill-formed
// sequence (bad lead byte, missing continuation, overlong form, surrogate, beyond U+10FFFF)
// yields U+FFFD and consumes one byte, so the rest of the text is still read.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    std::uint32_t cp = 0;
    // Smallest code point that needs this many bytes. The bytes C0 AF decode to 0x2F, which is
    // below 0x80, so the final range test rejects them as overlong.
    std::uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // Must come before the loop below, which reads up to length - 1 bytes past i without checking
    // again.
    if (i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            // Stepping over the lead byte alone lets the byte that broke the sequence be decoded
            // afresh: C3 41 gives U+FFFD and then 'A'.
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

void AppendString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t cp = NextCodePoint(text, i);
        switch (cp) {
            // `continue` belongs to the while loop, so a character with a short escape skips the
            // range tests after the switch.
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (cp >= 32 && cp <= 126) {
            out += static_cast<char>(cp);
        } else if (cp <= 0xFFFF) {
            AppendU16Escape(out, cp);
        } else {
            // A surrogate pair carries the 20 bits left after subtracting 0x10000, ten in each
            // half. For U+1F600, v is 0xF600; its upper bits 0x3D give d83d and its lower bits
            // 0x200 give de00.
            const std::uint32_t v = cp - 0x10000;
            AppendU16Escape(out, 0xD800 + (v >> 10));
            AppendU16Escape(out, 0xDC00 + (v & 0x3FF));
        }
    }
    out += '"';
}

void AppendDouble(std::string& out, double d) {
    // to_chars would write "inf" or "nan" here, which no JSON reader has to accept.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // "-0" would read back as the integer 0 and lose the sign; a fraction keeps it a double.
    if (d == 0 && std::signbit(d)) {
        out += "-0.0";
        return;
    }
    // Ample room: the shortest form of a double takes at most 24 characters, as in
    // -2.2250738585072014e-308.
    char buf[64];
    // to_chars without a format gives the shortest text that reads back as the same double,
    // independent of the locale.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    if (ec != std::errc()) {
        out += "null";
        return;
    }
    out.append(buf, end);
}

template <typename T>
void AppendInteger(std::string& out, T v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;  // 32 characters hold any 64-bit integer
    out.append(buf, end);
}

// Calls itself once per nesting level, so stack use grows with the depth of the value. The
// separators are written before every element but the first, so empty containers come out as []
// and {}.
void AppendValue(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: out += "null"; return;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: AppendInteger(out, v.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: AppendInteger(out, v.get<std::uint64_t>()); return;
        case Json::value_t::number_float: AppendDouble(out, v.get<double>()); return;
        // get_ref borrows the stored string, where get<std::string>() would copy it.
        case Json::value_t::string: AppendString(out, v.get_ref<const std::string&>()); return;
        case Json::value_t::binary: {
            out += '[';
            bool first = true;
            for (std::uint8_t b : v.get_binary()) {
                if (!first) out += ',';
                first = false;
                AppendInteger(out, static_cast<unsigned>(b));
            }
            out += ']';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& element : v) {
                if (!first) out += ',';
                first = false;
                AppendValue(out, element);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            // Iterators are used because a range-for over a Json object yields the values without
            // their keys.
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                AppendString(out, it.key());
                out += ':';
                AppendValue(out, it.value());
            }
            out += '}';
            return;
        }
    }
}

}  // namespace

std::string WriteJson(const Json& value) {
    std::string out;
    AppendValue(out, value);
    return out;
}

std::string WriteJsonString(std::string_view text) {
    std::string out;
    AppendString(out, text);
    return out;
}

namespace {

// `offset` counts from 0 but the message counts from 1, as nlohmann's byte positions do: offset 0
// is reported as byte 1.
std::string TooDeepError(std::size_t offset, int limit) {
    return "parse error at byte " + std::to_string(offset + 1) + ": arrays and objects nested deeper than " +
           std::to_string(limit) + " levels";
}

// Reads the text with `read` (which may throw nlohmann's errors) into a result.
template <class Read>
JsonParseResult Parsed(Read&& read) {
    JsonParseResult result;
    try {
        // The value is set only if read() returns, so after an exception the optional stays empty
        // and ok() is false.
        result.value = read();
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        // Drop nlohmann's "[json.exception.parse_error.101] " tag; the rest names line and column.
        if (auto tagEnd = what.find("] "); !what.empty() && what.front() == '[' && tagEnd != std::string::npos) {
            what.erase(0, tagEnd + 2);
        }
        result.error = std::move(what);
        // nlohmann counts bytes from 1, so byte 9 becomes offset 8; a byte of 0 stays 0 instead of
        // wrapping round to a huge size_t.
        result.offset = e.byte > 0 ? e.byte - 1 : 0;
    } catch (const std::exception& e) {
        result.error = std::string("parse error: ") + e.what();
    }
    return result;
}

}  // namespace

JsonParseResult ParseJson(std::string_view text) {
    // Testing the raw text refuses excess depth before any tree is built.
    const std::size_t tooDeep = FindExcessNesting(text, kMaxJsonDepth);
    if (tooDeep != std::string_view::npos) {
        JsonParseResult result;
        result.offset = tooDeep;
        result.error = TooDeepError(tooDeep, kMaxJsonDepth);
        return result;
    }
    return Parsed([&] { return Json::parse(text.begin(), text.end()); });
}

JsonParseResult ParseJsonDroppingDeepEntries(std::string_view text, std::size_t* dropped, int maxDepth) {
    std::size_t droppedHere = 0;
    // Without excess nesting there is nothing to drop, so the text is parsed without the cost of a
    // callback.
    const std::size_t tooDeep = FindExcessNesting(text, maxDepth);
    if (tooDeep == std::string_view::npos) {
        if (dropped) *dropped = 0;
        return Parsed([&] { return Json::parse(text.begin(), text.end()); });
    }
    // The reader's depth counts the containers open around an event; its start and end events
    // of a container share one depth.
    int listDepth = -1;          // depth of the outermost open list
    bool spoiled = false;        // the current element of that list holds too deep a value
    bool deepOutsideList = false;
    // Returning false tells the parser to discard the container. With maxDepth 3, in [[1],[[[2]]]]
    // the bracket before 2 opens at depth 3 and sets `spoiled`; the end of the second element, at
    // depth 1, then discards that element and counts it. The result is [[1]] with one entry
    // dropped.
    Json::parser_callback_t keep = [&](int depth, Json::parse_event_t event, Json&) {
        using Event = Json::parse_event_t;
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                if (depth + 1 > maxDepth) {
                    if (listDepth < 0)
                        deepOutsideList = true;
                    else if (depth == listDepth + 1)
                        ++droppedHere;  // the element itself (its end event never comes)
                    else
                        spoiled = true;
                    return false;
                }
                // Arrays inside an open list leave listDepth alone, so only elements of the
                // outermost list are dropped whole. In {"records":[...]} the list opens at depth 1
                // and its elements sit at depth 2.
                if (event == Event::array_start && listDepth < 0) listDepth = depth;
                return true;
            case Event::object_end:
            case Event::array_end:
                if (event == Event::array_end && depth == listDepth) {
                    listDepth = -1;
                    return true;
                }
                // The excess was met further down; only here, at the end of the element that holds
                // it, can the whole element be removed.
                if (spoiled && depth == listDepth + 1) {
                    spoiled = false;
                    ++droppedHere;
                    return false;
                }
                return true;
            case Event::key:
            case Event::value: return true;
        }
        return true;
    };
    JsonParseResult result = Parsed([&] { return Json::parse(text.begin(), text.end(), keep); });
    // The parser succeeded by leaving the deep container out, so the partial value is cleared and
    // the failure is filled in by hand, with the first excess position from the scan.
    if (result.ok() && deepOutsideList) {
        result.value.reset();
        result.offset = tooDeep;
        result.error = TooDeepError(tooDeep, maxDepth);
    }
    if (dropped) *dropped = result.ok() ? droppedHere : 0;
    return result;
}

}  // namespace services
