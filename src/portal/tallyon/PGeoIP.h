#pragma once
// The geo-IP section: the country of the address the request came from.

#include <functional>
#include <string>

#include "portal/tallyon/PDictionary.h"
#include "portal/tallyon/PResponse.h"

namespace portal {

class Tallyon;

class PlayerCountry : public PDictionary {
public:
    using PDictionary::PDictionary;
    std::string TypeName() const override { return "PlayerCountry"; }
    std::string name() const { return GetString("name"); }
    std::string code() const { return GetString("code"); }
};

class PGeoIP {
public:
    explicit PGeoIP(Tallyon& api) : m_api(api) {}
    // The country from the reply on success, an empty record on failure.
    void Lookup(std::function<void(const PlayerCountry& country, const PResponse& response)> callback);

private:
    Tallyon& m_api;
};

}  // namespace portal
