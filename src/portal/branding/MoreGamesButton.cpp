/*
 * Opens the publisher page that belongs to the store chosen in Platform, taking the address from
 * the current settings.
 */
#include "portal/branding/MoreGamesButton.h"

#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"

namespace portal {

bool MoreGamesButton::OpenStore() {
    const auto& pages = services::Settings::Current().publisherPages;
    switch (Platform) {
        case Platforms::GooglePlay: return services::OpenUrl(pages.googlePlay);
        case Platforms::Amazon: return services::OpenUrl(pages.amazon);
        case Platforms::iTunes: return services::OpenUrl(pages.iTunes);
        case Platforms::WebPlayer: return services::OpenUrl(pages.web);
        case Platforms::WindowsPhone: return services::OpenUrl(pages.windowsPhone);
    }
    // Reached when Platform holds a number outside the enumerators, such as 7, since the switch
    // has no default case.
    return false;
}

}  // namespace portal
