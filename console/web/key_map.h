// How the page's key events become the console's key-downs. Pure functions: no browser here.
#pragma once

#include <string_view>

#include "console/keys.h"

namespace console::web {

// One key as the page reports it: KeyboardEvent.key (what the key types with Shift and the
// locks, or its name), KeyboardEvent.code (the key's place on the keyboard) and the modifiers.
struct PageKey {
  std::string_view key;
  std::string_view code;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The console's key-down for a page key. Keys the console has no code for (the lock keys,
// Meta, dead keys, characters beyond ASCII) come out as modifiers: they end waits, queue
// nothing and do not repeat.
KeyDown keyDownOf(const PageKey& key);

// True for the modifier keys themselves (Shift, Ctrl, Alt, Meta and the locks but Scroll
// Lock, which stands in for Pause).
bool isModifier(const PageKey& key);

// True for the keys the browser keeps for itself: F5 and Ctrl+R reload the page, F12 and
// Ctrl+Shift+I / J open its developer tools.
bool browserKeeps(const PageKey& key);

}  // namespace console::web
