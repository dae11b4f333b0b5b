/*
 * Fetches game variables and turns the decoded reply into GameVar records. Both Load forms reject
 * an empty callback before a request is made, then give RunSection a lambda that owns the
 * callback. That lambda passes failed responses on too, with an empty result beside them.
 */
#include "portal/tallyon/PGameVars.h"

#include "portal/core/KovraExceptions.h"
#include "portal/tallyon/Tallyon.h"

namespace portal {

void PGameVars::Load(
    std::function<void(const std::map<std::string, GameVar>& variables, const PResponse& response)> callback) {
    if (!callback) throw ArgumentNullException("callback");
    m_api.RunSection("gamevars", "load", nullptr, [callback = std::move(callback)](const PResponse& response) {
        std::map<std::string, GameVar> variables;
        if (response.success && response.json) {
            // Entries that are records are variables; the envelope ("success", ...) is not.
            for (const auto& [key, value] : response.json->items())
                if (value.is_object()) variables.emplace(key, GameVar(value));
        }
        callback(variables, response);
    });
}

void PGameVars::Load(const std::string& name,
                     std::function<void(const std::optional<GameVar>& variable, const PResponse& response)> callback) {
    if (!callback) throw ArgumentNullException("callback");
    PDictionary body;
    body.SetProperty("name", name);
    // The name is copied into the lambda because the caller's string may be gone when the reply
    // arrives.
    m_api.RunSection("gamevars", "single", &body, [name, callback = std::move(callback)](const PResponse& response) {
        std::optional<GameVar> variable;
        if (response.success && response.json) {
            // The record sits under its own name: asking for "speed" needs an object at key
            // "speed". A name such as "success" finds a plain value and gives nothing.
            if (auto it = response.json->find(name); it != response.json->end() && it->is_object())
                variable.emplace(*it);
        }
        callback(variable, response);
    });
}

}  // namespace portal
