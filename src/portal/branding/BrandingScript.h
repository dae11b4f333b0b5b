#pragma once
// The portal's branding links: the games portal's home with campaign parameters that name the
// game and the page it runs on, and the platform's home. Added to the client's object by
// Kovra::Initialize; its operations are static and read the client's sponsor flag.
//
// While the client is sponsored (Kovra::IsSponsor) the portal links open nothing; the platform
// link always opens. Addresses open through the safe URL opener (services::OpenUrl), never a
// shell; the new-tab forms go through Kovra::DomInjection.

#include <string>
#include <string_view>

#include "platform/engine/Component.h"

namespace portal {

class BrandingScript : public engine::Component {
public:
    // Campaign media: preloader logo, more-games button, menu logo.
    static constexpr const char* PreLoaderMedium = "g_prelogo";
    static constexpr const char* MoreGamesMedium = "g_moregames";
    static constexpr const char* MenuLogoMedium = "g_menulogo";

    static void ClickedPreLoader();
    static void ClickedPreLoader_NewTab();
    static void ClickedMoreGames();
    static void ClickedMoreGames_NewTab();
    static void ClickedLogo();
    static void ClickedLogo_NewTab();
    static void KovraLink();
    static void KovraLink_NewTab();

    // Lower case, every blank to "_" ("Ab Cd" -> "ab_cd").
    static std::string GetGameSlug(std::string_view gameName);
    // The games portal's home + "?utm_source=" + the host page's domain + "&utm_medium=" + medium
    // + "&utm_campaign=" + the game's slug, each value percent-encoded.
    static std::string PortalLink(std::string_view medium);

    bool WantsFrameCallbacks() const override { return false; }
};

}  // namespace portal
