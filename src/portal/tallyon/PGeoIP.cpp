/*
 * Looks up the player's country: an empty callback throws before the request, and a successful
 * reply is copied whole, envelope entries included, into the record handed to the callback.
 */
#include "portal/tallyon/PGeoIP.h"

#include "portal/core/KovraExceptions.h"
#include "portal/tallyon/Tallyon.h"

namespace portal {

void PGeoIP::Lookup(std::function<void(const PlayerCountry& country, const PResponse& response)> callback) {
    if (!callback) throw ArgumentNullException("callback");
    m_api.RunSection("geoip", "lookup", nullptr, [callback = std::move(callback)](const PResponse& response) {
        const PlayerCountry country =
            response.success && response.json ? PlayerCountry(*response.json) : PlayerCountry();
        callback(country, response);
    });
}

}  // namespace portal
