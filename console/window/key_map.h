// How the X server's key events become the console's key-downs. Pure functions: no X
// connection here.
#pragma once

#include "console/keys.h"

namespace console::window {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// One key as X reports it: the key's symbol without any modifier (XLookupKeysym, index 0),
// the symbol and character it types with Shift and the locks but without Ctrl and Alt
// (XLookupString), and the modifiers held.
struct XKey {
  unsigned long plain = 0;
  unsigned long typed = 0;
  char character = 0;
  Modifiers mods;
};

// The console's key-down for an X key. Keys the console has no code for (the lock keys,
// Super, Menu, characters beyond ASCII) come out as modifiers: they end waits, queue nothing
// and do not repeat.
KeyDown keyDownOf(const XKey& key);

}  // namespace console::window
