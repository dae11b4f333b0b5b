// The wheel-of-fortune screen: two wheel designs (one shown at random each time the screen
// opens), each drawn as coloured sections with their prize labels and pictures turning under a
// fixed pointer; the spin buttons, the balance and the celebration shown after a win.
//
// Section k of a wheel with sections of S degrees wins when the wheel stops between k*S and
// (k+1)*S degrees. The wheel turns counter-clockwise, so the section under the pointer (at the
// top) at a turn of a degrees is the one drawn at 90 - a degrees in the wheel's own frame:
// section k is drawn from 90 - (k+1)*S to 90 - k*S.

#include <cmath>

#include "economy/SpiningManager.h"
#include "economy/WinCashAmount.h"
#include "flow/Shell.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/Animator.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/ParticleEmitter.h"
#include "scenes/FuelGaugeCover.h"
#include "scenes/ShellScreens.h"
#include "scenes/UiKit.h"

namespace scenes::detail {

using economy::SpiningManager;
using engine::GameObject;
using engine::Handle;
using namespace uikit;
using ui::TextAnchor;

namespace {

// Diameter of the turning disc in reference units. The rim, the lights, the labels and the space
// kept for the wheel are sized from it.
constexpr float kWheelSize = 410;

// One slice of a wheel. Its place in the design's list decides both where it is drawn and at which
// angles it wins.
struct Section {
    PrizeKind kind;
    int amount;  // coins, fuel bars or the bike's garage position
};

// The look, price and prizes of one wheel. Colours alternate by index, so an odd number of
// sections would put two of the `even` colour side by side where the last meets the first.
struct Design {
    const char* name;
    int spinPrice;
    Color even, odd, rim;
    std::vector<Section> sections;
};

// Two designs: a classic eight-section wheel and a twelve-section jackpot wheel.
const Design kDesigns[] = {
    {"ClassicWheel", 100, Color{0.18f, 0.53f, 0.87f, 1}, Color{0.98f, 0.62f, 0.16f, 1}, Color{1.0f, 0.82f, 0.22f, 1},
     {{PrizeKind::Coins, 50}, {PrizeKind::Fuel, 1}, {PrizeKind::Coins, 150}, {PrizeKind::Bike, 1},
      {PrizeKind::Coins, 100}, {PrizeKind::Fuel, 3}, {PrizeKind::Coins, 300}, {PrizeKind::Fuel, 2}}},
    {"JackpotWheel", 150, Color{0.45f, 0.22f, 0.70f, 1}, Color{0.16f, 0.70f, 0.50f, 1}, Color{0.90f, 0.92f, 0.96f, 1},
     {{PrizeKind::Coins, 25}, {PrizeKind::Fuel, 2}, {PrizeKind::Coins, 75}, {PrizeKind::Fuel, 5},
      {PrizeKind::Coins, 200}, {PrizeKind::Bike, 2}, {PrizeKind::Coins, 50}, {PrizeKind::Fuel, 1},
      {PrizeKind::Coins, 500}, {PrizeKind::Fuel, 3}, {PrizeKind::Coins, 100}, {PrizeKind::Bike, 3}}},
};

// The full wording of a prize, stored with the wheel's prizes. A bike's amount is left out because
// it is a garage position and not a quantity. The empty result is reached only for a value outside
// the enum.
std::string PrizeText(const Section& s) {
    switch (s.kind) {
        case PrizeKind::Coins: return std::to_string(s.amount) + " COINS";
        case PrizeKind::Fuel: return "+" + std::to_string(s.amount) + " FUEL";
        case PrizeKind::Bike: return "A NEW BIKE";
    }
    return {};
}

// The short form painted on the wheel, where the picture beside it tells coins from fuel.
std::string SectionLabel(const Section& s) {
    switch (s.kind) {
        case PrizeKind::Coins: return std::to_string(s.amount);
        case PrizeKind::Fuel: return "+" + std::to_string(s.amount);
        case PrizeKind::Bike: return "BIKE";
    }
    return {};
}

// Turns a drawn section into the record SpiningManager works with. Section 2 at a span of 45 gets
// 90 to 135. One section's end is the next one's start, so the ranges leave no gap. Exactly one of
// the three kind flags is set and the amounts of the other kinds are 0, so the flag has to be read
// before its number.
SpiningManager::prize PrizeOf(const Section& s, int index, int span) {
    SpiningManager::prize p;
    p.minAngle = index * span;
    p.maxAngle = (index + 1) * span;
    p.prizename = PrizeText(s);
    p.cash = s.kind == PrizeKind::Coins;
    p.fuel = s.kind == PrizeKind::Fuel;
    p.bike = s.kind == PrizeKind::Bike;
    p.cashAmount = p.cash ? s.amount : 0;
    p.fuelAmount = p.fuel ? s.amount : 0;
    p.bikeNumber = p.bike ? s.amount : 0;
    // 96 matches the square picture node that BuildWonPanel makes for the prize.
    p.priceImage = PrizePicture(s.kind, 96);
    return p;
}

// A point at `radius` from the centre in direction `degrees` (counter-clockwise from +x), in a
// rect's y-down space.
Vec2 Polar(float degrees, float radius) {
    // The sine is negated because y grows downwards: 90 degrees at radius 100 gives (0, -100),
    // straight above the centre.
    const float a = degrees * engine::kPi / 180.0f;
    return {std::cos(a) * radius, -std::sin(a) * radius};
}

// One design: the rim with its lights, the turning disc with sections, labels and pictures, the
// hub and the pointer. Returns the disc's SpiningManager.
SpiningManager& BuildWheel(GameObject& parent, const Design& d) {
    // The disc carrying the sections is one child of this root. The rim, hub and pointer are its
    // siblings, so they stay still while it turns. BuildWheelScreen reaches this root as the
    // disc's parent, so the disc has to remain a direct child.
    GameObject& root = Node(parent, d.name, {0.5f, 0.5f}, {0, 0}, {kWheelSize + 40, kWheelSize + 60});
    const float r = kWheelSize / 2;

    // Rim, disc and hub share the offset of 14, which keeps them concentric and leaves room for
    // the pointer above. The rim is 36 wider than the disc, so it shows as a band 18 units wide.
    GameObject& rim = Node(root, "Rim", {0.5f, 0.5f}, {0, 14}, {kWheelSize + 36, kWheelSize + 36});
    ui::Image& rimImage = Panel(rim, Color{0.10f, 0.10f, 0.13f, 1}, 0, 6, d.rim);
    rimImage.shape = ui::Shape::Ellipse;
    rimImage.raycastTarget = false;
    const int n = static_cast<int>(d.sections.size());
    for (int i = 0; i < n * 2; ++i) {
        // Two lights for each section, centred in the rim's band (half of 18 beyond the disc's
        // edge). Eight sections give 16 lights 22.5 degrees apart: the white ones line up with the
        // section borders of a wheel at rest at 0, the rim-coloured ones with the section middles.
        GameObject& bulb = Node(rim, "Light" + std::to_string(i), {0.5f, 0.5f}, Polar(360.0f * i / (n * 2), r + 9), {10, 10});
        Panel(bulb, i % 2 ? d.rim : Color{1, 1, 1, 1}, 5).shape = ui::Shape::Ellipse;
        bulb.GetComponent<ui::Image>()->raycastTarget = false;
    }

    GameObject& disc = Node(root, "Wheel", {0.5f, 0.5f}, {0, 14}, {kWheelSize, kWheelSize});
    auto& wheel = disc.AddComponent<SpiningManager>();
    // Must equal the number of prizes pushed below, as both describe the same sections.
    wheel.section = n;
    wheel.spinPrice = d.spinPrice;
    const int span = SpiningManager::TotalAngle(n);
    for (int k = 0; k < n; ++k) {
        const Section& s = d.sections[static_cast<std::size_t>(k)];
        // Pushed in drawing order, so that entry k in both lists belongs to the section drawn as
        // k.
        wheel.Prizes.push_back(PrizeOf(s, k, span));
        wheel.PrizeName.push_back(PrizeText(s));
        GameObject& wedge = Fill(disc, "Section" + std::to_string(k));
        // Each section is a whole disc of which only a slice is filled, running clockwise from the
        // right-hand side. Turning it by 90 - k * span puts the slice's leading edge on the
        // section's border. With a span of 45, section 1 is turned by 45 and covers 45 down to 0
        // degrees.
        wedge.transform().SetLocalEulerAngles({0, 0, 90.0f - static_cast<float>(k * span)});
        ui::Image& img = Panel(wedge, k % 2 ? d.odd : d.even, 0, 0);
        img.shape = ui::Shape::Ellipse;
        img.type = ui::Image::Type::Filled;
        img.fillMethod = ui::FillMethod::Radial360;
        img.fillOrigin = ui::FillOrigin::Radial360Right;
        img.fillAmount = static_cast<float>(span) / 360.0f;
        img.raycastTarget = false;
        // Label and picture along the section's middle, reading outwards.
        const float mid = 90.0f - (static_cast<float>(k) + 0.5f) * static_cast<float>(span);
        // Narrow sections keep their labels further out, where there is room.
        const bool narrow = n > 8;
        // With the disc's radius of 205, eight sections put labels about 94 and pictures about 156
        // from the centre; twelve put them about 123 and 174. Both picture sizes end inside the
        // disc's edge.
        GameObject& label = Node(disc, "Label" + std::to_string(k), {0.5f, 0.5f}, Polar(mid, r * (narrow ? 0.6f : 0.46f)),
                                 {narrow ? 70.0f : 110.0f, 30});
        // A label at the top has a middle of 90 and stays upright; elsewhere it leans with its
        // section. Section 1 of eight has its middle at 22.5 and is turned by -67.5, so each label
        // is upright when its section stands under the pointer.
        label.transform().SetLocalEulerAngles({0, 0, mid - 90});
        Label(label, SectionLabel(s), narrow ? 19 : 26, TextAnchor::MiddleCenter, palette::kText, true).shadow = true;
        const float icon = narrow ? 34 : 50;
        GameObject& picture = Node(disc, "Picture" + std::to_string(k), {0.5f, 0.5f}, Polar(mid, r * (narrow ? 0.85f : 0.76f)),
                                   {icon, icon});
        picture.transform().SetLocalEulerAngles({0, 0, mid - 90});
        DrawPrizePicture(picture, s.kind);
    }
    // A loop of its own, because later children are drawn over earlier ones: a divider made along
    // with its section would be half covered by the next section's slice.
    for (int k = 0; k < n; ++k) {
        // Thin dividers between sections.
        GameObject& line = Node(disc, "Divider" + std::to_string(k), {0.5f, 0.5f}, Polar(90.0f - k * span, r / 2), {r, 3});
        line.transform().SetLocalEulerAngles({0, 0, 90.0f - static_cast<float>(k * span)});
        Panel(line, Color{1, 1, 1, 0.55f}, 1).raycastTarget = false;
    }
    auto& sound = disc.AddComponent<audio::AudioSource>();
    // Keeps the source silent when the screen opens; the win clip is handed to the SpiningManager
    // on the same object.
    sound.playOnAwake = false;
    wheel.burstCrackers = audio::AudioClip::LoadNamed("win");

    // Made after the disc so that it covers the point where sections and dividers meet.
    GameObject& hub = Node(root, "Hub", {0.5f, 0.5f}, {0, 14}, {78, 78});
    ui::Image& hubImage = Panel(hub, Color{0.12f, 0.12f, 0.15f, 1}, 0, 5, d.rim);
    hubImage.shape = ui::Shape::Ellipse;
    hubImage.raycastTarget = false;
    Star(Node(hub, "Star", {0.5f, 0.5f}, {0, 0}, {40, 40}), d.rim);

    // The pointer over the top of the wheel, pointing down into it.
    GameObject& pointer = Node(root, "Pointer", {0.5f, 0}, {0, 2}, {44, 56});
    GameObject& tip = Node(pointer, "Tip", {0.5f, 0.5f}, {0, 6}, {34, 34});
    // A square on its corner makes the point. Its centre is 36 below the root's top and half its
    // diagonal is about 24, so it ends near 60, while the disc starts at 44: the pointer reaches
    // about 16 units into the sections. Changing the disc's offset or size moves that overlap.
    tip.transform().SetLocalEulerAngles({0, 0, 45});
    ui::Image& tipImage = Panel(tip, palette::kDanger, 5, 3, Color{1, 1, 1, 1});
    tipImage.raycastTarget = false;
    // Covers the upper part of the turned square, so only its lower corner reads as a pointer.
    GameObject& cap = Node(pointer, "Cap", {0.5f, 0.5f}, {0, -10}, {30, 30});
    Panel(cap, Color{1, 1, 1, 1}, 15).shape = ui::Shape::Ellipse;
    cap.GetComponent<ui::Image>()->raycastTarget = false;
    return wheel;
}

// Confetti for a win.
GameObject& BuildConfetti(GameObject& parent) {
    GameObject& blast = Node(parent, "BlastParticles", {0.5f, 0.5f}, {0, -40}, {10, 10});
    auto& e = blast.AddComponent<ui::ParticleEmitter>();
    e.space = ui::ParticleEmitter::Space::Screen;
    e.looping = false;
    e.duration = 4;
    // No steady stream: the confetti is 90 pieces at once and 60 more half a second later. The
    // last of them are gone by 0.5 + 2.6 = 3.1 seconds, inside the duration of 4.
    e.emission.rateOverTime = 0;
    e.emission.bursts = {{0, 90, 1, 0.01f}, {0.5f, 60, 1, 0.01f}};
    e.startLifetime = {1.6f, 2.6f};
    e.startSpeed = {320, 620};
    e.startSize = {10, 18};
    e.startColor = palette::kGold;
    e.startColor2 = Color{0.35f, 0.85f, 1.0f, 1};
    // Gravity works against the upward launch direction. Even a piece shot straight up at 620
    // turns after 620 / 700, about 0.9 seconds, so each one is falling before its shortest
    // lifetime of 1.6 ends.
    e.gravity = {0, -700, 0};
    e.shape.direction = {0, 1, 0};
    e.shape.spreadAngle = 70;
    // Full colour for the first four fifths of a piece's life, then a fade to clear.
    e.colorOverLifetime = {{0, Color{1, 1, 1, 1}}, {0.8f, Color{1, 1, 1, 1}}, {1, Color{1, 1, 1, 0}}};
    // Left off so that nothing bursts while the screen is merely open; each wheel gets a handle to
    // switch it on.
    blast.SetActive(false);
    return blast;
}

// The panel that pops up over the wheel after a win: its animator's "Start" shows it.
GameObject& BuildWonPanel(GameObject& parent, Handle<ui::Text>& winText, Handle<GameObject>& picture) {
    // The panel stays active and is hidden by its transparency alone, so its animator is there to
    // react to "Start". The picture node and the text start out empty and are passed back through
    // the two handles for the wheels to fill.
    GameObject& won = Node(parent, "WonPanel", {0.5f, 0.5f}, {0, 14}, {330, 240});
    ui::Image& bg = Panel(won, palette::kCard, 24, 3, palette::kGold);
    bg.raycastTarget = false;
    auto& group = won.AddComponent<ui::CanvasGroup>();
    group.alpha = 0;
    // The panel lies over the wheel even while invisible, so it must not catch presses.
    group.blocksRaycasts = false;
    Label(Node(won, "Title", {0.5f, 0}, {0, 16}, {320, 44}), "YOU WON!", 36, TextAnchor::MiddleCenter, palette::kGold, true);
    picture = &Node(won, "PrizePicture", {0.5f, 0}, {0, 62}, {96, 96});
    winText = &Label(Node(won, "WinText", {0.5f, 1}, {0, -18}, {320, 40}), "", 28, TextAnchor::MiddleCenter,
                     palette::kText, true);

    using ui::AnimatedProperty;
    using ui::Curve;
    auto hidden = std::make_shared<ui::AnimationClip>("Hidden");
    // The empty path addresses the animator's own object, which is where the CanvasGroup sits.
    hidden->Add("", AnimatedProperty::GroupAlpha, Curve::Constant(0));
    auto shown = std::make_shared<ui::AnimationClip>("Won");
    shown->Add("", AnimatedProperty::GroupAlpha, Curve::Line(0, 0, 0.25f, 1));
    // The panel grows from half size to 1.08 in a quarter of a second, as it fades in, then
    // settles at 1 by 0.35. The same keys on Y keep its proportions.
    shown->Add("", AnimatedProperty::ScaleX, Curve({{0, 0.5f}, {0.25f, 1.08f}, {0.35f, 1}}, Curve::Interpolation::Smooth));
    shown->Add("", AnimatedProperty::ScaleY, Curve({{0, 0.5f}, {0.25f, 1.08f}, {0.35f, 1}}, Curve::Interpolation::Smooth));
    auto& animator = won.AddComponent<ui::Animator>();
    animator.AddClip(hidden);
    animator.AddClip(shown);
    // A bool and not a one-time trigger: the panel stays in "Won" as long as it is true and
    // returns to "Hidden" once it is false. Both transitions name it, so a rename must change all
    // three places.
    animator.AddParameter("Start", ui::Animator::ParameterType::Bool);
    animator.AddTransition({"Hidden", "Won", {{ui::Animator::Condition::Mode::If, "Start"}}});
    animator.AddTransition({"Won", "Hidden", {{ui::Animator::Condition::Mode::IfNot, "Start"}}});
    return won;
}

}  // namespace

// Builds the frame and the side column first, then the wheels, then the win effects, and connects
// them last, since each SpiningManager needs handles to buttons and panels that must exist by
// then.
GameObject& BuildWheelScreen(GameObject& canvas, Handle<GameObject> shop, std::function<void()> close) {
    GameObject& screen = Fill(canvas, "Wheel");
    Panel(screen, palette::kShade, 0);
    screen.AddComponent<CoversFuelGauge>();
    // Has to come before the default `close` below, which looks up the AnimatorHelper added here.
    AnimatePanel(screen);
    if (!close) {
        // The button's callback holds a handle and tests it, so a press does nothing if the helper
        // no longer exists.
        const Handle<flow::AnimatorHelper> helper(screen.GetComponent<flow::AnimatorHelper>());
        close = [helper] {
            if (helper) helper->HideIfShown();
        };
    }
    screen.AddComponent<economy::FreeSpin>();
    auto& designs = screen.AddComponent<economy::RandomlyWheelOfFortune>();

    // Clear of the fuel gauge at the top of the screen.
    GameObject& card = Node(screen, "Card", {0.5f, 0.5f}, {0, 30}, {960, 530});
    Panel(card, palette::kModal, 28, 2, Color{0.62f, 0.36f, 0.90f, 0.5f});
    GameObject& wheelArea = Node(card, "WheelArea", {0, 0.5f}, {24, 0}, {kWheelSize + 60, kWheelSize + 80});

    // The column beside the wheel: title, balance, spin buttons, close.
    GameObject& side = Node(card, "Side", {1, 0}, {-30, 30}, {400, 470});
    Label(Node(side, "Title", {0.5f, 0}, {0, 0}, {400, 60}), "LUCKY WHEEL", 46, TextAnchor::MiddleCenter, palette::kGold, true);
    ui::Text& info = Label(Node(side, "Info", {0.5f, 0}, {0, 70}, {380, 60}), "One free spin every day.\nCoins, fuel and bikes to win!",
                           20, TextAnchor::MiddleCenter, palette::kTextDim);
    info.wrap = true;
    GameObject& coins = Node(side, "Coins", {0.5f, 0}, {0, 150}, {240, 56});
    Panel(coins, palette::kPanelLight, 28, 2, Color{1, 1, 1, 0.10f}).raycastTarget = false;
    GameObject& coinIcon = Node(coins, "Icon", {0, 0.5f}, {12, 0}, {36, 36});
    DrawPrizePicture(coinIcon, PrizeKind::Coins);
    GameObject& amount = Node(coins, "Amount", {0, 0.5f}, {60, 0}, {170, 44});
    Label(amount, "0", 26, TextAnchor::MiddleLeft, palette::kGold, true);
    amount.AddComponent<economy::TotalCash>();

    GameObject& free = Node(side, "SpinFreeButton", {0.5f, 0}, {0, 236}, {340, 74});
    ui::Button& freeButton = MakeButton(free, "FREE SPIN!", ButtonLook{palette::kGo, palette::kText, 30, 20}, {});
    if (ui::Text* caption = Caption(freeButton)) caption->gameObject().AddComponent<flow::TextFader>()._Duration = 0.6f;
    // Takes the same place and size as the free button and is drawn over it, so the two must not
    // be shown together if a free spin is to be reachable.
    GameObject& paid = Node(side, "SpinButtonForCash", {0.5f, 0}, {0, 236}, {340, 74});
    ui::Button& paidButton = MakeButton(paid, "SPIN", ButtonLook{palette::kPrimary, palette::kText, 28, 20}, {});
    ui::Text* paidCaption = Caption(paidButton);
    GameObject& closeButton = Node(side, "CloseButton", {0.5f, 1}, {0, 0}, {240, 58});
    MakeButton(closeButton, "CLOSE", ButtonLook{palette::kMuted, palette::kText, 22}, std::move(close));

    // Remembers the wheels for the wiring pass further down, which can only run once the shared
    // win panel exists.
    std::vector<SpiningManager*> wheels;
    for (const Design& d : kDesigns) {
        SpiningManager& wheel = BuildWheel(wheelArea, d);
        // Registers the whole design, the disc's parent, so that rim, hub and pointer are switched
        // along with the sections. The order follows kDesigns and is what selectedWheel() indexes.
        designs.wheels.emplace_back(&wheel.gameObject().transform().parent()->gameObject());
        wheels.push_back(&wheel);
    }
    // Built after the wheels, so that they are drawn over them.
    Handle<ui::Text> winText;
    Handle<GameObject> picture;
    GameObject& blast = BuildConfetti(wheelArea);
    // Sets `winText` and `picture` by reference, so it has to run before the loop below copies
    // them into the wheels.
    GameObject& won = BuildWonPanel(wheelArea, winText, picture);
    // Both designs share one set of buttons, confetti and win panel, which works because one
    // design is on show at a time.
    for (SpiningManager* wheel : wheels) {
        wheel->spinFreeButton = &free;
        wheel->spinButtonForCash = &paid;
        wheel->winText = winText;
        wheel->blastParticles = &blast;
        wheel->wonPanel = &won;
        wheel->priceImageShowing = picture;
        wheel->shop = shop;
    }
    // The buttons spin whichever design is on show; the paid button names its price.
    const Handle<economy::RandomlyWheelOfFortune> pick(&designs);
    // The wheel is looked up at each press and not captured, since another design may be picked
    // when the screen opens again. Both buttons run this same function, so StartSpinning is not
    // told which one was pressed.
    auto spin = [pick] {
        if (!pick) return;
        const auto& w = pick->wheels[static_cast<std::size_t>(pick->selectedWheel())];
        if (w)
            if (auto* s = w->GetComponentInChildren<SpiningManager>()) s->StartSpinning();
    };
    freeButton.onClick.AddListener(spin);
    paidButton.onClick.AddListener(spin);
    // Keeps the paid button's caption in step with the design on show by rewriting it each update:
    // 100 for the classic wheel gives "SPIN FOR 100", the jackpot wheel 150. The plain "SPIN" set
    // above lasts until the first update.
    struct PriceCaption : engine::Component {
        Handle<economy::RandomlyWheelOfFortune> pick;
        Handle<ui::Text> caption;
        void Update() override {
            // Covers the time before the handles are set, as the component is added first and
            // filled in afterwards, and the time after either target is gone.
            if (!pick || !caption || pick->wheels.empty()) return;
            const auto& w = pick->wheels[static_cast<std::size_t>(pick->selectedWheel())];
            if (auto* s = w ? w->GetComponentInChildren<SpiningManager>() : nullptr)
                caption->text = "SPIN FOR " + std::to_string(s->spinPrice);
        }
        std::string TypeName() const override { return "PriceCaption"; }
    };
    auto& price = paid.AddComponent<PriceCaption>();
    price.pick = pick;
    price.caption = paidCaption;
    // Handed back switched off, once everything is connected; the caller shows it when the wheel
    // is wanted.
    screen.SetActive(false);
    return screen;
}

}  // namespace scenes::detail
