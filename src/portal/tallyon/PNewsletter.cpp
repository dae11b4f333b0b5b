/*
 * Hands the options record and the callback to RunSection as a newsletter subscribe request.
 */
#include "portal/tallyon/PNewsletter.h"

#include "portal/tallyon/Tallyon.h"

namespace portal {

void PNewsletter::Subscribe(PNewsletterOptions& options, std::function<void(const PResponse& response)> callback) {
    m_api.RunSection("newsletter", "subscribe", &options, std::move(callback));
}

}  // namespace portal
