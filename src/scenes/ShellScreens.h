#pragma once
// Screens both scenes build (internal to the scene builders): the show and hide animations of a
// panel, the loading panel, the lacking-coins panel, the wheel of fortune and the prize pictures.

#include <functional>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace scenes::detail {

// Gives `panel` an animator with a "Show" state (default: plays each time the panel is shown) and
// a "Hide" state that fades it out, and an AnimatorHelper to play them (which switches the panel
// off when the hide has played).
void AnimatePanel(engine::GameObject& panel);

// A full-screen loading panel with a LoadingScreen (inactive; showing it starts the load), a
// turning tyre, a blinking tip and the three store buttons.
engine::GameObject& BuildLoadingPanel(engine::GameObject& canvas);

// The modal shown when coins are short: an offer of coins for a video and a close button.
engine::GameObject& BuildLackingCoinsPanel(engine::GameObject& canvas, std::function<void()> watchVideo);

// The wheel-of-fortune screen (inactive) with two wheel designs, one picked each time it opens.
// `shop` is the lacking-coins panel of a scene without a garage screen (it can be set later on
// each SpiningManager); `close` hides the screen (empty: the screen's own hide animation).
engine::GameObject& BuildWheelScreen(engine::GameObject& canvas, engine::Handle<engine::GameObject> shop,
                                     std::function<void()> close);

// Pictures of the prizes, drawn from shapes, each in a square node of `size` reference units.
enum class PrizeKind { Coins, Fuel, Bike };
engine::Template PrizePicture(PrizeKind kind, float size);
void DrawPrizePicture(engine::GameObject& obj, PrizeKind kind);

}  // namespace scenes::detail
