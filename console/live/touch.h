// The touch controls' buttons as keys of a device of their own: what each button means to the
// game. The walk and jump buttons stand for the keys the game walks and jumps with (as SET KEYS
// chose them), the others for fixed keys, so a touch session plays, repeats and records exactly
// as the same keys on a keyboard would, and Enter and Esc answer the error report's Yes/No.
#pragma once

#include <cstdint>

#include "console/keys.h"
#include "console/live/key_router.h"

namespace console::live {

// A button's code on the touch device; the page numbers its buttons the same way.
enum class TouchButton : std::uint8_t { left, right, up, down, jump, enter, escape, save, pause };
inline constexpr int kTouchButtons = 9;

// The key event of `button` going down (device kTouch), with the game's current bindings. A
// binding no key gives (which SET KEYS never chooses) falls back to the default key.
KeyEvent touchKeyEvent(TouchButton button, const KeyBindings& bindings);

}  // namespace console::live
