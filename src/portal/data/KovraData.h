#pragma once
// The user data store of the Kovra client: Get and Post of typed values (declared in Kovra.h),
// stored on the portal as the JSON text of the value.

#include <string>
#include <type_traits>
#include <utility>

#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"

namespace portal {

namespace data {

// Throws ArgumentException unless `key` can name a stored value.
void RequireKey(const std::string& key);
// The JSON text a value is stored as. Throws ArgumentException for a value too large or nested
// too deep to store.
std::string StoredText(const Json& value);
// The reply's "jsondata" (a JSON string or the embedded JSON itself) as its text.
std::string JsonDataText(const Json& jsondata);
// A stored text as a text value: the string it spells when it is a JSON string literal,
// otherwise without a leading quote and the last character.
std::string TextValue(const std::string& stored);
// A stored text read as JSON; throws MalformedReplyException when it is not JSON.
Json ReadStored(const std::string& stored);
// Throws ApiException "WWW Response: <status>" unless the reply's status is ok.
void RequireStatusOk(const Json& reply);
// The request body for the logged-in user's session.
Json SessionBody();

}  // namespace data

template <class T>
void Kovra::SendDataRequest(const std::string& path, Json body, std::function<T(const Json&)> parser,
                            ResultCallback<T> callback) {
    StartCoroutine(CR_ProcessAsync<T>(GetWww(body, ApiUrl(path)), std::move(parser), std::move(callback)));
}

template <class T>
void Kovra::Get(const std::string& key, ResultCallback<std::pair<std::string, T>> callback) {
    using Result = std::pair<std::string, T>;
    try {
        RequireUserLoggedIn(true);
        data::RequireKey(key);
        Json body = data::SessionBody();
        body["key"] = key;
        std::function<Result(const Json&)> parser = [key](const Json& reply) {
            Result result{key, T{}};
            if (auto replyKey = reply.find("key"); replyKey != reply.end() && replyKey->is_string())
                result.first = replyKey->template get<std::string>();
            if (auto jsondata = reply.find("jsondata"); jsondata != reply.end()) {
                const std::string stored = data::JsonDataText(*jsondata);
                if constexpr (std::is_same_v<T, std::string>)
                    result.second = data::TextValue(stored);
                else
                    result.second = data::ReadStored(RemoveQuotes(stored)).template get<T>();
            }
            return result;
        };
        SendDataRequest<Result>("api/user_data/retrieve", std::move(body), std::move(parser), callback);
    } catch (...) {
        if (!callback) throw;
        callback(Result{key, T{}}, std::current_exception());
    }
}

template <class T>
void Kovra::Post(const std::string& key, const T& value, ResultCallback<T> callback) {
    if (CurrentMode == GameMode::LocalSave) return;
    try {
        RequireUserLoggedIn(true);
        data::RequireKey(key);
        Json body = data::SessionBody();
        body["key"] = key;
        body["value"] = data::StoredText(Json(value));
        std::function<T(const Json&)> parser = [value](const Json& reply) {
            data::RequireStatusOk(reply);
            return value;
        };
        SendDataRequest<T>("api/user_data/submit", std::move(body), std::move(parser), callback);
    } catch (...) {
        if (!callback) throw;
        callback(T{}, std::current_exception());
    }
}

}  // namespace portal
