// The screens of the game scene, on one canvas of 1280 x 720 reference units (a landscape phone),
// bottom to top:
//   Overlay          the full-screen fade over the 3D world
//   LevelSelect      title, edition badge, the horizontal level list, the menu bar
//   LoadScreen       background, picture and tips while a level loads
//   GameScreen1      the on-screen controls (an opacity group the loader fades to about 0.3)
//   GameScreen2      the heads-up display: level, time, distance; pause and hold-to-restart
//   PausedScreen, CrashedScreen, WinScreen
//   MainMenu         play (local saves), garage, credits and the portal hooks
//   CreditsPanel, Store, Wheel, NotEnoughCoins, LoadingPanel
//   RatePrompt       the rate-the-game panel
//
// Every button calls a game manager operation (or a screen component's); the binding is made here.

#include "economy/BikeSelectionMenu.h"
#include "economy/RateUs.h"
#include "economy/SpiningManager.h"
#include "economy/WinCashAmount.h"
#include "flow/LevelButtonScript.h"
#include "flow/MenuManager.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Button.h"
#include "platform/ui/ButtonNavigation.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"
#include "portal/branding/Branding.h"
#include "scenes/FuelGaugeCover.h"
#include "scenes/SceneDetail.h"
#include "scenes/ShellScreens.h"
#include "scenes/UiKit.h"

