#pragma once
// Key events a window test puts in SDL's queue, as the keyboard would.
#include <SDL.h>

namespace bl::test {

inline void PushKey(SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

// Down and up, read in the same frame.
inline void TapKey(SDL_Scancode sc) {
  PushKey(sc, true);
  PushKey(sc, false);
}

}  // namespace bl::test
