// The panel animations, the loading panel, the lacking-coins panel and the prize pictures.

#include "scenes/ShellScreens.h"

#include "economy/WinCashAmount.h"
#include "flow/LoadingScreen.h"
#include "flow/Shell.h"
#include "platform/ui/Animator.h"
#include "platform/ui/CanvasGroup.h"
#include "scenes/FuelGaugeCover.h"
#include "scenes/UiKit.h"

namespace scenes::detail {

using engine::GameObject;
using engine::Handle;
using namespace uikit;
using ui::AnimatedProperty;
using ui::Curve;
using ui::TextAnchor;

// Fades and scales the panel in and out by two clips named "Show" and "Hide", then adds the
// AnimatorHelper that callers fetch from the panel afterwards. The CanvasGroup is reused if there
// is one, but an Animator and a helper are added on every call, so call this once for each panel.
void AnimatePanel(GameObject& panel) {
    if (!panel.GetComponent<ui::CanvasGroup>()) panel.AddComponent<ui::CanvasGroup>();
    auto show = std::make_shared<ui::AnimationClip>("Show");
    show->Add("", AnimatedProperty::GroupAlpha, Curve::Line(0, 0, 0.18f, 1));
    show->Add("", AnimatedProperty::ScaleX, Curve({{0, 0.92f}, {0.18f, 1}}, Curve::Interpolation::Smooth));
    show->Add("", AnimatedProperty::ScaleY, Curve({{0, 0.92f}, {0.18f, 1}}, Curve::Interpolation::Smooth));
    auto hide = std::make_shared<ui::AnimationClip>("Hide");
    // Hide starts at alpha 1 and scale 1, the values Show ends on, so a fully shown panel does not
    // jump when it begins to close. Keep the two ends equal when changing either clip.
    hide->Add("", AnimatedProperty::GroupAlpha, Curve::Line(0, 1, 0.14f, 0));
    hide->Add("", AnimatedProperty::ScaleX, Curve::Line(0, 1, 0.14f, 0.94f));
    hide->Add("", AnimatedProperty::ScaleY, Curve::Line(0, 1, 0.14f, 0.94f));
    // On scaled time, a panel opened at time scale 0 would stay on the first key of Show, at alpha
    // 0, and never be seen.
    auto& animator = panel.AddComponent<ui::Animator>();
    animator.updateMode = ui::Animator::UpdateMode::UnscaledTime;  // panels also open in a paused game
    animator.AddClip(show);
    animator.AddClip(hide);
    animator.SetDefaultState("Show");
    panel.AddComponent<flow::AnimatorHelper>();
}

// Returns the panel inactive, with its LoadingScreen already holding the label. The background's
// alpha is 1, so nothing of the scene shows through.
GameObject& BuildLoadingPanel(GameObject& canvas) {
    GameObject& panel = Fill(canvas, "LoadingPanel");
    Panel(panel, Color{0.07f, 0.09f, 0.14f, 1}, 0);
    panel.AddComponent<CoversFuelGauge>();
    auto& loader = panel.AddComponent<flow::LoadingScreen>();

    GameObject& tyre = Node(panel, "Tyre", {0.5f, 0.5f}, {0, -90}, {150, 150});
    Panel(tyre, Color{0.05f, 0.05f, 0.06f, 1}, 75).shape = ui::Shape::Ellipse;
    GameObject& rim = Node(tyre, "Rim", {0.5f, 0.5f}, {0, 0}, {96, 96});
    Panel(rim, Color{0.85f, 0.85f, 0.88f, 1}, 48).shape = ui::Shape::Ellipse;
    // Each spoke is a bar through the rim's centre, so three bars at 0, 60 and 120 degrees look
    // like six spokes. At 92 long they stop 2 short of the 96 rim at either end.
    for (int i = 0; i < 3; ++i) {
        GameObject& spoke = Node(rim, "Spoke" + std::to_string(i), {0.5f, 0.5f}, {0, 0}, {92, 10});
        spoke.transform().SetLocalEulerAngles({0, 0, 60.0f * static_cast<float>(i)});
        Panel(spoke, palette::kPrimary, 5).raycastTarget = false;
    }
    // The rim and spokes are children of the tyre, so they turn with it; the spokes are what makes
    // the turning of a plain round shape visible.
    tyre.AddComponent<flow::RotateRect>();

    loader._LoadingLabel = &Label(Node(panel, "LoadingLabel", {0.5f, 0.5f}, {0, 60}, {600, 100}), "LOADING\n0 %", 34,
                                  TextAnchor::MiddleCenter, palette::kText, true);
    GameObject& tip = Node(panel, "Tip", {0.5f, 0.5f}, {0, 140}, {1000, 40});
    Label(tip, "Keep the rider off the ground: lean back on the way up, forward on the way down.", 21,
          TextAnchor::MiddleCenter, palette::kTextDim);
    tip.AddComponent<flow::TextFader>();

    // The store buttons: the studio's page and the game in both stores.
    GameObject& row = Node(panel, "StoreButtons", {0.5f, 1}, {0, -30}, {900, 56});
    // The layout places the buttons, which is why their own offsets are zero. Three of 270 with
    // two gaps of 16 take 842 of the row's 900; a fourth would not fit at this width.
    auto& layout = row.AddComponent<ui::HorizontalLayout>();
    layout.spacing = 16;
    layout.childAlignment = TextAnchor::MiddleCenter;
    const Handle<flow::LoadingScreen> l(&loader);
    struct Entry {
        const char* name;
        const char* caption;
        void (flow::LoadingScreen::*op)();
    };
    const Entry entries[] = {{"PelgoButton", "RAVIK GAMES", &flow::LoadingScreen::PelgoButton},
                             {"AppStoreButton", "APP STORE", &flow::LoadingScreen::AppStoreButton},
                             {"GooglePlayButton", "GOOGLE PLAY", &flow::LoadingScreen::GooglePlayButton}};
    for (const Entry& e : entries) {
        GameObject& b = Node(row, e.name, {0, 0}, {0, 0}, {270, 56});
        // The method pointer is copied into the handler because the entries array is gone once
        // this function returns. The handle is looked up at each press, so a press after the
        // loader is destroyed does nothing.
        MakeButton(b, e.caption, ButtonLook{palette::kMuted, palette::kText, 20}, [l, op = e.op] {
            if (flow::LoadingScreen* live = l.get()) (live->*op)();
        });
    }
    panel.SetActive(false);
    return panel;
}

// The video button takes over watchVideo and keeps it as long as the button lives, so whatever the
// callback captures must last as long or be checked inside it.
GameObject& BuildLackingCoinsPanel(GameObject& canvas, std::function<void()> watchVideo) {
    GameObject& panel = Fill(canvas, "NotEnoughCoins");
    Panel(panel, palette::kShade, 0);
    panel.AddComponent<CoversFuelGauge>();
    GameObject& card = Node(panel, "Card", {0.5f, 0.5f}, {0, 0}, {560, 400});
    Panel(card, palette::kModal, 26, 2, Color{1.0f, 0.82f, 0.22f, 0.45f});
    // The stack sets the positions, so the children below carry no offsets and their order of
    // creation is their order on the card. Their heights add up to 280 and the four gaps to 56:
    // 336 of the card's 400, before padding.
    StackChildren(card, 14, {20, 20, 26, 28});
    Label(Node(card, "Title", {0.5f, 0}, {0, 0}, {500, 54}), "NOT ENOUGH COINS", 36, TextAnchor::MiddleCenter,
          palette::kGold, true);
    Label(Node(card, "Info", {0.5f, 0}, {0, 0}, {480, 64}), "Finish levels, spin the wheel,\nor watch a video for coins.",
          21, TextAnchor::MiddleCenter, palette::kTextDim);
    GameObject& balance = Node(card, "Balance", {0.5f, 0}, {0, 0}, {300, 44});
    Label(balance, "0", 30, TextAnchor::MiddleCenter, palette::kGold, true);
    balance.AddComponent<economy::TotalCash>();
    GameObject& video = Node(card, "WatchVideo", {0.5f, 0}, {0, 0}, {420, 62});
    VideoButton(video, "+200 COINS", ButtonLook{palette::kVideo, palette::kText, 22}, std::move(watchVideo));
    AnimatePanel(panel);
    // AnimatePanel must have run by now: it adds the helper, and without one this handle would be
    // empty and CLOSE would do nothing.
    const Handle<flow::AnimatorHelper> helper(panel.GetComponent<flow::AnimatorHelper>());
    GameObject& close = Node(card, "Close", {0.5f, 0}, {0, 0}, {240, 56});
    MakeButton(close, "CLOSE", ButtonLook{palette::kMuted, palette::kText, 22}, [helper] {
        if (helper) helper->HideIfShown();
    });
    panel.SetActive(false);
    return panel;
}

// Draws the prize from plain shapes, every measure a fraction of the object's width. The object
// must already have a Rect with its final sizeDelta: the width is read once, and a later resize
// does not rescale the parts.
void DrawPrizePicture(GameObject& obj, PrizeKind kind) {
    const float s = obj.GetComponent<ui::Rect>()->sizeDelta.x;
    // Positions are offsets from the parent's centre, with y growing downwards. Parts ignore
    // raycasts, so a picture on a button does not take its presses.
    auto part = [&](GameObject& parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size, Color color,
                    float radius, ui::Shape shape) -> ui::Image& {
        ui::Image& img = Panel(Node(parent, name, {0.5f, 0.5f}, pos, size), color, radius);
        img.shape = shape;
        img.raycastTarget = false;
        return img;
    };
    switch (kind) {
        case PrizeKind::Coins: {
            // Later parts lie over earlier ones. At a width of 100 the coin is 90 across and its
            // face 72, which leaves a darker edge of 9 all round.
            part(obj, "Coin", {0, 0}, {s * 0.9f, s * 0.9f}, Color{0.85f, 0.62f, 0.10f, 1}, 0, ui::Shape::Ellipse);
            part(obj, "Face", {0, 0}, {s * 0.72f, s * 0.72f}, palette::kGold, 0, ui::Shape::Ellipse);
            part(obj, "Mark", {0, 0}, {s * 0.16f, s * 0.42f}, Color{0.85f, 0.62f, 0.10f, 1}, s * 0.06f,
                 ui::Shape::RoundedRectangle);
            break;
        }
        case PrizeKind::Fuel: {
            part(obj, "Can", {0, s * 0.06f}, {s * 0.66f, s * 0.78f}, Color{0.88f, 0.20f, 0.18f, 1}, s * 0.12f,
                 ui::Shape::RoundedRectangle);
            // The can's top is at 0.06 - 0.39 = -0.33 of the width and the cap's bottom at -0.38 +
            // 0.07 = -0.31, so they overlap slightly and no gap shows.
            part(obj, "Cap", {s * 0.2f, -s * 0.38f}, {s * 0.2f, s * 0.14f}, Color{0.95f, 0.85f, 0.2f, 1}, s * 0.03f,
                 ui::Shape::RoundedRectangle);
            GameObject& drop = Node(obj, "Drop", {0.5f, 0.5f}, {0, s * 0.1f}, {s * 0.26f, s * 0.26f});
            drop.transform().SetLocalEulerAngles({0, 0, 45});
            Panel(drop, Color{1, 1, 1, 0.9f}, s * 0.13f).raycastTarget = false;
            break;
        }
        case PrizeKind::Bike: {
            const Color tyre{0.1f, 0.1f, 0.12f, 1};
            const Color hub{0.8f, 0.82f, 0.86f, 1};
            // Made with Node instead of the part helper because the tilt needs the object's
            // transform, and the helper returns only the image.
            GameObject& frame = Node(obj, "Frame", {0.5f, 0.5f}, {0, -s * 0.02f}, {s * 0.62f, s * 0.14f});
            frame.transform().SetLocalEulerAngles({0, 0, 10});
            Panel(frame, palette::kDanger, s * 0.06f).raycastTarget = false;
            part(obj, "Seat", {-s * 0.12f, -s * 0.16f}, {s * 0.3f, s * 0.1f}, tyre, s * 0.04f, ui::Shape::RoundedRectangle);
            // Wheel centres lie 0.27 of the width from the middle with a radius of 0.21, so the
            // wheels reach 0.48, just inside the picture's edge at 0.5, and stay 0.12 apart. The
            // rear wheel is on the left: the bike faces right.
            for (float side : {-1.0f, 1.0f}) {
                const std::string name = side < 0 ? "RearWheel" : "FrontWheel";
                part(obj, name, {side * s * 0.27f, s * 0.18f}, {s * 0.42f, s * 0.42f}, tyre, 0, ui::Shape::Ellipse);
                part(obj, name + "Hub", {side * s * 0.27f, s * 0.18f}, {s * 0.16f, s * 0.16f}, hub, 0, ui::Shape::Ellipse);
            }
            break;
        }
    }
}

// The builder runs whenever the template is instantiated, long after this call may have returned,
// so kind and size are captured by value.
engine::Template PrizePicture(PrizeKind kind, float size) {
    return engine::Template("PrizePicture", [kind, size](engine::Engine& e) -> GameObject& {
        GameObject& root = e.CreateGameObject("PrizePicture");
        auto& rect = root.AddComponent<ui::Rect>();
        // Must come before DrawPrizePicture, which takes its scale from this width.
        rect.sizeDelta = {size, size};
        DrawPrizePicture(root, kind);
        return root;
    });
}

}  // namespace scenes::detail
