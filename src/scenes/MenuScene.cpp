// The menu scene (index 0): the garage. The bike on show turns on a lit stand (GarageStage.cpp);
// the screen over it pages through the bikes, shows their stats as gauges, buys and selects them,
// offers fuel and coins for videos, opens the wheel of fortune, and plays: the game scene loads
// behind the loading panel.
//
// Screen layout (1280 x 720 reference units, y down): the title top left, the coin balance top
// right beside the fuel gauge, the bike's card on the right with the arrows either side of the
// stand, the offers along the bottom left and PLAY bottom right.

#include "economy/BikeSelectionMenu.h"
#include "economy/BikeStats.h"
#include "economy/MotorCycleSelection.h"
#include "economy/WinCashAmount.h"
#include "flow/Editions.h"
#include "flow/Shell.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/LayoutGroup.h"
#include "scenes/SceneDetail.h"
#include "scenes/Scenes.h"
#include "scenes/ShellScreens.h"
#include "scenes/UiKit.h"

namespace scenes {

using economy::BikeSelectionMenu;
using economy::BikeStats;
using economy::MotorCycleSelection;
using engine::GameObject;
using engine::Handle;
using namespace uikit;
using ui::TextAnchor;

void Turntable::Update() {
    engine::Transform& t = transform();
    t.SetRotation(engine::Quat::Euler({0, degreesPerSecond * time().deltaTime(), 0}) * t.rotation());
}

namespace {

template <class C>
std::function<void()> Bind(C& component, void (C::*op)()) {
    const Handle<C> h(&component);
    return [h, op] {
        if (C* live = h.get()) (live->*op)();
    };
}

// The garage bikes on the turntable, in garage order; a bike whose file cannot be read is still
// listed (locked, no stats) so the garage opens and the positions stay as the game scene has them.
std::vector<Handle<GameObject>> BuildBikes(engine::Engine& e, GameObject& turntable) {
    std::vector<Handle<GameObject>> bikes;
    int count = 0;
    const char* const* names = GarageVehicleNames(Edition(), count);
    for (int i = 0; i < count; ++i) {
        std::string error;
        GameObject* bike = nullptr;
        if (std::optional<engine::Template> t = LoadDisplayVehicle(names[i], error)) {
            bike = &e.Instantiate(*t, &turntable.transform());
        } else {
            engine::Log::Error(error + "; the garage shows an empty stand for bike " + std::to_string(i));
            bike = &e.CreateGameObject(names[i], &turntable.transform());
        }
        bike->transform().SetLocalPosition({0, 0.03f, 0});
        BikeStats* stats = bike->GetComponent<BikeStats>();
        if (!stats) {
            engine::Log::Error(std::string("vehicles/") + names[i] + ".json: no BikeStats; the garage shows it locked");
            stats = &bike->AddComponent<BikeStats>();
            stats->bikeName = names[i];
        }
        if (stats->bikeNumber != i) {
            engine::Log::Warning(std::string("vehicles/") + names[i] + ".json: bikeNumber " +
                                 std::to_string(stats->bikeNumber) + " is not its garage position " + std::to_string(i) +
                                 "; the garage uses the position");
            stats->bikeNumber = i;
        }
        bikes.emplace_back(bike);
    }
    return bikes;
}

// A stat gauge: its caption over a track with a filled bar; returns the bar's object.
GameObject& Gauge(GameObject& card, const std::string& name, const std::string& caption, float y) {
    Label(Node(card, name + "Caption", {0.5f, 0}, {0, y}, {320, 24}), caption, 18, TextAnchor::MiddleLeft,
          palette::kTextDim, true);
    GameObject& track = Node(card, name + "Track", {0.5f, 0}, {0, y + 28}, {320, 18});
    Panel(track, Color{1, 1, 1, 0.10f}, 9).raycastTarget = false;
    GameObject& fill = Fill(track, name + "Fill");
    ui::Image& bar = Panel(fill, BikeSelectionMenu::kHigh, 9);
    bar.type = ui::Image::Type::Filled;
    bar.fillMethod = ui::FillMethod::Horizontal;
    bar.raycastTarget = false;
    return fill;
}

void BuildGarage(engine::Engine& e) {
    GameObject& turntable = detail::BuildGarageStage(e);
    std::vector<Handle<GameObject>> bikes = BuildBikes(e, turntable);

    GameObject& canvas = e.CreateGameObject("Canvas");
    canvas.AddComponent<ui::Rect>().Stretch();
    auto& c = canvas.AddComponent<ui::Canvas>();
    c.referenceResolution = {1280, 720};
    // Every screen fits any window from 4:3 to 21:9: nothing laid out for 1280x720 is cut off.
    c.scaleMode = ui::Canvas::ScaleMode::ShrinkToFit;
    auto& menu = canvas.AddComponent<BikeSelectionMenu>();
    GameObject& pagerObject = e.CreateGameObject("GarageManager");
    auto& pager = pagerObject.AddComponent<MotorCycleSelection>();
    pager.totalBikes = bikes;

    // Header: the garage, the edition, the balance.
    Label(Node(canvas, "Title", {0, 0}, {36, 16}, {420, 66}), "GARAGE", 54, TextAnchor::MiddleLeft, palette::kPrimary,
          true);
    std::string subtitle = flow::IsQuadBikeEdition(Edition()) ? "RAVIK" : "BRENK";
    std::string error;
    if (auto tables = flow::LoadEditions(flow::DefaultEditionsFile(), error)) {
        const auto i = static_cast<std::size_t>(flow::ToIndex(Edition()));
        if (i < tables->subTitles.size()) subtitle += "  " + tables->subTitles[i];
    }
    Label(Node(canvas, "SubTitle", {0, 0}, {40, 82}, {400, 30}), subtitle, 20, TextAnchor::MiddleLeft, palette::kTextDim,
          true);
    GameObject& coins = Node(canvas, "Coins", {1, 0}, {-24, 22}, {220, 58});
    Panel(coins, palette::kPanel, 29, 2, Color{1, 1, 1, 0.10f}).raycastTarget = false;
    detail::DrawPrizePicture(Node(coins, "Icon", {0, 0.5f}, {12, 0}, {38, 38}), detail::PrizeKind::Coins);
    GameObject& amount = Node(coins, "Amount", {0, 0.5f}, {60, 0}, {150, 44});
    Label(amount, "0", 26, TextAnchor::MiddleLeft, palette::kGold, true);
    amount.AddComponent<economy::TotalCash>();

    // The bike's card.
    GameObject& card = Node(canvas, "BikeCard", {1, 0.5f}, {-24, -10}, {380, 480});
    Panel(card, palette::kPanel, 26, 2, Color{1, 1, 1, 0.10f});
    menu.bikeNameText = &Label(Node(card, "BikeName", {0.5f, 0}, {0, 18}, {340, 56}), "", 44, TextAnchor::MiddleCenter,
                               palette::kText, true);
    pager.counterText = &Label(Node(card, "Counter", {0.5f, 0}, {0, 74}, {340, 28}), "", 20, TextAnchor::MiddleCenter,
                               palette::kTextDim);
    menu.speedFill = &Gauge(card, "Speed", "TOP SPEED", 116);
    menu.airRotationFill = &Gauge(card, "AirRotation", "AIR ROTATION", 180);
    menu.brakesFill = &Gauge(card, "Brakes", "BRAKES", 244);
    GameObject& worth = Node(card, "Worth", {0.5f, 0}, {0, 310}, {320, 52});
    detail::DrawPrizePicture(Node(worth, "Icon", {0, 0.5f}, {70, 0}, {40, 40}), detail::PrizeKind::Coins);
    Label(Node(worth, "Price", {0, 0.5f}, {122, 0}, {190, 48}), "0", 34, TextAnchor::MiddleLeft, palette::kGold, true);
    menu.worthText = &worth;
    GameObject& buy = Node(card, "BuyButton", {0.5f, 1}, {0, -24}, {320, 72});
    MakeButton(buy, "BUY", ButtonLook{palette::kPrimary, palette::kText, 32, 18}, Bind(pager, &MotorCycleSelection::BuyBike));
    menu.buyButton = &buy;
    GameObject& select = Node(card, "SelectButton", {0.5f, 1}, {0, -24}, {320, 72});
    MakeButton(select, "SELECT", ButtonLook{palette::kGo, palette::kText, 32, 18},
               Bind(pager, &MotorCycleSelection::SelectBike));
    menu.selectButton = &select;
    GameObject& inUse = Node(card, "SelectedText", {0.5f, 1}, {0, -24}, {320, 72});
    Panel(inUse, Color{1, 1, 1, 0.06f}, 18, 2, palette::kGo).raycastTarget = false;
    LabelChild(inUse, "Text", "IN USE", 30, TextAnchor::MiddleCenter, palette::kGo, true);
    menu.selectedText = &inUse;
    pager.buyStatus = &Label(Node(card, "BuyStatus", {0.5f, 1}, {0, 4}, {340, 24}), "", 16, TextAnchor::MiddleCenter,
                             palette::kTextDim);

    // Paging: arrows either side of the stand.
    GameObject& prev = Node(canvas, "PreviousButton", {0, 0.5f}, {30, -10}, {84, 84});
    MakeButton(prev, "", ButtonLook{palette::kPanelLight, palette::kText, 20, 42}, Bind(pager, &MotorCycleSelection::Previous));
    Chevron(Node(prev, "Arrow", {0.5f, 0.5f}, {-3, 0}, {40, 40}), Direction::Left, palette::kText, 9);
    GameObject& next = Node(canvas, "NextButton", {1, 0.5f}, {-434, -10}, {84, 84});
    MakeButton(next, "", ButtonLook{palette::kPanelLight, palette::kText, 20, 42}, Bind(pager, &MotorCycleSelection::Next));
    Chevron(Node(next, "Arrow", {0.5f, 0.5f}, {3, 0}, {40, 40}), Direction::Right, palette::kText, 9);
    Label(Node(canvas, "Hint", {0, 1}, {36, -112}, {600, 28}), "Left / Right or swipe: change bike", 18,
          TextAnchor::MiddleLeft, palette::kTextDim);

    // Offers along the bottom, and PLAY.
    GameObject& offers = Node(canvas, "Offers", {0, 1}, {24, -24}, {760, 64});
    auto& row = offers.AddComponent<ui::HorizontalLayout>();
    row.spacing = 12;
    row.childAlignment = TextAnchor::MiddleLeft;
    const ButtonLook small{palette::kSecondary, palette::kText, 19, 16};
    auto offer = [&](const char* name, const char* caption, const ButtonLook& look, std::function<void()> fn, bool video) {
        GameObject& b = Node(offers, name, {0, 0}, {0, 0}, {180, 64});
        if (video)
            VideoButton(b, caption, look, std::move(fn));
        else
            MakeButton(b, caption, look, std::move(fn));
    };
    // The wheel screen is made below, over everything else on the canvas.
    auto wheelScreen = std::make_shared<Handle<GameObject>>();
    offer("WheelButton", "LUCKY WHEEL", small, [wheelScreen] {
        if (*wheelScreen) (*wheelScreen)->SetActive(true);
    }, false);
    offer("FuelVideoButton", "+1 FUEL", ButtonLook{palette::kVideo, palette::kText, 19, 16},
          Bind(menu, &BikeSelectionMenu::FuelRewardVideo), true);
    offer("SpendFuelButton", "SPEND FUEL", ButtonLook{palette::kMuted, palette::kText, 19, 16},
          Bind(menu, &BikeSelectionMenu::ReduceFuel), false);
    offer("CoinsVideoButton", "+200 COINS", ButtonLook{palette::kVideo, palette::kText, 19, 16},
          Bind(menu, &BikeSelectionMenu::WatchRewardVideo), true);
    GameObject& play = Node(canvas, "PlayButton", {1, 1}, {-24, -24}, {260, 80});
    MakeButton(play, "PLAY", ButtonLook{palette::kGo, palette::kText, 40, 22}, Bind(menu, &BikeSelectionMenu::LoadMainLevel));
    Chevron(Node(play, "Arrow", {1, 0.5f}, {-26, 0}, {30, 30}), Direction::Right, palette::kText, 7);

    // Panels over the garage, in drawing order: the wheel, the lacking-coins panel (which the
    // wheel opens too), loading.
    GameObject& wheel = detail::BuildWheelScreen(canvas, {}, {});
    *wheelScreen = &wheel;
    GameObject& shop = detail::BuildLackingCoinsPanel(canvas, Bind(menu, &BikeSelectionMenu::WatchRewardVideo));
    menu.shop = &shop;
    GameObject& loading = detail::BuildLoadingPanel(canvas);
    menu.loadingPanel = &loading;
    pager.loadingScreen = &loading;
    pager.modalPanels = {{&shop, "Close"}, {&wheel, "CloseButton"}, {&loading, nullptr}};

    auto& refs = canvas.AddComponent<economy::EnableTextBIke>();
    refs.textBike = &menu.bikeNameText->gameObject();
    refs.GarageButton = &play;
}

}  // namespace

engine::SceneDefinition MenuSceneDefinition() {
    engine::SceneDefinition def;
    def.name = "main menu";
    def.steps.push_back([](engine::Engine& e) { EnsurePersistentObjects(e); });
    def.steps.push_back([](engine::Engine& e) { BuildGarage(e); });
    return def;
}

}  // namespace scenes
