#pragma once
// Reading request members. Clients write numbers and flags in more than one form (a number or its
// text, a boolean or "true"), so the readers accept each value's text forms and reject anything
// else with a MemberError that names the member; each API turns that into its own error reply.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace standin {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// A request member that is missing or has an unusable value.
class MemberError : public std::runtime_error {
public:
    MemberError(std::string member, std::string problem)
        : std::runtime_error(member + " " + problem), m_member(std::move(member)), m_problem(std::move(problem)) {}
    const std::string& Member() const { return m_member; }
    const std::string& Problem() const { return m_problem; }

private:
    std::string m_member;
    std::string m_problem;
};

// Arrays and objects nest at most this deep in anything the service parses, and at most
// kMaxStoredDepth in a value it stores for clients to read back (a score's "fields", a user-data
// value): one deeply nested entry must not make a page unreadable for every client.
inline constexpr std::size_t kMaxParseDepth = 512;
inline constexpr std::size_t kMaxStoredDepth = 32;

// Parses a request body; nullopt when it is not valid JSON (including ill-formed UTF-8) or nests
// deeper than kMaxParseDepth.
std::optional<Json> ParseBody(std::string_view body);

// How deep arrays and objects nest in a value: 0 for a scalar, 1 for a flat object or array.
std::size_t JsonDepth(const Json& value);

// True when the member is absent or null.
bool IsAbsent(const Json& object, const char* key);

// A text member; `maxBytes` bounds its UTF-8 length. Absent gives nullopt; a non-text value or a
// longer text raises MemberError.
std::optional<std::string> OptionalText(const Json& object, const char* key, std::size_t maxBytes);
// As OptionalText, but absent or empty raises MemberError ("can't be blank").
std::string RequiredText(const Json& object, const char* key, std::size_t maxBytes);
// A whole number: a JSON number without fraction or its decimal text, within +-2^53.
std::optional<std::int64_t> OptionalInteger(const Json& object, const char* key);
// A flag: true/false or their text in any case.
std::optional<bool> OptionalBool(const Json& object, const char* key);
// An object member (absent gives an empty object); anything else raises MemberError.
Json OptionalObject(const Json& object, const char* key);
// A list of texts (absent gives nullopt).
std::optional<Json> OptionalTextList(const Json& object, const char* key);

// Compact JSON with non-ASCII escaped, so that replies are plain ASCII whatever the stored texts.
std::string Dump(const OrderedJson& value);
std::string Dump(const Json& value);

}  // namespace standin
