#pragma once
// The screen of the house video, over everything else: while a video plays, a full-screen
// promotion of the game's own content (a bike of the garage riding across a landscape, or a level
// to try) with the seconds left until the reward and a close button; and the mediation dashboard,
// a small panel that lists the provider's state (F9 opens and closes it). It lives across scene
// loads, once.
//
// Everything here moves on unscaled time: the game's time scale is 0 while a video shows.

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace ui {
class Image;
class Text;
}  // namespace ui

namespace scenes {

class HouseVideoScreen : public engine::Component {
public:
    static inline engine::Handle<HouseVideoScreen> instance;

    // One promotion: a headline, the name of what it shows, a line of text; a bike promotion
    // draws the bike, a level promotion a course with ramps.
    struct Promotion {
        std::string headline;
        std::string name;
        std::string tagline;
        bool bike = true;
    };
    std::vector<Promotion> promotions;

    // The promotion shown by the current (or the last) video.
    const Promotion* current() const;

    // Builds the screen on `parent` (a canvas root).
    void Build(engine::GameObject& canvasRoot);

    void Awake() override;
    void Update() override;
    std::string TypeName() const override { return "HouseVideoScreen"; }

private:
    void BeginVideo();
    void Animate(float t);
    void RefreshDashboard();

    using ObjectRef = engine::Handle<engine::GameObject>;
    ObjectRef m_video;
    ObjectRef m_dashboard;
    engine::Handle<ui::Text> m_headline, m_name, m_tagline, m_countdown, m_dashboardText;
    engine::Handle<ui::Image> m_progress;
    ObjectRef m_bike, m_course, m_frontWheel, m_rearWheel, m_hills, m_sun;
    bool m_wasShowing = false;
    int m_next = 0;
    int m_current = -1;
    float m_clock = 0;
};

// The promotions of the game's own content: every garage bike of `edition`'s family and a few
// levels, in a fixed order.
std::vector<HouseVideoScreen::Promotion> GamePromotions(int edition);

}  // namespace scenes
