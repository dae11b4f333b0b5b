#include "portal/data/KovraData.h"

#include <vector>

namespace portal {

namespace data {

namespace {

constexpr std::size_t kMaxKeyLength = 128;
// The largest JSON text of a stored value, and its deepest nesting of arrays and objects: the
// value travels escaped inside a request body, which services bound.
constexpr std::size_t kMaxStoredBytes = 32 * 1024;
constexpr int kMaxStoredDepth = 32;

bool NestedDeeperThan(const Json& value, int limit) {
    // Walked with a stack of its own: the value may come from anywhere.
    std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth > limit) return true;
        for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

}  // namespace

void RequireKey(const std::string& key) { Kovra::RequirePrintableAscii("The key", key, kMaxKeyLength); }

std::string StoredText(const Json& value) {
    if (NestedDeeperThan(value, kMaxStoredDepth))
        throw ArgumentException("The value nests more than " + std::to_string(kMaxStoredDepth) +
                                " arrays or objects deep.");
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
