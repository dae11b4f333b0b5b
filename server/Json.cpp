/*
 * Turns a request body into a JSON value, reads typed members out of it and writes values back as
 * text. The optional readers first ask IsAbsent, so null counts as missing, and they throw
 * MemberError for a value they can't use. Only after that test do they call at(), which would
 * throw the library's own error for a missing key.
 */
#include "Json.h"

#include "platform/services/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace standin {
namespace {

// Up to 2^53 a double holds each whole number exactly; 2^53 + 1 would already round to 2^53.
constexpr std::int64_t kMaxExactInteger = std::int64_t{1} << 53;

std::string Lower(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char can give for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::size_t JsonDepth(const Json& value) {
    if (!value.is_structured()) return 0;
    std::size_t deepest = 0;
    // Recurses once per level, so the nesting of the value bounds the stack used. [[1], 2] gives
    // 2, and an empty array gives 1.
    for (const auto& child : value) deepest = std::max(deepest, JsonDepth(child));
    return deepest + 1;
}

std::optional<Json> ParseBody(std::string_view body) {
    // Checked before parsing, so that no walk of the parsed value (writing it, freeing it)
    // recurses without bound.
    if (services::FindExcessNesting(body, static_cast<int>(kMaxParseDepth)) != std::string_view::npos) {
        return std::nullopt;
    }
    // With exceptions switched off, a syntax error comes back as a discarded value.
    Json value = Json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

bool IsAbsent(const Json& object, const char* key) {
    // find() gives end() on a value that isn't an object, so an array as body reads as having no
    // members.
    auto it = object.find(key);
    return it == object.end() || it->is_null();
}

std::optional<std::string> OptionalText(const Json& object, const char* key, std::size_t maxBytes) {
    if (IsAbsent(object, key)) return std::nullopt;
    const Json& value = object.at(key);
    if (!value.is_string()) throw MemberError(key, "must be a text");
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > maxBytes) throw MemberError(key, "is too long (at most " + std::to_string(maxBytes) + " bytes)");
    return text;
}

std::string RequiredText(const Json& object, const char* key, std::size_t maxBytes) {
    auto text = OptionalText(object, key, maxBytes);
    // Only the empty text is blank here; a text of spaces passes.
    if (!text || text->empty()) throw MemberError(key, "can't be blank");
    return *text;
}

std::optional<std::int64_t> OptionalInteger(const Json& object, const char* key) {
    if (IsAbsent(object, key)) return std::nullopt;
    const Json& value = object.at(key);
    std::int64_t result = 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto u = value.get<std::uint64_t>();
            // Compared before the cast, since 18446744073709551615 would otherwise turn into -1.
            if (u > static_cast<std::uint64_t>(kMaxExactInteger)) throw MemberError(key, "is out of range");
            result = static_cast<std::int64_t>(u);
        } else {
            result = value.get<std::int64_t>();
        }
    } else if (value.is_number_float()) {
        double d = value.get<double>();
        // 3.0 and 1e3 pass, 2.5 doesn't. The range is tested before the cast, which is undefined
        // for a double that doesn't fit.
        if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > static_cast<double>(kMaxExactInteger)) {
            throw MemberError(key, "must be a whole number");
        }
        result = static_cast<std::int64_t>(d);
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
        // The whole text must be used up, so "12abc" fails; from_chars also takes no leading space
        // or plus sign.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
            throw MemberError(key, "must be a whole number");
        }
    } else {
        throw MemberError(key, "must be a whole number");
    }
    // Bounds the negative numbers and the text forms, which the branches above let through at any
    // 64-bit size.
    if (result > kMaxExactInteger || result < -kMaxExactInteger) throw MemberError(key, "is out of range");
    return result;
}

std::optional<bool> OptionalBool(const Json& object, const char* key) {
    if (IsAbsent(object, key)) return std::nullopt;
    const Json& value = object.at(key);
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_string()) {
        std::string text = Lower(value.get<std::string>());
        if (text == "true") return true;
        if (text == "false") return false;
    }
    // Numbers end up here as well: 1 and 0 are not flags.
    throw MemberError(key, "must be true or false");
}

Json OptionalObject(const Json& object, const char* key) {
    if (IsAbsent(object, key)) return Json::object();
    const Json& value = object.at(key);
    if (!value.is_object()) throw MemberError(key, "must be an object");
    return value;
}

std::optional<Json> OptionalTextList(const Json& object, const char* key) {
    if (IsAbsent(object, key)) return std::nullopt;
    const Json& value = object.at(key);
    if (!value.is_array()) throw MemberError(key, "must be a list of texts");
    // An empty list passes, but a null element is refused.
    for (const auto& element : value) {
        if (!element.is_string()) throw MemberError(key, "must be a list of texts");
    }
    return value;
}

std::string Dump(const OrderedJson& value) {
    // Ill-formed UTF-8 in a stored text is replaced by U+FFFD; the library's default would throw
    // and lose the whole reply.
    return value.dump(-1, ' ', true, nlohmann::detail::error_handler_t::replace);
}

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', true, nlohmann::detail::error_handler_t::replace);
}

}  // namespace standin
