/*
 * Parses a plain subset of JSON in one forward pass by recursive descent, and gives up on the
 * first thing it does not handle. The methods share one cursor into the caller's text: each
 * consumes what it recognises, and a false result travels straight up to ReadPlainJson, which then
 * drops the partly built tree. Nothing rewinds after a failure, so a reader serves for a single
 * document.
 */
#include "platform/engine/JsonRead.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace engine {

namespace {

using Json = nlohmann::ordered_json;

class PlainReader {
public:
    // Only pointers into the text are kept, so its bytes must outlive the reader.
    PlainReader(std::string_view text, int depthLimit)
        : m_at(text.data()), m_end(text.data() + text.size()), m_depthLimit(depthLimit) {}

    bool Document(Json& out) {
        SkipSpace();
        if (!Value(out, 0)) return false;
        SkipSpace();
        // Anything but white space after the value refuses the whole text, so `{} x` gives no
        // tree.
        return m_at == m_end;
    }

private:
    void SkipSpace() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) ++m_at;
    }

    bool Take(char c) {
        SkipSpace();
        if (m_at == m_end || *m_at != c) return false;
        ++m_at;
        return true;
    }

    bool Word(std::string_view word) {
        // The length is tested first so that the view never runs past the end. What follows the
        // word is left to the caller: in `truex` the word matches, and the leftover `x` fails
        // there.
        if (static_cast<std::size_t>(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word) return false;
        m_at += word.size();
        return true;
    }

    // Printable ASCII without escapes; anything else is the full parser's (it checks escapes and UTF-8).
    bool String(std::string_view& out) {
        if (m_at == m_end || *m_at != '"') return false;
        const char* start = ++m_at;
        while (m_at != m_end) {
            // Made unsigned so that bytes from 0x80 up compare as large values, not as negative
            // ones where char is signed.
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                // The view points into the text and is valid without a copy because escapes are
                // refused; callers copy it into a string to keep it.
                out = std::string_view(start, static_cast<std::size_t>(m_at - start));
                ++m_at;
                return true;
            }
            if (c < 0x20 || c >= 0x80 || c == '\\') return false;
            ++m_at;
        }
        return false;
    }

    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    // Whole numbers become signed (with a minus) or unsigned, the rest doubles, as nlohmann stores
    // them; numbers past those ranges are left to it.
    bool Number(Json& out) {
        const char* start = m_at;
        const bool negative = m_at != m_end && *m_at == '-';
        if (negative) ++m_at;
        if (m_at == m_end || !Digit(*m_at)) return false;
        // A leading zero stands alone: `01` stops after the 0, and the caller then meets a 1 where
        // it wants a comma, a bracket or the end.
        if (*m_at == '0') {
            ++m_at;
        } else {
            while (m_at != m_end && Digit(*m_at)) ++m_at;
        }
        bool whole = true;
        if (m_at != m_end && *m_at == '.') {
            whole = false;
            ++m_at;
            if (m_at == m_end || !Digit(*m_at)) return false;
            while (m_at != m_end && Digit(*m_at)) ++m_at;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            whole = false;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-')) ++m_at;
            if (m_at == m_end || !Digit(*m_at)) return false;
            while (m_at != m_end && Digit(*m_at)) ++m_at;
        }
        if (whole) {
            std::uint64_t value = 0;
            for (const char* p = start + (negative ? 1 : 0); p != m_at; ++p) {
                const auto digit = static_cast<std::uint64_t>(*p - '0');
                // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 read
                // so far, a next digit of 5 gives exactly the 64-bit maximum and passes, while 6
                // is refused.
                if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
                value = value * 10 + digit;
            }
            if (!negative) {
                out = Json(static_cast<Json::number_unsigned_t>(value));
                return true;
            }
            // The magnitude of the smallest signed value, 9223372036854775808, is one more than
            // the largest positive one. It has no positive signed form to negate, so it is mapped
            // to the minimum directly.
            constexpr auto lowest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
            if (value > lowest) return false;
            out = Json(value == lowest ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value));
            return true;
        }
        // Correctly rounded, as the C library's strtod that nlohmann calls; out of range (where
        // strtod would give an infinity or zero) goes to the full parser.
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_at, value);
        // The conversion must also end where the scan above ended, so both agree on the extent of
        // the number. `1e400` is out of range and is refused here.
        if (error != std::errc() || end != m_at) return false;
        out = Json(static_cast<Json::number_float_t>(value));
        return true;
    }

    bool Value(Json& out, int depth) {
        SkipSpace();
        if (m_at == m_end) return false;
        switch (*m_at) {
        // The depth counts open containers, the outermost being 1: with a limit of 1, `[1]` is
        // read and `[[1]]` is refused.
        case '{': return Object(out, depth + 1);
        case '[': return Array(out, depth + 1);
        case '"': {
            std::string_view s;
            if (!String(s)) return false;
            out = Json(std::string(s));
            return true;
        }
        case 't':
            out = true;
            return Word("true");
        case 'f':
            out = false;
            return Word("false");
        case 'n':
            out = nullptr;
            return Word("null");
        // Also catches stray characters: the `]` in `[1,]` arrives here, is no digit and fails,
        // which is how trailing commas are refused.
        default: return Number(out);
        }
    }

    bool Object(Json& out, int depth) {
        if (depth > m_depthLimit) return false;
        ++m_at;
        out = Json::object();
        if (Take('}')) return true;
        // Gathered first: the object's own array holds its keys const, so growing it would copy
        // every member read so far, values and all.
        std::vector<std::pair<std::string, Json>> members;
        do {
            SkipSpace();
            std::string_view key;
            if (!String(key) || !Take(':')) return false;
            // A repeated key keeps its first place and takes the last value, as nlohmann's does.
            Json* slot = nullptr;
            for (auto& member : members)
                if (member.first == key) slot = &member.second;
            if (!slot) slot = &members.emplace_back(std::string(key), nullptr).second;
            // The slot stays valid during this call because nested objects gather into vectors of
            // their own, and this one grows only on the next turn.
            if (!Value(*slot, depth)) return false;
        } while (Take(','));
        if (!Take('}')) return false;
        auto& object = out.get_ref<Json::object_t&>();
        // Room for all members is made at once, so the moves below never trigger a regrowth.
        // Appending does not look for equal keys, which is why repeats had to be settled while
        // gathering.
        object.reserve(members.size());
        for (auto& [key, value] : members) object.emplace_back(std::move(key), std::move(value));
        return true;
    }

    bool Array(Json& out, int depth) {
        if (depth > m_depthLimit) return false;
        ++m_at;
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        // An empty array is settled before the loop, since Value accepts no closing bracket.
        if (Take(']')) return true;
        do {
            // Each element is built in place at the end of the array, so a finished sub-tree needs
            // no move into its parent.
            if (!Value(items.emplace_back(), depth)) return false;
        } while (Take(','));
        return Take(']');
    }

    const char* m_at;
    const char* m_end;
    int m_depthLimit;
};

}  // namespace

// An empty optional means the text was not taken, whereas the text `null` gives an optional that
// holds a null value. Callers must test the optional, not the tree.
std::optional<Json> ReadPlainJson(std::string_view text, int depthLimit) {
    Json out;
    PlainReader reader(text, depthLimit);
    if (!reader.Document(out)) return std::nullopt;
    return out;
}

}  // namespace engine