namespace scenes::detail {

using engine::GameObject;
using engine::Handle;
using flow::MenuManager;
using namespace uikit;
using ui::TextAnchor;

// Turns a manager operation into a button action. The handle is resolved at each press rather than
// here, so a button that outlives its manager does nothing; the operation itself is copied into
// the action, so the table it came from may go out of scope.
std::function<void()> Call(MenuManager& manager, void (MenuManager::*op)()) {
    const Handle<MenuManager> m(&manager);
    return [m, op] {
        if (MenuManager* live = m.get()) (live->*op)();
    };
}

namespace {

const ButtonLook kPrimary{palette::kPrimary, palette::kText, 26};
const ButtonLook kGo{palette::kGo, palette::kText, 26};
const ButtonLook kBlue{palette::kSecondary, palette::kText, 24};
const ButtonLook kMutedLook{palette::kMuted, palette::kText, 22};
const ButtonLook kVideoLook{palette::kVideo, palette::kText, 22};

GameObject& Screen(GameObject& canvas, const std::string& name) { return Fill(canvas, name); }

// A centred modal card over a dimmed screen; its children stack from the top. The fuel gauge lies
// under the shade too, unless the screen offers it on purpose.
GameObject& Modal(GameObject& screen, Vec2 size, Color accent, bool offersFuelGauge = false) {
    // The shade goes on the screen object itself because CoversFuelGauge reads the image and the
    // opacity group of its own object. With a shade of alpha 0.7 and no group, for instance, the
    // gauge is left at 1 - 0.7 = 0.3 of its opacity.
    Panel(screen, palette::kShade, 0);
    if (!offersFuelGauge) screen.AddComponent<CoversFuelGauge>();
    GameObject& card = Node(screen, "Card", {0.5f, 0.5f}, {0, 0}, size);
    Panel(card, palette::kModal, 28, 2, accent);
    // The gap of 14 is also what the button positions on the pause and rate cards are written for:
    // buttons 62 high that step by 76 are 14 apart.
    StackChildren(card, 14, {20, 20, 26, 30});
    return card;
}

// The width comes from the card's own size less 40, so a card 520 wide gets a title of 480. The
// card must already have its rect, with a fixed size: for one stretched to its parent, sizeDelta
// would not be the width.
ui::Text& Title(GameObject& card, const std::string& text, Color color, float y = 30, float size = 44) {
    return Label(Node(card, "Title", {0.5f, 0}, {0, y}, {card.GetComponent<ui::Rect>()->sizeDelta.x - 40, 60}), text,
                 size, TextAnchor::MiddleCenter, color, true);
}

// A column of full-width buttons in a card, from `top` down.
ui::Button& CardButton(GameObject& card, const std::string& name, const std::string& caption, float y,
                       const ButtonLook& look, std::function<void()> onClick, float width = 380, float height = 62) {
    GameObject& obj = Node(card, name, {0.5f, 0}, {0, y}, {width, height});
    return MakeButton(obj, caption, look, std::move(onClick));
}

ui::Button& VideoCardButton(GameObject& card, const std::string& name, const std::string& caption, float y,
                            std::function<void()> onClick, float width = 380, float height = 62) {
    GameObject& obj = Node(card, name, {0.5f, 0}, {0, y}, {width, height});
    return VideoButton(obj, caption, kVideoLook, std::move(onClick));
}

ui::Text& Pill(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size, const std::string& text,
               float fontSize, Color color = palette::kText) {
    GameObject& obj = Node(parent, name, anchor, pos, size);
    // A corner radius of half the height rounds the ends fully: 52 high gives 26. The backdrop is
    // only for show and takes no pointers. The returned label is kept by the manager, so its text
    // can change while the pill stays.
    Panel(obj, palette::kPanel, size.y / 2, 2, Color{1, 1, 1, 0.10f}).raycastTarget = false;
    return LabelChild(obj, "Text", text, fontSize, TextAnchor::MiddleCenter, color, true);
}

// ---------------------------------------------------------------------------------------------

void BuildLevelSelect(GameObject& canvas, MenuManager& m) {
    // Unlike the main menu and the ride screens, this one is not switched off at the end of its
    // builder, so it is active when the scene starts unless something else hides it.
    GameObject& screen = Screen(canvas, "LevelSelect");
    Panel(screen, Color{0.09f, 0.12f, 0.18f, 1}, 0);
    // Soft diagonal bands behind the list.
    for (int i = 0; i < 3; ++i) {
        // The bands land at x -300, 120 and 540. They are much taller than the 720 of the
        // reference screen so that, tilted by 24 degrees, their ends stay out of sight at that
        // size.
        GameObject& band = Node(screen, "Band" + std::to_string(i), {0.5f, 0.5f}, {-300.0f + i * 420, 60}, {260, 1200});
        band.transform().SetLocalEulerAngles({0, 0, 24});
        Panel(band, Color{1, 1, 1, 0.025f}, 0).raycastTarget = false;
    }

    // Titles: one per vehicle family, the edition's subtitle and badge.
    GameObject& brenk = Node(screen, "BrenkTitle", {0, 0}, {44, 22}, {520, 70});
    Label(brenk, "BRENK", 60, TextAnchor::MiddleLeft, palette::kPrimary, true);
    // Both family titles have the same place and size, so only one of them can be readable at a
    // time; the manager is given both to choose from.
    GameObject& ravik = Node(screen, "RavikTitle", {0, 0}, {44, 22}, {520, 70});
    Label(ravik, "RAVIK", 60, TextAnchor::MiddleLeft, palette::kPrimary, true);
    ui::Text& subtitle = Label(Node(screen, "SubTitle", {0, 0}, {48, 92}, {560, 34}), "", 24, TextAnchor::MiddleLeft,
                               palette::kTextDim, true);
    GameObject& badge = Node(screen, "TwoImage", {0, 0}, {262, 26}, {62, 62});
    ui::Image& badgeImage = Panel(badge, palette::kGold, 31);
    badgeImage.shape = ui::Shape::Ellipse;
    badgeImage.raycastTarget = false;
    LabelChild(badge, "Two", "2", 40, TextAnchor::MiddleCenter, Color{0.12f, 0.10f, 0.05f, 1}, true).shadow = false;
    m._LevelSelect = &screen;
    m._BrenkTitle = &brenk;
    m._RavikTitle = &ravik;
    m._SubTitleText = &subtitle;
    m._TwoImage = &badge;

    Label(Node(screen, "Heading", {0, 0}, {48, 150}, {600, 44}), "SELECT LEVEL", 30, TextAnchor::MiddleLeft,
          palette::kText, true);

    // The coin balance (the fuel gauge of the fuel panel sits beside it).
    GameObject& coins = Node(screen, "Coins", {1, 0}, {-44, 92}, {220, 50});
    Panel(coins, palette::kPanel, 25, 2, Color{1, 1, 1, 0.10f}).raycastTarget = false;
    GameObject& coinIcon = Node(coins, "Icon", {0, 0.5f}, {10, 0}, {32, 32});
    Panel(coinIcon, palette::kGold, 16).shape = ui::Shape::Ellipse;
    coinIcon.GetComponent<ui::Image>()->raycastTarget = false;
    GameObject& coinText = Node(coins, "Amount", {0, 0.5f}, {54, 0}, {150, 40});
    Label(coinText, "0", 24, TextAnchor::MiddleLeft, palette::kGold, true);
    coinText.AddComponent<economy::TotalCash>();

    // The level list: a horizontal scroll view whose content lays the buttons out in a row.
    GameObject& view = Node(screen, "LevelScroll", {0, 0}, {0, 0}, {0, 0});
    // The node is made with zeros because its rect is set by hand: anchored to both side edges, a
    // width of 0 means the full width of the screen, while the height is a plain 370. The list so
    // covers 200 to 570 from the top, and the bar below starts at 578.
    auto* viewRect = view.GetComponent<ui::Rect>();
    viewRect->SetAnchors({0, 0}, {1, 0});
    viewRect->pivot = {0.5f, 0};
    viewRect->anchoredPosition = {0, 200};
    viewRect->sizeDelta = {0, 370};
    Panel(view, Color{0, 0, 0, 0.001f}, 0);  // catches drags anywhere over the list
    view.AddComponent<ui::RectMask>();
    auto& scroll = view.AddComponent<ui::ScrollRect>();
    scroll.horizontal = true;
    scroll.vertical = false;
    scroll.movementType = ui::ScrollRect::MovementType::Elastic;
    GameObject& content = Node(view, "Content", {0, 0}, {0, 0}, {0, 0});
    auto* contentRect = content.GetComponent<ui::Rect>();
    // The content takes its height from the view and its width from its own size, starting at the
    // left edge so that a longer row grows to the right. With 20 of padding above and below, 330
    // of the view's 370 remain, enough for the 312 of a level button.
    contentRect->SetAnchors({0, 0}, {0, 1});
    contentRect->pivot = {0, 0};
    contentRect->sizeDelta = {1280, 0};
    auto& row = content.AddComponent<ui::HorizontalLayout>();
    row.spacing = 26;
    row.padding = {48, 48, 20, 20};
    row.childAlignment = TextAnchor::MiddleLeft;
    row.fitWidth = true;
    scroll.content = contentRect;
    m._LevelButtonsContainer = &content;
    // Both fields name the same scroll view, so manager code may use either; replace them
    // together.
    m.scrollRect = &scroll;
    m._ScrollRect = &scroll;
    // A thin bar under the list showing where it is.
    GameObject& bar = Node(screen, "HorizontalScrollbar", {0.5f, 0}, {0, 578}, {600, 6});
    Panel(bar, Color{1, 1, 1, 0.12f}, 3).raycastTarget = false;
    m.horizontalScrollbar = &bar;

    GameObject& wait = Node(screen, "PleaseWait", {0.5f, 0}, {0, 370}, {600, 50});
    Label(wait, "Please wait...", 26, TextAnchor::MiddleCenter, palette::kTextDim, true);
    m._PleaseWaitText = &wait;

    // The menu bar.
    GameObject& menu = Node(screen, "MenuBar", {0.5f, 1}, {0, -24}, {1200, 72});
    auto& menuRow = menu.AddComponent<ui::HorizontalLayout>();
    menuRow.spacing = 16;
    menuRow.childAlignment = TextAnchor::MiddleCenter;
    struct Entry {
        const char* name;
        const char* caption;
        const ButtonLook* look;
        void (MenuManager::*op)();
    };
    const Entry entries[] = {
        {"GarageButton", "GARAGE", &kPrimary, &MenuManager::Garage},
        {"WheelButton", "LUCKY WHEEL", &kBlue, &MenuManager::WheelOfFortuneActivate},
        {"StoreButton", "STORE", &kBlue, &MenuManager::ActivateStoreNow},
        {"SoundButton", "Sound: On", &kMutedLook, &MenuManager::SoundButton},
        {"CreditsButton", "CREDITS", &kMutedLook, &MenuManager::CreditsButton},
        {"MoreGamesButton", "MORE GAMES", &kMutedLook, &MenuManager::MoreGamesButton1},
        {"MainMenuButton", "MENU", &kMutedLook, &MenuManager::LoadMainMenu},
    };
    for (const Entry& e : entries) {
        // Seven buttons of 156 with six gaps of 16 take 7 x 156 + 6 x 16 = 1188 of the bar's 1200,
        // so another entry needs narrower buttons or a wider bar.
        GameObject& b = Node(menu, e.name, {0, 0}, {0, 0}, {156, 62});
        ButtonLook look = *e.look;
        look.fontSize = 20;
        // The click sound goes in as the button's first listener and the entry's own operation as
        // the second, so each entry needs to name only what is special to it.
        ui::Button& button = MakeButton(b, e.caption, look, Call(m, &MenuManager::PlayButtonSound));
        button.onClick.AddListener(Call(m, e.op));
        // The names are C strings, and comparing them with == would compare addresses, hence the
        // std::string. The sound caption is kept because its text tells the sound state, and the
        // garage button because the manager holds it as selectBike.
        if (std::string(e.name) == "SoundButton") m._SoundLabel = Caption(button);
        if (std::string(e.name) == "GarageButton") m.selectBike = &b;
    }
}

// A branding logo filling `place`: a picture (in flat colour where there is no picture) with its
// caption, which the portal's Branding recognises by its names.
void BrandingLogo(GameObject& place, const std::string& name, const std::string& picture, const std::string& caption,
                  Color colour, float captionSize = 18) {
    GameObject& logo = Fill(place, name);
    ui::Image& image = Panel(logo, colour, 12);
    image.spriteName = picture;
    LabelChild(logo, "Caption", caption, captionSize, TextAnchor::MiddleCenter, palette::kText, true).raycastTarget = false;
    logo.AddComponent<portal::Branding>();
}

void BuildMainMenu(GameObject& canvas, MenuManager& m) {
    GameObject& screen = Screen(canvas, "MainMenu");
    Panel(screen, Color{0.09f, 0.12f, 0.18f, 1}, 0);  // opaque: the level list lies under it
    // An opaque image with no opacity group gives a seeThrough of 1 - 1 = 0, so the gauge is not
    // drawn at all while this menu is open.
    screen.AddComponent<CoversFuelGauge>();
    GameObject& card = Node(screen, "Card", {0.5f, 0.5f}, {0, 10}, {560, 560});
    Panel(card, palette::kPanel, 28, 2, Color{1, 1, 1, 0.10f});
    Title(card, "MAIN MENU", palette::kPrimary, 28, 46);
    // This card does not stack its children, unlike a Modal one, so the positions given here space
    // the rows themselves: each row starts at least 16 below the one before, as 204 + 62 = 266
    // does before 282.
    CardButton(card, "PlayButton", "PLAY", 110, kGo, Call(m, &MenuManager::LocalSavesButton), 400, 76);
    CardButton(card, "GarageButton", "GARAGE", 204, kPrimary, Call(m, &MenuManager::Garage), 400);
    CardButton(card, "CreditsButton", "CREDITS", 282, kMutedLook, Call(m, &MenuManager::CreditsButton), 400);
    m._HighScoresButton = &CardButton(card, "HighScoresButton", "HIGH SCORES", 360, kBlue,
                                      Call(m, &MenuManager::HighscoresButton), 195).gameObject();
    // CardButton centres its button, so the paired ones are moved afterwards. Two of 195 with
    // their centres at -102 and 102 leave a gap of 204 - 195 = 9 and reach 399 across, in line
    // with the buttons of 400 above.
    m._HighScoresButton->GetComponent<ui::Rect>()->anchoredPosition = {-102, 360};
    m._LogOutButton = &CardButton(card, "LogOutButton", "LOG OUT", 360, kMutedLook, Call(m, &MenuManager::LogOutButton),
                                  195).gameObject();
    m._LogOutButton->GetComponent<ui::Rect>()->anchoredPosition = {102, 360};
    // In the same place while no portal player is logged in.
    m._LogInButton = &CardButton(card, "LogInButton", "LOG IN", 360, kPrimary, Call(m, &MenuManager::LogInButton),
                                 195).gameObject();
    m._LogInButton->GetComponent<ui::Rect>()->anchoredPosition = {102, 360};
    m._FBButton = &CardButton(card, "FBButton", "FOLLOW US", 438, kBlue, Call(m, &MenuManager::FBButton), 195).gameObject();
    m._FBButton->GetComponent<ui::Rect>()->anchoredPosition = {-102, 438};
    m._FBButton2 = &CardButton(card, "GooglePlayButton", "MORE GAMES", 438, kMutedLook,
                               Call(m, &MenuManager::GooglePlayButton), 195).gameObject();
    m._FBButton2->GetComponent<ui::Rect>()->anchoredPosition = {102, 438};
    // The portal's branding: its logo, the platform's logo, and its more-games link.
    m._MarloButton = &Node(screen, "MarloButton", {0, 1}, {30, -30}, {120, 44});
    m._KovraButton = &Node(screen, "KovraButton", {1, 1}, {-30, -30}, {120, 44});
    BrandingLogo(*m._MarloButton, "Branding_Marlo", "marlo_logo", "MARLO", Color{0.93f, 0.36f, 0.18f, 1});
    BrandingLogo(*m._KovraButton, "Branding_Kovra", "kovra_logo", "KOVRA", Color{0.09f, 0.33f, 0.64f, 1});
    // Set 84 up from the bottom, 10 above the top of the logo below it (30 + 44 = 74). Its place
    // is not handed to the manager, so hiding _MarloButton does not hide it.
    BrandingLogo(Node(screen, "MoreGamesPlace", {0, 1}, {30, -84}, {150, 36}), "Branding_Marlo_MoreGames",
                 "marlo_logo_moregames", "MORE GAMES", Color{0.93f, 0.36f, 0.18f, 1}, 16);
    m._UserText = &Label(Node(card, "UserText", {0.5f, 1}, {0, -44}, {500, 26}), "", 18, TextAnchor::MiddleCenter,
                         palette::kTextDim);
    m._UserText2 = &Label(Node(card, "UserText2", {0.5f, 1}, {0, -18}, {500, 22}), "", 15, TextAnchor::MiddleCenter,
                          palette::kTextDim);
    GameObject& login = Node(screen, "LoginPanel", {0.5f, 0.5f}, {0, 0}, {480, 320});
    Panel(login, palette::kPanelLight, 24);
    login.SetActive(false);
    m._LoginPanel = &login;
    // A coin counter that the level list hides (the list shows its own balance).
    GameObject& cash = Node(screen, "CashCoin", {1, 0}, {-44, 24}, {200, 50});
    Panel(cash, palette::kPanel, 25).raycastTarget = false;
    GameObject& cashText = Fill(cash, "Amount");
    Label(cashText, "0", 24, TextAnchor::MiddleCenter, palette::kGold, true);
    cashText.AddComponent<economy::TotalCash>();
    m.cashcoin = &cash;
    m._MainMenu = &screen;
    screen.SetActive(false);
}

void BuildLoadScreen(GameObject& canvas, MenuManager& m) {
    GameObject& screen = Screen(canvas, "LoadScreen");
    GameObject& bg = Fill(screen, "LoadingBG");
    // Made first so that the picture, the label and the tip are drawn over it; it is opaque and
    // hides whatever of the earlier screens is still active.
    Panel(bg, Color{0.07f, 0.09f, 0.14f, 1}, 0);
    m.loadingBG = &bg;
    GameObject& picture = Node(screen, "LoadingImage", {0.5f, 0.5f}, {0, -40}, {640, 300});
    Panel(picture, palette::kCard, 30, 2, Color{1.0f, 0.55f, 0.12f, 0.45f});
    // A stylised wheel in the picture.
    GameObject& tyre = Node(picture, "Tyre", {0.5f, 0.5f}, {0, -20}, {150, 150});
    Panel(tyre, Color{0.05f, 0.05f, 0.06f, 1}, 75).shape = ui::Shape::Ellipse;
    GameObject& rim = Node(tyre, "Rim", {0.5f, 0.5f}, {0, 0}, {92, 92});
    Panel(rim, Color{0.85f, 0.85f, 0.88f, 1}, 46).shape = ui::Shape::Ellipse;
    GameObject& hub = Node(rim, "Hub", {0.5f, 0.5f}, {0, 0}, {30, 30});
    Panel(hub, palette::kPrimary, 15).shape = ui::Shape::Ellipse;
    Label(Node(picture, "Name", {0.5f, 1}, {0, -20}, {600, 50}), "GET READY", 36, TextAnchor::MiddleCenter,
          palette::kPrimary, true);
    m._LoadingImage = &picture;
    m._LoadingLabel = &Label(Node(screen, "LoadingLabel", {0.5f, 1}, {0, -130}, {600, 50}), "LOADING", 30,
                             TextAnchor::MiddleCenter, palette::kText, true);
    Label(Node(screen, "Tip", {0.5f, 1}, {0, -60}, {1100, 60}),
          "Tip: lean back to lift the front wheel, lean forward to land on both wheels. Keep the rider off the ground!",
          20, TextAnchor::MiddleCenter, palette::kTextDim);
    m._LoadScreen = &screen;
    screen.SetActive(false);
}

void BuildRideScreens(GameObject& canvas, MenuManager& m) {
    // Controls: lean on the left thumb, brake and throttle on the right.
    GameObject& controls = Screen(canvas, "GameScreen1");
    controls.AddComponent<ui::CanvasGroup>();
    // A row ties a button to the pair of operations that start and stop one control, and to the
    // input action for the same control, so that ControlLight can light the button for a key as
    // well as for a finger.
    struct Control {
        const char* name;
        const char* caption;
        Vec2 anchor;
        Vec2 pos;
        Color color;
        void (MenuManager::*press)();
        void (MenuManager::*release)();
        input::Action action;
    };
    const Color leanColor{0.18f, 0.53f, 0.87f, 0.85f};
    // The order of the rows matters, because the icon is chosen by index further down. In each
    // corner the outer button is 36 from the side and the inner one 36 + 156 + 20 = 212, which
    // leaves 20 between them.
    const Control buttons[] = {
        {"LeanBackButton", "LEAN BACK", {0, 1}, {36, -36}, leanColor, &MenuManager::LeftStart, &MenuManager::LeftStop,
         input::Action::LeanBack},
        {"LeanForwardButton", "LEAN FWD", {0, 1}, {212, -36}, leanColor, &MenuManager::RightStart, &MenuManager::RightStop,
         input::Action::LeanForward},
        {"BrakeButton", "BRAKE", {1, 1}, {-212, -36}, Color{0.91f, 0.30f, 0.24f, 0.85f}, &MenuManager::BrakeStart,
         &MenuManager::BrakeStop, input::Action::Brake},
        {"ThrottleButton", "GAS", {1, 1}, {-36, -36}, Color{0.18f, 0.75f, 0.44f, 0.85f}, &MenuManager::AccelerateStart,
         &MenuManager::AccelerateStop, input::Action::Accelerate},
    };
    int index = 0;
    for (const Control& c : buttons) {
        GameObject& b = Node(controls, c.name, c.anchor, c.pos, {156, 156});
        // The caption is left empty since the icon and the hint below stand in for it. Press and
        // release are separate actions, so the manager hears of both ends of a hold.
        HoldButton(b, "", ButtonLook{c.color, palette::kText, 70, 40}, Call(m, c.press), Call(m, c.release));
        GameObject& lit = Fill(b, "Lit");
        // The glow lies over the face of the button but is made before the icon and the hint,
        // which are drawn on top of it. It takes no pointers, so lighting it does not change what
        // the finger is pressing.
        Panel(lit, Color{1, 1, 1, 0.35f}, 40, 3, Color{1, 1, 1, 0.9f}).raycastTarget = false;
        lit.SetActive(false);
        auto& light = b.AddComponent<ControlLight>();
        light.lit = &lit;
        light.action = c.action;
        GameObject& icon = Node(b, "Icon", {0.5f, 0.5f}, {0, -12}, {84, 84});
        const Color white{1, 1, 1, 0.95f};
        switch (index++) {
            // Rows 0 and 1 are the leans and get arrows that differ in their flag, row 2 is the
            // brake, and the default is the throttle. A row added after these would also get the
            // throttle's chevron.
            case 0: TurnArrow(icon, false, white); break;
            case 1: TurnArrow(icon, true, white); break;
            case 2: Chevron(icon, Direction::Left, white, 16); break;
            default: Chevron(icon, Direction::Right, white, 16); break;
        }
        Label(Node(b, "Hint", {0.5f, 1}, {0, -12}, {150, 24}), c.caption, 15, TextAnchor::MiddleCenter,
              Color{1, 1, 1, 0.85f}, true);
    }
    m._GameScreen1 = &controls;
    controls.SetActive(false);

    // The heads-up display.
    GameObject& hud = Screen(canvas, "GameScreen2");
    m._LevelLabel = &Pill(hud, "LevelLabel", {0, 0}, {28, 24}, {170, 52}, "Level 1", 24, palette::kPrimary);
    m._TimeLabel = &Pill(hud, "TimeLabel", {0.5f, 0}, {0, 20}, {240, 60}, "00:00:00", 34);
    m._DistanceLabel = &Pill(hud, "DistanceLabel", {0.5f, 0}, {0, 88}, {320, 40}, "", 20, palette::kCyan);
    GameObject& pause = Node(hud, "PauseButton", {1, 0}, {-28, 22}, {72, 72});
    MakeButton(pause, "II", ButtonLook{palette::kPanel, palette::kText, 30, 36}, Call(m, &MenuManager::PausePressed));
    GameObject& restart = Node(hud, "RestartButton", {1, 0}, {-116, 22}, {72, 72});
    HoldButton(restart, "", ButtonLook{palette::kPanel, palette::kText, 36, 36},
               Call(m, &MenuManager::RestartButtonStart), Call(m, &MenuManager::RestartButtonEnd));
    TurnArrow(Node(restart, "Icon", {0.5f, 0.5f}, {0, 0}, {44, 44}), false, palette::kText);
    // The ring fills while the button is held; full, the course starts afresh.
    GameObject& ring = Fill(restart, "HoldRing");
    // Made after the icon and so drawn over it, which is why it is partly see-through; it takes no
    // pointers, so the hold goes on reaching the button.
    ui::Image& ringImage = Panel(ring, Color{palette::kGold.r, palette::kGold.g, palette::kGold.b, 0.55f}, 36);
    ringImage.type = ui::Image::Type::Filled;
    ringImage.fillMethod = ui::FillMethod::Radial360;
    ringImage.fillOrigin = 2;  // from the top, clockwise
    ringImage.fillClockwise = true;
    ringImage.fillAmount = 0;
    ringImage.raycastTarget = false;
    restart.AddComponent<HoldProgress>().ring = &ringImage;
    // A plain restart starts from the start; holding also forgets the checkpoint record and the
    // crash count. The ride from a checkpoint is the video offer of the crash and pause screens.
    GameObject& hint = Node(hud, "RestartHint", {1, 0}, {-28, 102}, {300, 34});
    Panel(hint, Color{0, 0, 0, 0.55f}, 17).raycastTarget = false;
    Label(Fill(hint, "Text"), "R / tap: restart   hold: new course", 17, TextAnchor::MiddleCenter, palette::kText, true);
    m._TapToStartLabel = &Label(Node(hud, "TapToStart", {0.5f, 0.5f}, {0, 0}, {600, 60}), "", 32,
                                TextAnchor::MiddleCenter, palette::kText, true);
    m._GameScreen2 = &hud;
    hud.SetActive(false);
}

void BuildPauseScreen(GameObject& canvas, MenuManager& m) {
    GameObject& screen = Screen(canvas, "PausedScreen");
    screen.AddComponent<ui::ButtonNavigation>();
    GameObject& card = Modal(screen, {520, 520}, Color{1, 1, 1, 0.12f});
    Title(card, "PAUSED", palette::kText);
    auto& leave = screen.AddComponent<flow::LevelSelectButtonPress>();
    // Restart and levels both go through this one component, held by handle so that a press after
    // it is gone does not reach it.
    const Handle<flow::LevelSelectButtonPress> press(&leave);
    // The pause button of the heads-up display calls this same operation, so one call serves for
    // both pausing and resuming.
    CardButton(card, "ResumeButton", "RESUME", 104, kGo, Call(m, &MenuManager::PausePressed));
    CardButton(card, "RestartButton", "RESTART", 180, kPrimary, [press] {
        if (press) press->RestartPress();
    });
    m.pauseCheckPoint = &VideoCardButton(card, "CheckPointButton", "FROM CHECKPOINT", 256,
                                         Call(m, &MenuManager::WatchRewardCheckPoint)).gameObject();
    ui::Button& levels = CardButton(card, "LevelsButton", "LEVELS", 332, kBlue, [press] {
        if (press) press->ButtonPress();
    });
    // The second listener, after the component's ButtonPress. It has a check of its own, so the
    // level list is asked for even if the component is gone.
    levels.onClick.AddListener(Call(m, &MenuManager::LoadLevelSelect));
    CardButton(card, "SoundButton", "SOUND ON / OFF", 408, kMutedLook, Call(m, &MenuManager::SoundButton));
    m._PauseInfoLabel = &Label(Node(card, "Info", {0.5f, 1}, {0, -14}, {480, 26}), "Esc: resume", 16,
                               TextAnchor::MiddleCenter, palette::kTextDim);
    m._PausedScreen = &screen;
    screen.SetActive(false);
}

void BuildCrashScreen(GameObject& canvas, MenuManager& m) {
    GameObject& screen = Screen(canvas, "CrashedScreen");
    screen.AddComponent<ui::ButtonNavigation>();
    // The gauge shows over the crash screen: fuel for a retry can be bought from it.
    GameObject& card = Modal(screen, {560, 480}, Color{0.91f, 0.30f, 0.24f, 0.6f}, true);
    Title(card, "CRASHED!", palette::kDanger, 28, 52);
    m._CrashedLabel = &Label(Node(card, "CrashedLabel", {0.5f, 0}, {0, 92}, {500, 34}), "The rider hit the ground.", 22,
                             TextAnchor::MiddleCenter, palette::kTextDim);
    // The buttons have a parent of their own so that the manager can show them apart from the
    // title and the message. Stacked, they need 6 + 4 x 62 + 3 x 14 = 296 of its 320.
    GameObject& sub = Node(card, "CrashedSubScreen", {0.5f, 0}, {0, 140}, {380, 320});
    StackChildren(sub, 14, {0, 0, 6, 0});
    CardButton(sub, "RetryButton", "RETRY", 0, kGo, Call(m, &MenuManager::PlayAgain));
    m.restartCheckPointButton = &VideoCardButton(sub, "CheckPointButton", "FROM CHECKPOINT", 76,
                                                 Call(m, &MenuManager::WatchRewardCheckPoint)).gameObject();
    CardButton(sub, "LevelsButton", "LEVELS", 152, kBlue, Call(m, &MenuManager::LoadLevelSelect));
    m._SkipLevel = &CardButton(sub, "SkipLevelButton", "SKIP LEVEL", 228, kMutedLook, Call(m, &MenuManager::SkipLevel)).gameObject();
    m._CrashedSubScreen = &sub;
    m._CrashedScreen = &screen;
    screen.SetActive(false);
}

void BuildWinScreen(GameObject& canvas, MenuManager& m) {
    GameObject& screen = Screen(canvas, "WinScreen");
    screen.AddComponent<ui::ButtonNavigation>();
    GameObject& card = Modal(screen, {620, 560}, Color{1.0f, 0.82f, 0.22f, 0.6f});
    Title(card, "LEVEL COMPLETE!", palette::kGold, 26, 46);
    m._WinLabel = &Label(Node(card, "WinLabel", {0.5f, 0}, {0, 92}, {560, 70}), "YOUR TIME: ", 26,
                         TextAnchor::MiddleCenter, palette::kText, true);
    // The reward component lives on the always-active canvas so that it has started (and is
    // reachable) when the finish pays, before the win screen is shown.
    auto& cash = canvas.AddComponent<economy::WinCashAmount>();
    GameObject& reward = Node(card, "WinCash", {0.5f, 0}, {0, 176}, {560, 150});
    Panel(reward, palette::kPanelLight, 20).raycastTarget = false;
    GameObject& coin = Node(reward, "CoinIcon", {0, 0}, {30, 22}, {44, 44});
    Panel(coin, palette::kGold, 22).shape = ui::Shape::Ellipse;
    coin.GetComponent<ui::Image>()->raycastTarget = false;
    // The component is on the canvas but works on objects of this card, so its fields are filled
    // here by hand: the amount, the doubling button and the whole reward box.
    cash.amountEarnedText = &Label(Node(reward, "Amount", {0, 0}, {90, 18}, {440, 52}), "0 Coins", 34,
                                   TextAnchor::MiddleLeft, palette::kGold, true);
    const Handle<economy::WinCashAmount> cashHandle(&cash);
    GameObject& dbl = Node(reward, "DoubleButton", {0.5f, 1}, {0, -14}, {420, 60});
    cash.doubleCashButton = &VideoButton(dbl, "DOUBLE COINS", kVideoLook, [cashHandle] {
        if (cashHandle) cashHandle->WatchRewardVideo();
    });
    cash.winCashObject = &reward;
    screen.AddComponent<ShowOnEnable>().objects.emplace_back(&reward);
    ui::Button& next = CardButton(card, "NextButton", "NEXT LEVEL", 348, kGo, Call(m, &MenuManager::LoadNextLevelButtonPress), 400, 70);
    Chevron(Node(next.gameObject(), "Arrow", {1, 0.5f}, {-30, 0}, {30, 30}), Direction::Right, palette::kText, 7);
    // Two buttons of 194 and a gap of 12 fill exactly 400, the width of the button above.
    GameObject& row = Node(card, "Row", {0.5f, 0}, {0, 434}, {400, 60});
    auto& pair = row.AddComponent<ui::HorizontalLayout>();
    pair.spacing = 12;
    GameObject& again = Node(row, "PlayAgainButton", {0, 0}, {0, 0}, {194, 60});
    MakeButton(again, "REPLAY", kPrimary, Call(m, &MenuManager::PlayAgain));
    GameObject& levels = Node(row, "LevelsButton", {0, 0}, {0, 0}, {194, 60});
    MakeButton(levels, "LEVELS", kBlue, Call(m, &MenuManager::LoadLevelSelect));
    m._WinScreen = &screen;
    screen.SetActive(false);
}

void BuildPanels(GameObject& canvas, MenuManager& m) {
    // Credits.
    GameObject& credits = Screen(canvas, "CreditsPanel");
    GameObject& card = Modal(credits, {640, 520}, Color{1, 1, 1, 0.12f});
    Title(card, "CREDITS", palette::kPrimary);
    Label(Node(card, "Text", {0.5f, 0}, {0, 100}, {560, 300}),
          "Ravik Games\n\nGame design, code and levels\nthe Ravik team\n\nBuilt with SDL2, Dear ImGui, Bullet Physics,\n"
          "SQLite, libcurl and DejaVu fonts.\n\nThanks for riding!",
          21, TextAnchor::UpperCenter, palette::kTextDim);
    CardButton(card, "BackButton", "BACK", 430, kMutedLook, Call(m, &MenuManager::BackFromCredits), 260, 60);
    m._CreditsPanel = &credits;
    credits.SetActive(false);

    // Store: coins for a video.
    GameObject& store = Screen(canvas, "Store");
    // The store opens the gauge with it (ActivateStoreNow): its press opens the fuel station.
    GameObject& storeCard = Modal(store, {560, 420}, Color{0.18f, 0.53f, 0.87f, 0.5f}, true);
    Title(storeCard, "STORE", palette::kText);
    GameObject& balance = Node(storeCard, "Balance", {0.5f, 0}, {0, 100}, {400, 50});
    Label(balance, "0", 32, TextAnchor::MiddleCenter, palette::kGold, true);
    balance.AddComponent<economy::TotalCash>();
    auto& storeOffer = store.AddComponent<economy::Store>();
    const Handle<economy::Store> offer(&storeOffer);
    // One action for two places, the store's own button and the panel for too few coins. It
    // reaches the store's component through a handle, so the panel can offer the video without
    // knowing the store.
    auto watchForCoins = [offer] {
        if (offer) offer->WatchRewardVideo();
    };
    VideoCardButton(storeCard, "VideoCoins", "+200 COINS", 180, watchForCoins);
    CardButton(storeCard, "CloseButton", "CLOSE", 320, kMutedLook, Call(m, &MenuManager::DeactivateStoreNow), 260, 60);
    m.StoreObject = &store;
    m.shopObject = &store;
    store.SetActive(false);

    // The wheel of fortune, and the panel it opens when coins are short (over it).
    GameObject& wheel = BuildWheelScreen(canvas, {}, Call(m, &MenuManager::WheelOfFortuneDeactivate));
    GameObject& shortOfCoins = BuildLackingCoinsPanel(canvas, watchForCoins);
    // The panel is made after the wheel so that it draws on top, which means the wheel's
    // components can get their reference to it only now.
    for (economy::SpiningManager* s : wheel.GetComponentsInChildren<economy::SpiningManager>(true)) s->shop = &shortOfCoins;
    m.wheelObject = &wheel;
    m.lackingCoinsPanel = &shortOfCoins;

    // Shown while the menu scene (the garage) loads.
    GameObject& loading = Screen(canvas, "LoadingPanel");
    Panel(loading, Color{0.07f, 0.09f, 0.14f, 1}, 0);
    // Built without Modal since it has no card, so it brings its own cover; the image is opaque,
    // which hides the gauge fully.
    loading.AddComponent<CoversFuelGauge>();
    Label(Node(loading, "Text", {0.5f, 0.5f}, {0, 0}, {600, 60}), "LOADING GARAGE...", 34, TextAnchor::MiddleCenter,
          palette::kText, true);
    m.loadingPanel = &loading;
    loading.SetActive(false);

    // Rate prompt.
    GameObject& rateOwner = Screen(canvas, "RatePrompt");
    rateOwner.GetComponent<ui::Rect>()->Stretch();
    // The visible panel is a child, while RateUs sits on the owner: the component can switch the
    // panel off and still be active itself to show it later. The cover goes with the panel too, so
    // the gauge is covered only while the prompt is really shown.
    GameObject& rate = Fill(rateOwner, "RateUsPanel");
    GameObject& rateCard = Modal(rate, {580, 460}, Color{1.0f, 0.82f, 0.22f, 0.5f});
    Title(rateCard, "ENJOYING THE RIDE?", palette::kGold, 30, 38);
    GameObject& stars = Node(rateCard, "Stars", {0.5f, 0}, {0, 96}, {360, 60});
    // Five stars at x -144, -72, 0, 72 and 144, even about the middle; with a width of 52 they
    // span 288 + 52 = 340 of the row's 360.
    for (int i = 0; i < 5; ++i) Star(Node(stars, "Star" + std::to_string(i + 1), {0.5f, 0.5f}, {-144.0f + 72 * i, 0}, {52, 52}), palette::kGold);
    Label(Node(rateCard, "Text", {0.5f, 0}, {0, 160}, {500, 40}), "Rate us and help other riders find the game.", 20,
          TextAnchor::MiddleCenter, palette::kTextDim);
    auto& rateUs = rateOwner.AddComponent<economy::RateUs>();
    rateUs.RateUsPanel = &rate;
    const Handle<economy::RateUs> r(&rateUs);
    CardButton(rateCard, "RateNowButton", "RATE NOW", 222, kGo, [r] {
        if (r) r->RateNow();
    });
    CardButton(rateCard, "LaterButton", "LATER", 298, kBlue, [r] {
        if (r) r->RemindLater();
    });
    CardButton(rateCard, "NoThanksButton", "NO THANKS", 374, kMutedLook, [r] {
        if (r) r->NoThanks();
    });
}

}  // namespace

// Builds the whole canvas for a manager that already exists, and leaves pointers to the screens in
// its fields. The builders run in drawing order, so moving a call changes which screen covers
// which, not only when it is made.
void BuildGameScreens(engine::Engine& e, MenuManager& m) {
    GameObject& canvas = e.CreateGameObject("Canvas");
    canvas.AddComponent<ui::Rect>().Stretch();
    auto& c = canvas.AddComponent<ui::Canvas>();
    c.referenceResolution = {1280, 720};
    // Every screen fits any window from 4:3 to 21:9: nothing laid out for 1280x720 is cut off.
    c.scaleMode = ui::Canvas::ScaleMode::ShrinkToFit;
    // The fuel panel's canvas is drawn above this one whatever the order of screens here, which is
    // why the panels need CoversFuelGauge to hide the gauge.
    c.sortOrder = 0;

    // The fade overlay hides the world while a level is rebuilt; the screens draw over it.
    GameObject& overlay = Fill(canvas, "Overlay");
    ui::Image& black = Panel(overlay, Color{0, 0, 0, 1}, 0);
    black.raycastTarget = false;
    m._Overlay = &black;
    overlay.SetActive(false);

    // The level list comes first because the other screens open over it: the opaque main menu, for
    // one, hides it without switching it off.
    BuildLevelSelect(canvas, m);
    BuildLoadScreen(canvas, m);
    BuildRideScreens(canvas, m);
    BuildPauseScreen(canvas, m);
    BuildCrashScreen(canvas, m);
    BuildWinScreen(canvas, m);
    // The main menu opens over whatever outcome screen is left showing.
    BuildMainMenu(canvas, m);
    // Last, because these open on top of the rest; the credits, for instance, are opened from the
    // main menu and would be hidden behind its opaque backdrop if built before it.
    BuildPanels(canvas, m);
}

}  // namespace scenes::detail

namespace scenes {

// A press on the screen and a held key or other binding count alike, so the light shows the
// control itself and not only the finger. The object is switched only when its state differs,
// which spares it a needless SetActive on every frame; without a button component the binding
// alone decides.
void ControlLight::Update() {
    const auto* button = GetComponent<ui::Button>();
    const bool held = (button && button->isPressed()) || engine().bindings().Held(engine().input(), action);
    if (lit && lit->activeSelf() != held) lit->SetActive(held);
}

// A negative timer means that nothing is being held and empties the ring, as does a missing
// manager. From 0 up the timer is the filled part itself, capped at full: -1 gives 0, 0.4 gives
// 0.4 and 1.7 gives 1.
void HoldProgress::Update() {
    const flow::MenuManager* m = flow::MenuManager::Instance.get();
    const float held = m && m->_RestartTimer >= 0 ? std::min(m->_RestartTimer, 1.0f) : 0.0f;
    if (ring) ring->fillAmount = held;
}

}  // namespace scenes
