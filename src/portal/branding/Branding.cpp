/*
 * Works out which logo an object shows and turns pointer events on it into growth and link
 * openings. Awake has to run before the rest, since the recognised logo decides whether Start's
 * delayed step asks for the sponsor state, whether the pointer has an effect and which client
 * operation a press calls. The client is reached through Kovra::I(), which can throw, so the
 * sponsor checks here catch that.
 */
#include "portal/branding/Branding.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiSystem.h"
#include "portal/core/Kovra.h"

namespace portal {

namespace {

constexpr float kHoverScale = 1.06f;
constexpr float kSetUpDelay = 0.25f;

}  // namespace

Branding::Logo Branding::Recognise(const std::string& pictureName, const std::string& objectName) {
    // The more-games test comes first, so it wins when the two names disagree: picture
    // "marlo_logo" on object "Branding_Marlo_MoreGames" gives MoreGames, not Portal.
    if (pictureName == "marlo_logo_moregames" || objectName == "Branding_Marlo_MoreGames") return Logo::MoreGames;
    if (pictureName == "marlo_logo" || objectName == "Branding_Marlo") return Logo::Portal;
    if (pictureName == "kovra_logo" || objectName == "Branding_Kovra") return Logo::Platform;
    return Logo::None;
}

ui::Image* Branding::image() const { return GetComponent<ui::Image>(); }

void Branding::Awake() {
    ui::Image* picture = image();
    m_logo = Recognise(picture ? picture->spriteName : std::string(), gameObject().name());
    IsMoreGamesButton = m_logo == Logo::MoreGames;
    if (IsMoreGamesButton) MoreGamesAlpha(0);
}

void Branding::Start() {
    Invoke(
        [this] {
            EnableBranding();
            if (!IsMoreGamesButton) return;
            try {
                if (Kovra::I().IsSponsor)
                    DisableMoreGames();
                else
                    MoreGamesAlpha(1);
            } catch (const std::exception&) {
                // No client to ask: the sponsor state is unknown, and the button stays transparent.
            }
        },
        kSetUpDelay);
}

void Branding::EnableBranding() { engine().Service<ui::UiSystem>(); }

void Branding::MoreGamesAlpha(float alpha) {
    if (ui::Image* picture = image()) {
        engine::Color c = picture->color;
        c.a = alpha;
        picture->color = c;
    }
}

void Branding::DisableMoreGames() { gameObject().SetActive(false); }

bool Branding::Reacts() const {
    if (m_logo == Logo::Platform) return true;
    try {
        // When the client can't be reached the sponsor state is unknown, and the logo then reacts
        // as if there were no sponsor.
        return !Kovra::I().IsSponsor;
    } catch (const std::exception&) {
        return true;
    }
}

void Branding::OnPointerEnter(const ui::PointerEventData&) {
    if (Reacts()) transform().SetLocalScale({kHoverScale, kHoverScale, 0});
}

void Branding::OnPointerExit(const ui::PointerEventData&) {
    if (Reacts()) transform().SetLocalScale({1, 1, 0});
}

void Branding::OnPointerDown(const ui::PointerEventData&) {
    if (!image()) return;
    if (Reacts()) transform().SetLocalScale({1, 1, 0});
    Kovra& client = Kovra::I();
    // No sponsor check is needed here: the portal and more-games operations end in
    // BrandingScript's new-tab functions, which open nothing while sponsored, and the platform
    // link opens regardless.
    switch (m_logo) {
        case Logo::Portal: client.MarloLogoClicked_OnMouseDown(); break;
        case Logo::Platform: client.KovraLogoClick_OnMouseDown(); break;
        case Logo::MoreGames: client.MoreGamesClick_OnMouseDown(); break;
        case Logo::None: break;
    }
}

}  // namespace portal
