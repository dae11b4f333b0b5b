#include "portal/data/KovraData.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace portal {

namespace data {

namespace {

constexpr std::size_t kMaxKeyLength = 128;
// The largest JSON text of a stored value, and its deepest nesting of arrays and objects: the
// value travels escaped inside a request body, which services bound.
constexpr std::size_t kMaxStoredBytes = 32 * 1024;
constexpr int kMaxStoredDepth = 32;

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing
// beyond U+10FFFF.
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 1;
        std::uint32_t cp = lead;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0) length = 2, cp = lead & 0x1F;
            else if ((lead & 0xF0) == 0xE0) length = 3, cp = lead & 0x0F;
            else if ((lead & 0xF8) == 0xF0) length = 4, cp = lead & 0x07;
            else return false;
            if (i + static_cast<std::size_t>(length) > text.size()) return false;
            for (int k = 1; k < length; ++k) {
                const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
                if ((b & 0xC0) != 0x80) return false;
                cp = (cp << 6) | (b & 0x3F);
            }
            static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// Refuses a value that nests too deep or holds text that is not UTF-8 (which the writer would
// quietly replace, so that what is read back differs from what was saved).
void RequireStorable(const Json& value) {
    // Walked with a stack of its own: the value may come from anywhere.
    std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (node->is_string() && !IsUtf8(node->get_ref<const std::string&>()))
            throw ArgumentException("The value holds text that is not valid UTF-8.");
        if (!node->is_structured()) continue;
        if (depth > kMaxStoredDepth)
            throw ArgumentException("The value nests more than " + std::to_string(kMaxStoredDepth) +
                                    " arrays or objects deep.");
        if (node->is_object()) {
            for (auto it = node->begin(); it != node->end(); ++it) {
                if (!IsUtf8(it.key())) throw ArgumentException("The value holds a member name that is not valid UTF-8.");
                pending.emplace_back(&it.value(), depth + 1);
            }
        } else {
            for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
        }
    }
}

}  // namespace

void RequireKey(const std::string& key) { Kovra::RequirePrintableAscii("The key", key, kMaxKeyLength); }

std::string StoredText(const Json& value) {
    RequireStorable(value);
    std::string text = services::WriteJson(value);
    if (text.size() > kMaxStoredBytes)
        throw ArgumentException("The value's JSON text is " + std::to_string(text.size()) + " bytes; at most " +
                                std::to_string(kMaxStoredBytes) + " can be stored.");
    return text;
}

std::string JsonDataText(const Json& jsondata) {
    if (jsondata.is_string()) return jsondata.get<std::string>();
    return services::WriteJson(jsondata);
}

std::string TextValue(const std::string& stored) {
    // A text is stored as its JSON string; reading it as one keeps quotes, backslashes and
    // non-ASCII letters inside it intact.
    if (auto parsed = services::ParseJson(stored); parsed.ok() && parsed.value->is_string())
        return parsed.value->get<std::string>();
    return Kovra::RemoveQuotes(stored);
}

Json ReadStored(const std::string& stored) {
    auto parsed = services::ParseJson(stored);
    if (!parsed.ok()) throw MalformedReplyException("The stored value is not JSON text: " + parsed.error);
    return std::move(*parsed.value);
}

void RequireStatusOk(const Json& reply) {
    std::string status;
    if (auto member = reply.find("status"); member != reply.end())
        status = member->is_string() ? member->get<std::string>() : services::WriteJson(*member);
    if (status.empty() || Kovra::RemoveQuotes(status) != "ok") throw ApiException("WWW Response: " + status);
}

Json SessionBody() {
    Json body = Json::object();
    body["session"] = Kovra::User::Current->SessionToken;
    return body;
}

}  // namespace data

void Kovra::DeleteKey(const std::string& key, ResultCallback<std::string> callback) {
    try {
        RequireUserLoggedIn(true);
        data::RequireKey(key);
        Json body = data::SessionBody();
        body["key"] = key;
        std::function<std::string(const Json&)> parser = [key](const Json& reply) {
            data::RequireStatusOk(reply);
            return key;
        };
        SendDataRequest<std::string>("api/user_data/remove", std::move(body), std::move(parser), callback);
    } catch (...) {
        if (!callback) throw;
        callback(key, std::current_exception());
    }
}

void Kovra::DeleteAllProgress(ResultCallback<std::string> callback) {
    try {
        RequireUserLoggedIn(true);
        std::function<std::string(const Json&)> parser = [](const Json& reply) {
            data::RequireStatusOk(reply);
            return std::string();
        };
        SendDataRequest<std::string>("api/user_data/remove_all", data::SessionBody(), std::move(parser), callback);
    } catch (...) {
        if (!callback) throw;
        callback(std::string(), std::current_exception());
    }
}

}  // namespace portal
