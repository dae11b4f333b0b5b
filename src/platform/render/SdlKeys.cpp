/*
 * Maps SDL key codes and mouse buttons to the game's own values with stateless functions, giving
 * Key::Unknown or -1 for whatever has no match.
 */
#include "platform/render/SdlKeys.h"

#include <SDL.h>

namespace render {

using input::Key;

Key KeyFromSdl(std::int32_t code) {
    // The offset from SDLK_a is carried over to Key::A, so SDLK_c, 2 past SDLK_a, gives Key::A +
    // 2. This needs Key to list its letters consecutively in alphabetical order; the digits and F1
    // to F12 below rely on the same.
    if (code >= SDLK_a && code <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    // Top-row digits only: the keypad's have separate SDL codes and end up as Unknown.
    if (code >= SDLK_0 && code <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Alpha0) + (code - SDLK_0));
    if (code >= SDLK_F1 && code <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
    switch (code) {
        case SDLK_UP: return Key::UpArrow;
        case SDLK_DOWN: return Key::DownArrow;
        case SDLK_LEFT: return Key::LeftArrow;
        case SDLK_RIGHT: return Key::RightArrow;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_SPACE: return Key::Space;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_TAB: return Key::Tab;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LCTRL: return Key::LeftControl;
        case SDLK_RCTRL: return Key::RightControl;
        case SDLK_LALT: return Key::LeftAlt;
        case SDLK_RALT: return Key::RightAlt;
        default: return Key::Unknown;
    }
}

int MouseButtonFromSdl(int button) {
    switch (button) {
        // Subtracting 1 would not do: SDL numbers middle 2 and right 3, the reverse of the order
        // here.
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

}  // namespace render
