/*
 * Wraps a JSON object and reads its members as strings, numbers, booleans or nested dictionaries,
 * with a default instead of an error for a wrong type. The scalar getters look a member up with
 * Value, turn it into text with TextForm and, except for strings, interpret that text, so 25 and
 * "25" read the same. A member that is missing or null gives an empty string, zero or false. Code
 * that must tell an explicit null from a missing key uses Find or GetNullableDictionary.
 */
#include "portal/tallyon/PDictionary.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace portal {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

template <class Int>
Int ParseInteger(std::string_view text) {
    text = Trimmed(text);
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    Int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits Int: "12abc", "12.5" and, for 32 bits,
    // "3000000000" all give 0.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
    return value;
}

float ParseSingle(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", which count as 0 here.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) return 0;
    return value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// A value that is not an object is ignored instead of stored, so the lookups need not handle
// arrays or scalars.
PDictionary::PDictionary(const Json& map) {
    if (map.is_object()) m_map = map;
}

void PDictionary::SetProperty(std::string_view key, Json value) {
    const std::string k(key);
    m_map[k] = std::move(value);
}

void PDictionary::Remove(std::string_view key) { m_map.erase(std::string(key)); }

bool PDictionary::ContainsKey(std::string_view key) const { return m_map.contains(std::string(key)); }

const Json* PDictionary::Find(std::string_view key) const {
    auto it = m_map.find(std::string(key));
    return it == m_map.end() ? nullptr : &*it;
}

const Json* PDictionary::Value(std::string_view key) const {
    const Json* value = Find(key);
    return value && !value->is_null() ? value : nullptr;
}

std::string PDictionary::ToString() const {
    if (const Json* name = Value("name")) return TextForm(*name);
    return "No name field for type: " + TypeName();
}

std::string PDictionary::TextForm(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
        // GetInt would return 0 for the text "25.0", so 25.0 is written as "25"; 25.5 keeps its
        // fraction, so GetInt gives 0 for it and GetFloat 25.5. Below 1e15 a whole double fits
        // std::int64_t exactly.
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            // Whole numbers that arrived with a decimal point ("25.0") still read as whole.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
                return std::to_string(static_cast<std::int64_t>(d));
            return services::WriteJson(value);
        }
        case Json::value_t::null:
        case Json::value_t::discarded: return {};
        default: return services::WriteJson(value);
    }
}

std::string PDictionary::GetString(std::string_view key) const {
    const Json* value = Value(key);
    return value ? TextForm(*value) : std::string();
}

std::int64_t PDictionary::GetLong(std::string_view key) const {
    const Json* value = Value(key);
    return value ? ParseInteger<std::int64_t>(TextForm(*value)) : 0;
}

std::int32_t PDictionary::GetInt(std::string_view key) const {
    const Json* value = Value(key);
    return value ? ParseInteger<std::int32_t>(TextForm(*value)) : 0;
}

float PDictionary::GetFloat(std::string_view key) const {
    const Json* value = Value(key);
    return value ? ParseSingle(TextForm(*value)) : 0.0f;
}

// Just the word "true", in any letter case, counts, so the number 1 gives false.
bool PDictionary::GetBool(std::string_view key) const {
    const Json* value = Value(key);
    if (!value) return false;
    // Held in a variable because Trimmed returns a view into it.
    const std::string text = TextForm(*value);
    return EqualsIgnoringCase(Trimmed(text), "true");
}

PDictionary PDictionary::GetDictionary(std::string_view key) const {
    const Json* value = Value(key);
    return value && value->is_object() ? PDictionary(*value) : PDictionary();
}

// An explicit null gives nullopt, while a missing key or a value that is not an object gives an
// empty dictionary.
std::optional<PDictionary> PDictionary::GetNullableDictionary(std::string_view key) const {
    if (const Json* stored = Find(key); stored && stored->is_null()) return std::nullopt;
    return GetDictionary(key);
}

// Builds a new object and leaves the reply as it is; a reply that is not an object gives an empty
// one.
Json PDictionary::WithoutKeys(const Json& reply, std::initializer_list<std::string_view> keys) {
    Json copy = Json::object();
    if (!reply.is_object()) return copy;
    for (auto it = reply.begin(); it != reply.end(); ++it) {
        bool skip = false;
        for (std::string_view key : keys) skip = skip || it.key() == key;
        if (!skip) copy[it.key()] = it.value();
    }
    return copy;
}

}  // namespace portal
