// Objects both scenes make: the main camera and the objects that live across scene loads (the
// advert manager, the fuel panel with its gauge and out-of-fuel panel, the reminder scheduler and
// the music, the notice board). A persistent object that already exists is not made again (the
// components' own single-instance guards would discard a second copy anyway), except the music
// object, which each scene brings and whose copies destroy themselves before they play.

#include "ads/AttributionLink.h"
#include "ads/MaxManager.h"
#include "economy/FuelScript.h"
#include "economy/MobileAndroidNotification.h"
#include "flow/Shell.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "ride/CameraController.h"
#include "ride/CameraShake.h"
#include "scenes/FuelGaugeCover.h"
#include "scenes/HouseVideoScreen.h"
#include "scenes/NoticeBoard.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "track/MessageSignRenderer.h"

namespace scenes {

using engine::GameObject;
using engine::Vec2;
using namespace uikit;

namespace {

constexpr const char* kMusicObject = "Music";

engine::GameObject& CanvasRoot(engine::Engine& e, const std::string& name, int sortOrder) {
    GameObject& root = e.CreateGameObject(name);
    root.AddComponent<ui::Rect>().Stretch();
    auto& canvas = root.AddComponent<ui::Canvas>();
    canvas.referenceResolution = {1280, 720};
    // Every screen fits any window from 4:3 to 21:9: nothing laid out for 1280x720 is cut off.
    canvas.scaleMode = ui::Canvas::ScaleMode::ShrinkToFit;
    canvas.sortOrder = sortOrder;
    return root;
}

// The fuel gauge (top of the menus and the crash screen), the out-of-fuel panel and the fuel shop.
void BuildFuelPanel(engine::Engine& e) {
    GameObject& root = CanvasRoot(e, "FuelPanel", 20);
    root.AddComponent<economy::FuelPanelSingleTon>();
    auto& fuel = root.AddComponent<economy::FuelScript>();
    fuel.fuelAmount = 50;

    // Gauge: "FUEL", ten bar segments over a fill track, the percentage and the refill countdown.
    GameObject& gauge = Node(root, "FuelBar", {1, 0}, {-264, 22}, {380, 58});
    ui::Image& gaugeImage = Panel(gauge, palette::kPanel, 29, 2, Color{1, 1, 1, 0.10f});
    const engine::Handle<economy::FuelScript> f(&fuel);
    // Pressing the gauge opens the fuel shop.
    auto openShop = [f] {
        if (!f) return;
        f->ActivateBothCount();
        f->ActivateFuelCount();
        if (f->shopAmount) f->shopAmount->SetActive(false);
    };
    ui::Button& gaugeButton = gauge.AddComponent<ui::Button>();
    gaugeButton.targetGraphic = &gaugeImage;
    gaugeButton.onClick.AddListener(openShop);
    gauge.AddComponent<FuelGaugeShade>();  // the scenes' modal panels cover it
    GameObject& caption = Node(gauge, "Caption", {0, 0.5f}, {20, 0}, {70, 40});
    Label(caption, "FUEL", 20, ui::TextAnchor::MiddleLeft, palette::kGold, true);
    GameObject& track = Node(gauge, "Track", {0, 0.5f}, {86, 0}, {170, 24});
    Panel(track, Color{1, 1, 1, 0.08f}, 8);
    GameObject& fill = Fill(track, "Fill");
    ui::Image& fillImage = Panel(fill, Color{1.0f, 0.70f, 0.15f, 0.35f}, 8);
    fillImage.type = ui::Image::Type::Filled;
    fillImage.fillMethod = ui::FillMethod::Horizontal;
    fillImage.raycastTarget = false;
    fuel.FillBar = &fillImage;
    for (int i = 0; i < economy::FuelScript::kMaxBars; ++i) {
        GameObject& seg = Node(track, "Bar" + std::to_string(i + 1), {0, 0.5f}, {3.0f + i * 16.7f, 0}, {13, 16});
        Panel(seg, palette::kGold, 4).raycastTarget = false;
        fuel.fuelBars.emplace_back(&seg);
    }
    GameObject& percent = Node(gauge, "Percentage", {0, 0.5f}, {264, 0}, {56, 40});
    fuel.percentageFuel = &Label(percent, "100%", 18, ui::TextAnchor::MiddleLeft, palette::kText, true);
    GameObject& countdown = Node(gauge, "Countdown", {1, 0.5f}, {-14, 0}, {56, 40});
    Label(countdown, "Full", 16, ui::TextAnchor::MiddleRight, palette::kTextDim);
    fuel.textShow = &countdown;
    fuel.fuelBar = &gauge;

    // Out of fuel: a modal panel.
    GameObject& out = Fill(root, "OutOfFuel");
    Panel(out, palette::kShade, 0);
    GameObject& card = Node(out, "Card", {0.5f, 0.5f}, {0, 0}, {560, 360});
    Panel(card, palette::kModal, 26, 2, Color{1.0f, 0.70f, 0.15f, 0.35f});
    StackChildren(card, 14, {20, 20, 26, 28});
    Label(Node(card, "Title", {0.5f, 0}, {0, 34}, {500, 54}), "OUT OF FUEL", 40, ui::TextAnchor::MiddleCenter,
          palette::kGold, true);
    Label(Node(card, "Info", {0.5f, 0}, {0, 100}, {480, 70}),
          "Every ride needs a bar of fuel.\nA new bar comes every 10 minutes.", 21, ui::TextAnchor::MiddleCenter,
          palette::kTextDim);
    GameObject& video = Node(card, "WatchVideo", {0.5f, 0}, {0, 196}, {420, 64});
    VideoButton(video, "+1 FUEL", ButtonLook{palette::kVideo, palette::kText, 24}, [f] { if (f) f->WatchRewardVideo(); });
    GameObject& buy = Node(card, "FuelStation", {0.5f, 0}, {0, 278}, {420, 56});
    MakeButton(buy, "BUY WITH COINS", ButtonLook{palette::kSecondary, palette::kText, 22}, [f, openShop] {
        if (f) f->Back();
        openShop();
    });
    GameObject& close = Node(card, "Close", {0.5f, 0}, {0, 348}, {240, 56});
    MakeButton(close, "CLOSE", ButtonLook{palette::kMuted, palette::kText, 22}, [f] { if (f) f->Back(); });
    out.SetActive(false);
    fuel.activePanel = &out;

    // The fuel shop: adding fuel by video or coins.
    GameObject& shop = Fill(root, "FuelShop");
    Panel(shop, palette::kShade, 0);
    GameObject& shopCard = Node(shop, "Card", {0.5f, 0.5f}, {0, 0}, {560, 460});
    Panel(shopCard, palette::kModal, 26, 2, Color{1, 1, 1, 0.10f});
    StackChildren(shopCard, 14, {20, 20, 26, 28});
    Label(Node(shopCard, "Title", {0.5f, 0}, {0, 30}, {500, 54}), "FUEL STATION", 38, ui::TextAnchor::MiddleCenter,
          palette::kGold, true);
    GameObject& adding = Node(shopCard, "Adding", {0.5f, 0}, {0, 100}, {480, 240});
    StackChildren(adding, 14, {20, 20, 0, 0});
    Label(Node(adding, "Info", {0.5f, 0}, {0, 0}, {480, 40}), "Fill up and keep riding.", 21,
          ui::TextAnchor::MiddleCenter, palette::kTextDim);
    GameObject& rewardFuel = Node(adding, "RewardVideo", {0.5f, 0}, {0, 54}, {420, 60});
    VideoButton(rewardFuel, "+1 FUEL", ButtonLook{palette::kVideo, palette::kText, 22}, [f] {
        if (f) f->WatchRewardVideo();
    });
    GameObject& buyBar = Node(adding, "BuyWithCoins", {0.5f, 0}, {0, 124}, {420, 60});
    MakeButton(buyBar, "+1 FUEL FOR " + std::to_string(fuel.fuelAmount) + " COINS",
               ButtonLook{palette::kGo, palette::kText, 22}, [f] {
                   if (f) f->BuyFuelWithCash();
               });
    GameObject& notEnough = Node(adding, "NotEnoughCoins", {0.5f, 0}, {0, 194}, {480, 36});
    Label(notEnough, "Not enough coins", 20, ui::TextAnchor::MiddleCenter, palette::kDanger, true);
    notEnough.SetActive(false);
    GameObject& shopClose = Node(shopCard, "Close", {0.5f, 1}, {0, -24}, {240, 56});
    MakeButton(shopClose, "CLOSE", ButtonLook{palette::kMuted, palette::kText, 22}, [f] {
        if (f) f->DeactivateBothCount();
    });
    shop.SetActive(false);
    fuel.fuelPanel = &shop;
    fuel.fuelAdding = &adding;
    fuel.rewardVideoFuel = &rewardFuel;
    fuel.shopAmount = &notEnough;

    e.DontDestroyOnLoad(root);
}

}  // namespace

void EnsurePersistentObjects(engine::Engine& e) {
    e.Service<track::MessageSignRenderer>();
    if (!ads::MaxManager::_instance) {
        GameObject& ads = e.CreateGameObject("AdvertManager");
        ads.AddComponent<ads::MaxManager>();
    }
    if (!ads::AttributionLink::_instance) e.CreateGameObject("AttributionLink").AddComponent<ads::AttributionLink>();
    if (!economy::FuelPanelSingleTon::instance) BuildFuelPanel(e);
    if (!HouseVideoScreen::instance) {
        // Over every other canvas: a video covers the whole game.
        GameObject& root = CanvasRoot(e, "HouseVideoScreen", 100);
        root.AddComponent<HouseVideoScreen>().Build(root);
        e.DontDestroyOnLoad(root);
    }
    if (!NoticeBoard::instance) {
        // Over the videos too: a problem with the save must be read whatever is on screen.
        GameObject& root = CanvasRoot(e, "NoticeBoard", 110);
        root.AddComponent<NoticeBoard>().Build(root);
        e.DontDestroyOnLoad(root);
    }
    if (!economy::MobileAndroidNotification::instance) {
        GameObject& n = e.CreateGameObject("Notifications");
        n.AddComponent<economy::MobileAndroidNotification>();
        n.AddComponent<economy::ReminderDelivery>();
    }
    {
        // Every scene brings its music object; the first plays on through every scene and the
        // copies that later scenes bring destroy themselves before they make a sound.
        GameObject& music = e.CreateGameObject(kMusicObject);
        music.AddComponent<flow::MusicDontDestroyOnLoad>();
        auto& source = music.AddComponent<audio::AudioSource>(audio::AudioClip::LoadNamed("music_menu"));
        source.loop = true;
        source.volume = 0.35f;
        source.playOnAwake = true;
    }
}

engine::GameObject& BuildMainCamera(engine::Engine& e) {
    GameObject& cam = e.CreateGameObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({1, 2.5f, -8});
    cam.transform().LookAt({2, 1, 0});
    auto& c = cam.AddComponent<render::Camera>();
    // A narrow view from the path beside the track: the bike and rider take about a fifth of the
    // picture's height, and the camera's lag behind a fast bike turns the view little.
    c.fieldOfView = 50;
    c.nearClipPlane = 0.3f;
    c.farClipPlane = 600;
    cam.AddComponent<ride::CameraController>();
    cam.AddComponent<ride::CameraShake>();
    return cam;
}

}  // namespace scenes
