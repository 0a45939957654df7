// X key events to console key-downs, and the window's own keys, without a display.
#include "console/window/key_map.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "console/live/shortcuts.h"

using namespace console;
using namespace console::window;

namespace {

KeyCode codeOf(const KeyDown& key) {
  const auto slot = keySlotFor(key);
  return slot ? keyCodeOf(*slot) : KeyCode{};
}

constexpr Modifiers kNone{};
constexpr Modifiers kShift{true, false, false};
constexpr Modifiers kCtrl{false, true, false};
constexpr Modifiers kAlt{false, false, true};

// A key as X reports it: its plain symbol, what it types without Ctrl and Alt, the modifiers.
KeyDown x(unsigned long plain, unsigned long typed, char c, Modifiers mods = kNone) {
  return keyDownOf({plain, typed, c, mods});
}
KeyDown letter(char c, Modifiers mods = kNone) {
  const char typed = mods.shift ? static_cast<char>(c - 32) : c;
  return x(static_cast<unsigned long>(c), static_cast<unsigned long>(typed), typed, mods);
}

}  // namespace

TEST(WindowKeyMap, GivesTheCodesOfTheKeyTable) {
  struct Case {
    const char* name;
    KeyDown key;
    KeyCode code;
  };
  const Case cases[] = {
      {"a", letter('a'), KeyCode::ordinary('a')},
      {"shift+a", letter('a', kShift), KeyCode::ordinary('A')},
      {"ctrl+a", letter('a', kCtrl), KeyCode::ordinary(1)},
      {"ctrl+h is a letter, not Backspace", letter('h', kCtrl), KeyCode::ordinary(8)},
      {"ctrl+m is a letter, not Enter", letter('m', kCtrl), KeyCode::ordinary(13)},
      {"alt+a", letter('a', kAlt), KeyCode::extended(30)},
      {"shift+1", x(XK_1, XK_exclam, '!', kShift), KeyCode::ordinary('!')},
      {"space", x(XK_space, XK_space, ' '), KeyCode::ordinary(' ')},
      {"enter", x(XK_Return, XK_Return, '\r'), KeyCode::ordinary(13)},
      {"ctrl+enter", x(XK_Return, XK_Return, '\r', kCtrl), KeyCode::ordinary(10)},
      {"keypad enter", x(XK_KP_Enter, XK_KP_Enter, '\r'), KeyCode::ordinary(13)},
      {"esc", x(XK_Escape, XK_Escape, 27), KeyCode::ordinary(27)},
      {"backspace", x(XK_BackSpace, XK_BackSpace, 8), KeyCode::ordinary(8)},
      {"delete", x(XK_Delete, XK_Delete, 127), KeyCode::extended(83)},
      {"right", x(XK_Right, XK_Right, 0), KeyCode::extended(77)},
      {"shift+up", x(XK_Up, XK_Up, 0, kShift), KeyCode::extended(72)},
      {"ctrl+down", x(XK_Down, XK_Down, 0, kCtrl), KeyCode::extended(145)},
      {"alt+right", x(XK_Right, XK_Right, 0, kAlt), KeyCode::extended(157)},
      {"keypad 4 without Num Lock", x(XK_KP_Left, XK_KP_Left, 0), KeyCode::extended(75)},
      {"keypad 4 with Num Lock", x(XK_KP_Left, XK_KP_4, '4'), KeyCode::ordinary('4')},
      {"shift+tab", x(XK_Tab, XK_ISO_Left_Tab, 0, kShift), KeyCode::extended(15)},
      {"F1", x(XK_F1, XK_F1, 0), KeyCode::extended(59)},
      {"F11", x(XK_F11, XK_F11, 0), KeyCode::extended(133)},
      {"page down", x(XK_Next, XK_Next, 0), KeyCode::extended(81)},
  };
  for (const Case& c : cases) EXPECT_EQ(codeOf(c.key), c.code) << c.name;
}

TEST(WindowKeyMap, KeysWithoutACodeAreModifiersAndPauseAndBreakAreTheirOwn) {
  for (const unsigned long symbol : {XK_Shift_L, XK_Control_R, XK_Alt_L, XK_Super_L, XK_Caps_Lock,
                                     XK_Num_Lock, XK_Menu, XK_F13}) {
    const KeyDown key = x(symbol, symbol, 0);
    EXPECT_EQ(key.key, Key::modifier) << symbol;
    EXPECT_TRUE(codeOf(key).empty()) << symbol;
  }
  EXPECT_EQ(x(XK_eacute, XK_eacute, static_cast<char>(0xE9)).key, Key::modifier);
  EXPECT_TRUE(x(XK_Alt_L, XK_Alt_L, 0).alt);
  EXPECT_TRUE(x(XK_Control_R, XK_Control_R, 0).ctrl);
  EXPECT_EQ(x(XK_Pause, XK_Pause, 0).key, Key::pause);
  EXPECT_EQ(x(XK_Scroll_Lock, XK_Scroll_Lock, 0).key, Key::pause);
  EXPECT_EQ(x(XK_Pause, XK_Pause, 0, kCtrl).key, Key::breakKey);
  EXPECT_EQ(x(XK_Scroll_Lock, XK_Scroll_Lock, 0, kCtrl).key, Key::breakKey);
  EXPECT_EQ(x(XK_Pause, XK_Break, 0, kCtrl).key, Key::breakKey);
}

TEST(WindowKeyMap, Shortcuts) {
  const auto f = [](unsigned long symbol, Modifiers mods) { return x(symbol, symbol, 0, mods); };
  EXPECT_EQ(live::shortcutFor(x(XK_Return, XK_Return, '\r', kAlt)),
            live::Shortcut::toggleFullScreen);
  EXPECT_EQ(live::shortcutFor(f(XK_F4, kAlt)), live::Shortcut::close);
  EXPECT_EQ(live::shortcutFor(x(XK_Pause, XK_Pause, 0, kCtrl)), live::Shortcut::close);
  EXPECT_EQ(live::shortcutFor(f(XK_F6, kCtrl)), live::Shortcut::volumeDown);
  EXPECT_EQ(live::shortcutFor(f(XK_F7, kCtrl)), live::Shortcut::volumeUp);
  EXPECT_EQ(live::shortcutFor(f(XK_F8, kCtrl)), live::Shortcut::toggleMute);
  EXPECT_EQ(live::shortcutFor(f(XK_F9, kCtrl)), live::Shortcut::zoomOut);
  EXPECT_EQ(live::shortcutFor(f(XK_F10, kCtrl)), live::Shortcut::zoomIn);
  EXPECT_EQ(live::shortcutFor(f(XK_F11, kCtrl)), live::Shortcut::slower);
  EXPECT_EQ(live::shortcutFor(f(XK_F12, kCtrl)), live::Shortcut::faster);
  EXPECT_EQ(live::shortcutFor(f(XK_F12, kNone)), live::Shortcut::none);
  EXPECT_EQ(live::shortcutFor(f(XK_F12, {false, true, true})), live::Shortcut::none);
  EXPECT_EQ(live::shortcutFor(x(XK_Return, XK_Return, '\r', kNone)), live::Shortcut::none);
}
