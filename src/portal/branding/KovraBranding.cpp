// The Kovra client's logo and link operations, for buttons in the scenes and for Branding.

#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "portal/branding/BrandingScript.h"
#include "portal/core/Kovra.h"
#include "portal/tracker/KovraTracker.h"

namespace portal {

void Kovra::MarloLogoClicked() { BrandingScript::ClickedLogo(); }
void Kovra::MarloLogoClicked_OnMouseDown() { BrandingScript::ClickedLogo_NewTab(); }
void Kovra::KovraLogoClick() { BrandingScript::KovraLink(); }
void Kovra::KovraLogoClick_OnMouseDown() { BrandingScript::KovraLink_NewTab(); }
void Kovra::MoreGamesClick() { BrandingScript::ClickedMoreGames(); }
void Kovra::MoreGamesClick_OnMouseDown() { BrandingScript::ClickedMoreGames_NewTab(); }

std::string Kovra::OutboundLink(const std::string& url, std::string& eventName) {
    const services::Settings& settings = services::Settings::Current();
    eventName = "MARLO_OBL";
    if (url.find(settings.portalShortName) != std::string::npos) return url;
    if (url.find(settings.platformDomain) != std::string::npos) {
        eventName = "KOVRA_OBL";
        return url;
    }
    return settings.portalHome;
}

void Kovra::DomInjection(const std::string& url) {
    std::string eventName;
    const std::string address = OutboundLink(url, eventName);
    // A web page would open it in a new tab at the player's next click; the desktop's browser
    // opens it now, through the safe opener.
    services::OpenUrl(address);
    KovraTracker::CustomEvent(eventName, DomainName);
}

void Kovra::DomInjection(const std::string& customMessage, const std::string& url) {
    // The page would ask first, in a box showing `customMessage`; the desktop has no page to ask,
    // and the press on the link was the player's answer.
    (void)customMessage;
    std::string eventName;
    services::OpenUrl(OutboundLink(url, eventName));
}

}  // namespace portal
