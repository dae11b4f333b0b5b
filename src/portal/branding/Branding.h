#pragma once
// A logo of the portal's branding on a menu: the games portal's logo, the platform's logo or
// the more-games button, recognised by its image's picture name or its object's name:
//
//   more games      "marlo_logo_moregames"   "Branding_Marlo_MoreGames"
//   portal logo     "marlo_logo"             "Branding_Marlo"
//   platform logo   "kovra_logo"             "Branding_Kovra"
//
// It grows a little under the pointer and opens its link when pressed. While the client is
// sponsored only the platform logo reacts, and a more-games button is hidden; until the sponsor
// state is known a more-games button stays transparent.

#include "platform/engine/Component.h"
#include "platform/ui/PointerEvents.h"

namespace ui {
class Image;
}

namespace portal {

class Branding : public engine::Component,
                 public ui::IPointerEnterHandler,
                 public ui::IPointerExitHandler,
                 public ui::IPointerDownHandler {
public:
    enum class Logo { None, MoreGames, Portal, Platform };

    bool IsMoreGamesButton = false;

    // Recognises the logo; a more-games button turns transparent.
    void Awake() override;
    // A quarter of a second later: the UI's event dispatcher is made sure of, and a more-games
    // button learns the sponsor state.
    void Start() override;

    void OnPointerEnter(const ui::PointerEventData& e) override;
    void OnPointerExit(const ui::PointerEventData& e) override;
    void OnPointerDown(const ui::PointerEventData& e) override;

    // The scene has the UI's event dispatcher (one is created when there is none).
    void EnableBranding();
    // A more-games button's image alpha (its colour kept).
    void MoreGamesAlpha(float alpha);
    void DisableMoreGames();

    Logo logo() const { return m_logo; }
    static Logo Recognise(const std::string& pictureName, const std::string& objectName);

private:
    // The platform logo always reacts; the others only when not sponsored.
    bool Reacts() const;
    ui::Image* image() const;

    Logo m_logo = Logo::None;
};

}  // namespace portal
