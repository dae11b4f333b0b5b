/*
 * Builds two hidden trees on one canvas, the house video and the mediation dashboard, and keeps
 * them in step with the HouseVideo service. Update polls that service: when a video starts it
 * picks the next promotion, and while it runs it advances a clock from which Animate works out the
 * positions. The buttons change nothing on screen themselves; they only call the service, and a
 * later Update shows the result. Build has to run first, since the handles it fills are what the
 * other methods write to.
 */
#include "scenes/HouseVideoScreen.h"

#include <cctype>
#include <cmath>

#include "ads/MaxManager.h"
#include "flow/GameName.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Singleton.h"
#include "platform/services/HouseVideo.h"
#include "platform/ui/Canvas.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"

namespace scenes {

using engine::GameObject;
using namespace uikit;
using ui::TextAnchor;

namespace {

// "Moto_Racer" -> "MOTO RACER".
std::string DisplayName(std::string name) {
    // toupper is undefined for negative values, and a plain char may be signed, hence the cast to
    // unsigned char first.
    for (char& c : name) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Looked up again at each use, so no pointer to the service is kept. The result can be null and
// callers test it.
services::HouseVideo* Provider(engine::Engine& e) { return e.FindService<services::HouseVideo>(); }

// A wheel: a tyre with a rim and two spokes, which turn with the wheel's object.
GameObject& Wheel(GameObject& parent, const std::string& name, Vec2 position, float size) {
    // The rim hangs under the tyre and the spokes under the rim, so rotating the returned tyre
    // turns them all. Without the spokes the plain discs would show no rotation. For size 96 the
    // rim is about 60 across and a spoke about 58 by 8.
    GameObject& tyre = Node(parent, name, {0.5f, 0.5f}, position, {size, size});
    Panel(tyre, Color{0.06f, 0.06f, 0.07f, 1}, size / 2).shape = ui::Shape::Ellipse;
    GameObject& rim = Node(tyre, "Rim", {0.5f, 0.5f}, {0, 0}, {size * 0.62f, size * 0.62f});
    Panel(rim, Color{0.82f, 0.84f, 0.88f, 1}, size * 0.31f).shape = ui::Shape::Ellipse;
    for (int i = 0; i < 2; ++i) {
        GameObject& spoke = Node(rim, "Spoke" + std::to_string(i), {0.5f, 0.5f}, {0, 0}, {size * 0.6f, size * 0.08f});
        spoke.transform().SetLocalEulerAngles({0, 0, i * 90.0f});
        Panel(spoke, palette::kPrimary, 0);
    }
    for (GameObject* o : {&tyre, &rim}) o->GetComponent<ui::Image>()->raycastTarget = false;
    return tyre;
}

}  // namespace

// Each bike gets an entry, and the first four are each followed by a level: bike 0, level 3, bike
// 1, level 7 and so on. Six bikes give ten entries.
std::vector<HouseVideoScreen::Promotion> GamePromotions(int edition) {
    std::vector<HouseVideoScreen::Promotion> out;
    int count = 0;
    const char* const* bikes = GarageVehicleNames(static_cast<flow::GameName>(edition), count);
    const int levels[] = {3, 7, 11, 14};
    for (int i = 0; i < count; ++i) {
        out.push_back({"NEW IN THE GARAGE", DisplayName(bikes[i]), "More power, more grip. Ride it today!", true});
        // The bound is the length of the levels array; later bikes get no level entry.
        if (i < 4)
            out.push_back({"CAN YOU FINISH IT?", "LEVEL " + std::to_string(levels[i]),
                           "Ramps, pits and moving platforms. Beat your best time!", false});
    }
    return out;
}

// Null until the first video, because m_current starts at -1. The pointer leads into the
// promotions vector, so changing that list can invalidate it.
const HouseVideoScreen::Promotion* HouseVideoScreen::current() const {
    if (m_current < 0 || m_current >= static_cast<int>(promotions.size())) return nullptr;
    return &promotions[static_cast<std::size_t>(m_current)];
}

void HouseVideoScreen::Awake() { engine::KeepSingleInstance(*this, instance); }

void HouseVideoScreen::Build(GameObject& root) {
    // The button callbacks hold this handle instead of a bare this, and test it before reaching
    // for the engine.
    const engine::Handle<HouseVideoScreen> self(this);

    // The video: it covers the whole screen and takes every press.
    GameObject& video = Fill(root, "HouseVideo");
    Panel(video, Color{0.05f, 0.07f, 0.12f, 1}, 0);
    GameObject& sky = Fill(video, "Sky");
    Panel(sky, Color{0.20f, 0.42f, 0.70f, 1}, 0).raycastTarget = false;
    GameObject& sun = Node(video, "Sun", {1, 0}, {-120, 300}, {110, 110});
    Panel(sun, palette::kGold, 55).shape = ui::Shape::Ellipse;
    sun.GetComponent<ui::Image>()->raycastTarget = false;
    m_sun = &sun;
    GameObject& hills = Node(video, "Hills", {0, 1}, {0, -150}, {2800, 260});
    for (int i = 0; i < 7; ++i) {
        // The spacing of 420 is also the distance at which Animate wraps the hills; change both
        // together. At 520 wide, neighbours overlap by 100 and leave no gap.
        GameObject& hill = Node(hills, "Hill" + std::to_string(i), {0, 1}, {i * 420.0f, 120}, {520, 360});
        Panel(hill, Color{0.16f, 0.38f, 0.22f, 1}, 180).shape = ui::Shape::Ellipse;
        hill.GetComponent<ui::Image>()->raycastTarget = false;
    }
    m_hills = &hills;
    // The height of 170 returns as the -170 offset of the bike and the course, here and in
    // Animate, which overwrites their positions while a video shows.
    GameObject& ground = Node(video, "Ground", {0.5f, 1}, {0, 0}, {1400, 170});
    Panel(ground, Color{0.36f, 0.26f, 0.16f, 1}, 0).raycastTarget = false;

    // The bike promotion: a bike riding to and fro, wheels turning.
    GameObject& bike = Node(video, "Bike", {0.5f, 1}, {0, -170}, {300, 170});
    GameObject& frame = Node(bike, "Frame", {0.5f, 0.5f}, {0, -10}, {210, 44});
    Panel(frame, palette::kPrimary, 18).raycastTarget = false;
    frame.transform().SetLocalEulerAngles({0, 0, -6});
    GameObject& rider = Node(bike, "Rider", {0.5f, 0.5f}, {-6, -64}, {46, 70});
    Panel(rider, palette::kSecondary, 20).raycastTarget = false;
    GameObject& helmet = Node(bike, "Helmet", {0.5f, 0.5f}, {-2, -112}, {40, 40});
    Panel(helmet, palette::kText, 20).shape = ui::Shape::Ellipse;
    helmet.GetComponent<ui::Image>()->raycastTarget = false;
    m_rearWheel = &Wheel(bike, "RearWheel", {-96, 40}, 96);
    m_frontWheel = &Wheel(bike, "FrontWheel", {96, 40}, 96);
    m_bike = &bike;

    // The level promotion: a course of ramps sliding by.
    GameObject& course = Node(video, "Course", {0, 1}, {0, -170}, {2800, 200});
    for (int i = 0; i < 8; ++i) {
        GameObject& ramp = Node(course, "Ramp" + std::to_string(i), {0, 1}, {120 + i * 340.0f, 0}, {220, 110});
        // Tilts alternate, so the pattern repeats every two ramps: 2 x 340 = 680, the wrap
        // distance in Animate. Wrapping after one ramp would make the slopes visibly flip.
        ramp.transform().SetLocalEulerAngles({0, 0, i % 2 ? 16.0f : -16.0f});
        Panel(ramp, Color{0.55f, 0.55f, 0.60f, 1}, 6).raycastTarget = false;
    }
    m_course = &course;

    // Texts, the progress of the video, the seconds to the reward and the close button.
    GameObject& card = Node(video, "Card", {0.5f, 0}, {0, 60}, {900, 200});
    Panel(card, Color{0, 0, 0, 0.45f}, 26).raycastTarget = false;
    m_headline = &Label(Node(card, "Headline", {0.5f, 0}, {0, 18}, {860, 40}), "", 28, TextAnchor::MiddleCenter,
                        palette::kGold, true);
    m_name = &Label(Node(card, "Name", {0.5f, 0}, {0, 62}, {860, 80}), "", 64, TextAnchor::MiddleCenter,
                    palette::kText, true);
    m_tagline = &Label(Node(card, "Tagline", {0.5f, 0}, {0, 146}, {860, 36}), "", 22, TextAnchor::MiddleCenter,
                       palette::kTextDim);
    // Pressing the promotion is a click on the advert.
    GameObject& press = Fill(card, "Press");
    MakeButton(press, "", ButtonLook{Color{0, 0, 0, 0.001f}, palette::kText, 10, 26}, [self] {
        if (self)
            if (auto* p = Provider(self->engine())) p->Click();
    });
    GameObject& track = Node(video, "Progress", {0.5f, 1}, {0, -30}, {1100, 12});
    Panel(track, Color{1, 1, 1, 0.2f}, 6).raycastTarget = false;
    GameObject& fill = Fill(track, "Fill");
    ui::Image& bar = Panel(fill, palette::kGold, 6);
    bar.type = ui::Image::Type::Filled;
    bar.fillMethod = ui::FillMethod::Horizontal;
    bar.raycastTarget = false;
    m_progress = &bar;
    GameObject& countdown = Node(video, "Countdown", {0, 0}, {30, 26}, {420, 50});
    Panel(countdown, Color{0, 0, 0, 0.5f}, 25).raycastTarget = false;
    m_countdown = &LabelChild(countdown, "Text", "", 24, TextAnchor::MiddleCenter, palette::kText, true);
    GameObject& close = Node(video, "CloseButton", {1, 0}, {-30, 26}, {200, 56});
    MakeButton(close, "CLOSE", ButtonLook{palette::kMuted, palette::kText, 22, 28}, [self] {
        if (self)
            if (auto* p = Provider(self->engine())) p->Close();
    });
    Label(Node(video, "Tag", {0, 0}, {34, 84}, {300, 30}), "HOUSE VIDEO", 16, TextAnchor::MiddleLeft,
          Color{1, 1, 1, 0.6f}, true);
    video.SetActive(false);
    m_video = &video;

    // The mediation dashboard.
    GameObject& dashboard = Fill(root, "MediationDashboard");
    Panel(dashboard, palette::kShade, 0);
    GameObject& dcard = Node(dashboard, "Card", {0.5f, 0.5f}, {0, 0}, {640, 560});
    Panel(dcard, palette::kModal, 26, 2, Color{1, 1, 1, 0.12f});
    Label(Node(dcard, "Title", {0.5f, 0}, {0, 24}, {600, 50}), "MEDIATION DASHBOARD", 32, TextAnchor::MiddleCenter,
          palette::kPrimary, true);
    m_dashboardText = &Label(Node(dcard, "State", {0.5f, 0}, {0, 90}, {580, 370}), "", 20, TextAnchor::UpperLeft,
                             palette::kText);
    GameObject& dclose = Node(dcard, "CloseButton", {0.5f, 1}, {0, -24}, {240, 56});
    MakeButton(dclose, "CLOSE", ButtonLook{palette::kMuted, palette::kText, 22}, [self] {
        if (self)
            if (auto* p = Provider(self->engine())) p->CloseDashboard();
    });
    dashboard.SetActive(false);
    m_dashboard = &dashboard;
}

void HouseVideoScreen::BeginVideo() {
    m_clock = 0;
    if (promotions.empty()) promotions = GamePromotions(static_cast<int>(Edition()));
    // m_current keeps its value after the video ends, so current() still answers then. With three
    // promotions, successive videos show 0, 1, 2, 0.
    m_current = m_next;
    m_next = (m_next + 1) % static_cast<int>(promotions.size());
    const Promotion& p = promotions[static_cast<std::size_t>(m_current)];
    if (m_headline) m_headline->text = p.headline;
    if (m_name) m_name->text = p.name;
    if (m_tagline) m_tagline->text = p.tagline;
    if (m_bike) m_bike->SetActive(p.bike);
    if (m_course) m_course->SetActive(!p.bike);
}

// Positions follow from t alone and nothing accumulates, so the frame rate does not alter the path
// and a clock of zero restarts the motion.
void HouseVideoScreen::Animate(float t) {
    auto move = [](const ObjectRef& o, Vec2 to) {
        if (o)
            if (auto* r = o->GetComponent<ui::Rect>()) r->anchoredPosition = to;
    };
    // The bike rides to and fro across the screen; its wheels turn with the distance.
    const float x = 420 * std::sin(t * 0.6f);
    // The derivative of x, used for its sign only: it turns negative about 2.6 seconds in, when
    // the bike reaches the right end, and the bike is then mirrored.
    const float speed = 420 * 0.6f * std::cos(t * 0.6f);
    if (m_bike) {
        move(m_bike, {x, -170 - 6 * std::abs(std::sin(t * 5))});
        m_bike->transform().SetLocalScale({speed < 0 ? -1.0f : 1.0f, 1, 1});
    }
    // Distance over radius gives radians, and 57.3 makes them degrees; 48 is half the wheel size
    // given in Build. At x = 420 that is about 501 degrees, which fmod cuts to 141.
    const float turn = -std::fmod(x / 48 * 57.3f, 360.0f);
    for (const ObjectRef& w : {m_frontWheel, m_rearWheel})
        if (w) w->transform().SetLocalEulerAngles({0, 0, turn});
    // Jumping back by exactly one repeat of the pattern looks like endless scrolling. The hills
    // wrap every 10.5 seconds, the faster course about every 3.8.
    move(m_hills, {-std::fmod(t * 40, 420.0f), -150});
    move(m_course, {-std::fmod(t * 180, 680.0f), -170});
    move(m_sun, {-120, 300 + 10 * std::sin(t * 0.8f)});
}

void HouseVideoScreen::Update() {
    services::HouseVideo* provider = Provider(engine());
    // The developer control of the mediation dashboard.
    if (engine().input().GetKeyDown(input::Key::F9)) {
        // Opening goes through the ads manager, closing straight to the service. The panel itself
        // follows dashboardOpen() further down.
        if (provider && provider->dashboardOpen())
            provider->CloseDashboard();
        else if (ads::MaxManager* ads = ads::MaxManager::_instance.get())
            ads->ShowMediationDashboard();
    }
    // A missing service counts as not showing, which hides the video and lets the block below use
    // provider without another test.
    const bool showing = provider && provider->showing();
    // Runs before the tree is activated, so the previous promotion's texts do not appear first.
    // Two videos with no idle Update between them would count as one and keep the same promotion.
    if (showing && !m_wasShowing) BeginVideo();
    m_wasShowing = showing;
    if (m_video && m_video->activeSelf() != showing) m_video->SetActive(showing);
    if (showing) {
        m_clock += time().unscaledDeltaTime();
        Animate(m_clock);
        const float left = provider->secondsLeft();
        // Rounded up, so 0.3 seconds left still reads 1 and 0 appears only when no time remains.
        const int whole = static_cast<int>(std::ceil(left));
        if (m_countdown) m_countdown->text = "Reward in " + std::to_string(whole) + " s";
        const float length = provider->config().lengthSeconds;
        // With 12 of 30 seconds left the bar is 0.6 full. A length of zero or less gives a full
        // bar instead of a division by zero.
        if (m_progress) m_progress->fillAmount = length > 0 ? std::clamp(1 - left / length, 0.0f, 1.0f) : 1;
    }
    const bool dashboard = provider && provider->dashboardOpen();
    if (m_dashboard && m_dashboard->activeSelf() != dashboard) m_dashboard->SetActive(dashboard);
    if (dashboard) RefreshDashboard();
}

void HouseVideoScreen::RefreshDashboard() {
    services::HouseVideo* provider = Provider(engine());
    if (!provider || !m_dashboardText) return;
    std::string text;
    // The whole text is rebuilt on each Update while the panel is open, so the listed values stay
    // current.
    for (const auto& [label, value] : provider->DebugState()) text += label + ": " + value + "\n";
    m_dashboardText->text = text;
}

}  // namespace scenes
