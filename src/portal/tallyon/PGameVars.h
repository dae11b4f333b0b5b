#pragma once
// The game-variables section: values the game's operator sets at the service, by name.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "portal/tallyon/PDictionary.h"
#include "portal/tallyon/PResponse.h"

namespace portal {

class Tallyon;

class GameVar : public PDictionary {
public:
    using PDictionary::PDictionary;
    std::string TypeName() const override { return "GameVar"; }
    std::string name() const { return GetString("name"); }
    std::string value() const { return GetString("value"); }
};

class PGameVars {
public:
    explicit PGameVars(Tallyon& api) : m_api(api) {}
    // Every variable, by name; empty on failure.
    void Load(std::function<void(const std::map<std::string, GameVar>& variables, const PResponse& response)> callback);
    // One variable; nothing on failure or when the reply does not hold it.
    void Load(const std::string& name,
              std::function<void(const std::optional<GameVar>& variable, const PResponse& response)> callback);

private:
    Tallyon& m_api;
};

}  // namespace portal
