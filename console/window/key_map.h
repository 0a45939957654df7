// How freeglut's key events become the console's key-downs, and which of them the window
// keeps for itself (full screen, play speed). Pure functions: no GLUT calls here.
#pragma once

#include <optional>

#include "console/keys.h"

namespace console::window {

// The modifiers held, as glutGetModifiers reports them (GLUT_ACTIVE_SHIFT = 1, CTRL = 2,
// ALT = 4).
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  static Modifiers fromGlut(int bits) {
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
  }
};

// A key of glutKeyboardFunc: the character freeglut delivers (Ctrl already applied by X, so
// Ctrl+A arrives as 1) with the held modifiers.
KeyDown keyDownFromCharacter(unsigned char key, Modifiers mods);
// A key of glutSpecialFunc (GLUT_KEY_...); nothing for a key the console does not know.
std::optional<KeyDown> keyDownFromSpecial(int key, Modifiers mods);

// What the window does with a key before the console sees it.
enum class WindowCommand { none, toggleFullScreen, slower, faster };
WindowCommand windowCommandFor(const KeyDown& key);

// The play speeds Ctrl+F11 and Ctrl+F12 step through.
inline constexpr double kPlaySpeeds[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};
// The next speed down (`faster` false) or up from `current`, held at the ends.
double nextPlaySpeed(double current, bool faster);

}  // namespace console::window
