#include "console/window/key_map.h"

#include <X11/keysym.h>

namespace console::window {

namespace {

KeyDown make(Key key, Modifiers mods, char character = 0) {
  KeyDown down;
  down.key = key;
  down.character = character;
  down.shift = mods.shift;
  down.ctrl = mods.ctrl;
  down.alt = mods.alt;
  return down;
}

// The keys named by their symbol; keypad keys by what they type, so that Num Lock decides
// between digits and arrows.
struct NamedSymbol {
  unsigned long symbol;
  Key key;
};
constexpr NamedSymbol kSymbols[] = {
    {XK_Return, Key::enter},
    {XK_KP_Enter, Key::enter},
    {XK_Escape, Key::escape},
    {XK_Tab, Key::tab},
    {XK_ISO_Left_Tab, Key::tab},
    {XK_BackSpace, Key::backspace},
    {XK_Up, Key::up},
    {XK_KP_Up, Key::up},
    {XK_Down, Key::down},
    {XK_KP_Down, Key::down},
    {XK_Left, Key::left},
    {XK_KP_Left, Key::left},
    {XK_Right, Key::right},
    {XK_KP_Right, Key::right},
    {XK_Home, Key::home},
    {XK_KP_Home, Key::home},
    {XK_End, Key::end},
    {XK_KP_End, Key::end},
    {XK_Prior, Key::pageUp},
    {XK_KP_Prior, Key::pageUp},
    {XK_Next, Key::pageDown},
    {XK_KP_Next, Key::pageDown},
    {XK_Insert, Key::insert},
    {XK_KP_Insert, Key::insert},
    {XK_Delete, Key::del},
    {XK_KP_Delete, Key::del},
    {XK_Pause, Key::pause},
    {XK_Scroll_Lock, Key::pause},
    {XK_Break, Key::breakKey},
};

}  // namespace

KeyDown keyDownOf(const XKey& x) {
  // Break is Ctrl with Pause (or with Scroll Lock, which stands in for Pause on keyboards
  // without one); some keyboards give the Break symbol itself.
  if (x.plain == XK_Break || x.typed == XK_Break) return make(Key::breakKey, x.mods);
  if (x.plain >= XK_F1 && x.plain <= XK_F12) {
    return make(static_cast<Key>(static_cast<int>(Key::f1) + (x.plain - XK_F1)), x.mods);
  }
  for (const NamedSymbol& named : kSymbols) {
    if (named.symbol == x.typed || (named.symbol == x.plain && x.typed == 0)) {
      if (named.key == Key::pause && x.mods.ctrl) return make(Key::breakKey, x.mods);
      return make(named.key, x.mods);
    }
  }
  // Pause and Scroll Lock by their key, whatever the modifiers made of them.
  if (x.plain == XK_Pause || x.plain == XK_Scroll_Lock)
    return make(x.mods.ctrl ? Key::breakKey : Key::pause, x.mods);
  if (x.character >= 32 && x.character <= 126) return make(Key::character, x.mods, x.character);
  // A modifier names itself, so that a recording says which one went down.
  KeyDown modifier = make(Key::modifier, x.mods);
  modifier.shift = modifier.shift || x.plain == XK_Shift_L || x.plain == XK_Shift_R;
  modifier.ctrl = modifier.ctrl || x.plain == XK_Control_L || x.plain == XK_Control_R;
  modifier.alt = modifier.alt || x.plain == XK_Alt_L || x.plain == XK_Alt_R ||
                 x.plain == XK_Meta_L || x.plain == XK_Meta_R;
  return modifier;
}

}  // namespace console::window
