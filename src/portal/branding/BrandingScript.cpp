/*
 * Builds the portal's campaign links and opens them, directly or through the client's
 * DomInjection. The portal operations differ just in their medium and pass through one of two
 * helpers that hold the sponsor check; the platform links skip those helpers and so ignore the
 * sponsor flag.
 */
#include "portal/branding/BrandingScript.h"

#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "portal/core/Kovra.h"

namespace portal {

namespace {

bool Sponsored() { return Kovra::I().IsSponsor; }

void OpenPortalLink(const char* medium) {
    if (!Sponsored()) services::OpenUrl(BrandingScript::PortalLink(medium));
}

void PortalLinkInNewTab(const char* medium) {
    // DomInjection also records a tracker event for the opened link, which the direct form above
    // does not.
    if (!Sponsored()) Kovra::I().DomInjection(BrandingScript::PortalLink(medium));
}

}  // namespace

std::string BrandingScript::GetGameSlug(std::string_view gameName) {
    std::string slug;
    slug.reserve(gameName.size());
    // Only ASCII capitals and blanks change; other bytes, such as those of UTF-8 letters, pass
    // through. Blanks are not merged, so "Go  Up 2" with two blanks gives "go__up_2".
    for (char c : gameName) {
        if (c == ' ')
            slug += '_';
        else if (c >= 'A' && c <= 'Z')
            slug += static_cast<char>(c - 'A' + 'a');
        else
            slug += c;
    }
    return slug;
}

std::string BrandingScript::PortalLink(std::string_view medium) {
    return services::Settings::Current().portalHome + "?utm_source=" + services::PercentEncode(Kovra::I().DomainName) +
           "&utm_medium=" + services::PercentEncode(medium) +
           "&utm_campaign=" + services::PercentEncode(GetGameSlug(Kovra::GameName()));
}

void BrandingScript::ClickedPreLoader() { OpenPortalLink(PreLoaderMedium); }
void BrandingScript::ClickedPreLoader_NewTab() { PortalLinkInNewTab(PreLoaderMedium); }
void BrandingScript::ClickedMoreGames() { OpenPortalLink(MoreGamesMedium); }
void BrandingScript::ClickedMoreGames_NewTab() { PortalLinkInNewTab(MoreGamesMedium); }
void BrandingScript::ClickedLogo() { OpenPortalLink(MenuLogoMedium); }
void BrandingScript::ClickedLogo_NewTab() { PortalLinkInNewTab(MenuLogoMedium); }
void BrandingScript::KovraLink() { services::OpenUrl(services::Settings::Current().platformHome); }
void BrandingScript::KovraLink_NewTab() { Kovra::I().DomInjection(services::Settings::Current().platformHome); }

}  // namespace portal
