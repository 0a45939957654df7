#include "console/window/key_map.h"

#include <cmath>
#include <iterator>

namespace console::window {

namespace {

// freeglut's special key numbers (GL/freeglut_std.h, GL/freeglut_ext.h); kept here so that
// this file needs no GLUT header.
enum GlutSpecial : int {
  kF1 = 0x01,
  kF12 = 0x0C,
  kLeft = 0x64,
  kUp = 0x65,
  kRight = 0x66,
  kDown = 0x67,
  kPageUp = 0x68,
  kPageDown = 0x69,
  kHome = 0x6A,
  kEnd = 0x6B,
  kInsert = 0x6C,
  kNumLock = 0x6D,
  kBegin = 0x6E,
  kDelete = 0x6F,
  kShiftL = 0x70,
  kSuperR = 0x77,
};

KeyDown make(Key key, Modifiers mods, char character = 0) {
  KeyDown down;
  down.key = key;
  down.character = character;
  down.shift = mods.shift;
  down.ctrl = mods.ctrl;
  down.alt = mods.alt;
  return down;
}

}  // namespace

KeyDown keyDownFromCharacter(unsigned char key, Modifiers mods) {
  switch (key) {
    case 13:
      return make(Key::enter, mods);
    case 27:
      return make(Key::escape, mods);
    case 9:
      return make(Key::tab, mods);
    case 8:
      return make(Key::backspace, mods);
    case 127:
      return make(Key::del, mods);
    default:
      break;
  }
  // X applies Ctrl to letters (Ctrl+A arrives as 1): give the letter back, so that the key
  // table makes the control character (or Alt's scan code) itself. Ctrl+H, Ctrl+I, Ctrl+M
  // and Ctrl+[ cannot be told from Backspace, Tab, Enter and Esc here.
  if (mods.ctrl && key >= 1 && key <= 26)
    return make(Key::character, mods, static_cast<char>('a' + key - 1));
  if (key == 0) return make(Key::modifier, mods);  // Ctrl+Space, Ctrl+@: no code in the table
  return make(Key::character, mods, static_cast<char>(key));
}

std::optional<KeyDown> keyDownFromSpecial(int key, Modifiers mods) {
  if (key >= kF1 && key <= kF12) {
    return make(static_cast<Key>(static_cast<int>(Key::f1) + key - kF1), mods);
  }
  switch (key) {
    case kLeft:
      return make(Key::left, mods);
    case kUp:
      return make(Key::up, mods);
    case kRight:
      return make(Key::right, mods);
    case kDown:
      return make(Key::down, mods);
    case kPageUp:
      return make(Key::pageUp, mods);
    case kPageDown:
      return make(Key::pageDown, mods);
    case kHome:
      return make(Key::home, mods);
    case kEnd:
      return make(Key::end, mods);
    case kInsert:
      return make(Key::insert, mods);
    case kDelete:
      return make(Key::del, mods);
    case kNumLock:
    case kBegin:
      return make(Key::modifier, mods);
    default:
      break;
  }
  if (key >= kShiftL && key <= kSuperR) return make(Key::modifier, mods);
  return std::nullopt;
}

WindowCommand windowCommandFor(const KeyDown& key) {
  if (key.key == Key::enter && key.alt) return WindowCommand::toggleFullScreen;
  if (key.ctrl && !key.alt && key.key == Key::f11) return WindowCommand::slower;
  if (key.ctrl && !key.alt && key.key == Key::f12) return WindowCommand::faster;
  return WindowCommand::none;
}

double nextPlaySpeed(double current, bool faster) {
  constexpr int count = static_cast<int>(std::size(kPlaySpeeds));
  int nearest = 0;
  for (int i = 1; i < count; ++i) {
    if (std::fabs(kPlaySpeeds[i] - current) < std::fabs(kPlaySpeeds[nearest] - current))
      nearest = i;
  }
  const int next = faster ? nearest + 1 : nearest - 1;
  return kPlaySpeeds[next < 0 ? 0 : next >= count ? count - 1 : next];
}

}  // namespace console::window
