// How the X server's key events become the console's key-downs, and which of them the window
// keeps for itself. Pure functions: no X connection here.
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

// What the window does with a key-down before the game sees it.
enum class WindowCommand {
  none,
  close,  // Alt+F4, Break (Ctrl+Pause, Ctrl+Scroll Lock)
  toggleFullScreen,
  zoomOut,
  zoomIn,
  slower,
  faster,
  volumeDown,
  volumeUp,
  toggleMute,
};
WindowCommand windowCommandFor(const KeyDown& key);

// The play speeds Ctrl+F11 and Ctrl+F12 step through.
inline constexpr double kPlaySpeeds[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};
// The next speed down (`faster` false) or up from `current`, held at the ends.
double nextPlaySpeed(double current, bool faster);

// The volume steps of Ctrl+F6 and Ctrl+F7, in percent.
inline constexpr int kVolumeStep = 10;
// The gain of the sound at a volume in percent: a square, so that the steps sound even.
inline double gainOfVolume(int volume, bool muted) {
  return muted ? 0.0 : (volume / 100.0) * (volume / 100.0);
}

}  // namespace console::window
