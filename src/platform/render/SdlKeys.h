#pragma once
// Translation of SDL key codes and mouse buttons to the game's input names (internal to the
// window; exposed for tests).

#include <cstdint>

#include "platform/input/Input.h"

namespace render {

// An SDL_Keycode (layout-aware: the key that types "w" is W) to input::Key; Unknown when the game
// has no name for it. The keypad's Enter counts as Return.
input::Key KeyFromSdl(std::int32_t sdlKeycode);

// An SDL mouse button (SDL_BUTTON_LEFT, ...) to the game's button index: 0 left, 1 right,
// 2 middle; -1 for others.
int MouseButtonFromSdl(int sdlButton);

}  // namespace render
