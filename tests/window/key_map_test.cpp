// freeglut key events to console key-downs, without a display.
#include "console/window/key_map.h"

#include <gtest/gtest.h>

#include "console/window/painter.h"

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

}  // namespace

TEST(WindowKeyMap, CharactersAsTyped) {
  EXPECT_EQ(codeOf(keyDownFromCharacter('a', kNone)), KeyCode::ordinary('a'));
  EXPECT_EQ(codeOf(keyDownFromCharacter('A', kShift)), KeyCode::ordinary('A'));
  EXPECT_EQ(codeOf(keyDownFromCharacter(' ', kNone)), KeyCode::ordinary(' '));
  EXPECT_EQ(codeOf(keyDownFromCharacter('!', kShift)), KeyCode::ordinary('!'));
  EXPECT_EQ(codeOf(keyDownFromCharacter(13, kNone)), KeyCode::ordinary(13));
  EXPECT_EQ(codeOf(keyDownFromCharacter(27, kNone)), KeyCode::ordinary(27));
  EXPECT_EQ(codeOf(keyDownFromCharacter(127, kNone)), KeyCode::extended(83));
}

TEST(WindowKeyMap, CtrlAndAltCombinations) {
  // X delivers Ctrl+A as character 1.
  EXPECT_EQ(codeOf(keyDownFromCharacter(1, kCtrl)), KeyCode::ordinary(1));
  EXPECT_EQ(codeOf(keyDownFromCharacter(26, kCtrl)), KeyCode::ordinary(26));
  EXPECT_EQ(codeOf(keyDownFromCharacter('a', kAlt)), KeyCode::extended(30));
  EXPECT_EQ(codeOf(keyDownFromCharacter(13, kCtrl)), KeyCode::ordinary(10));
  EXPECT_TRUE(codeOf(keyDownFromCharacter(13, kAlt)).empty());
}

TEST(WindowKeyMap, SpecialKeys) {
  EXPECT_EQ(codeOf(*keyDownFromSpecial(0x66, kNone)), KeyCode::extended(77));   // right
  EXPECT_EQ(codeOf(*keyDownFromSpecial(0x64, kNone)), KeyCode::extended(75));   // left
  EXPECT_EQ(codeOf(*keyDownFromSpecial(0x65, kShift)), KeyCode::extended(72));  // shift+up
  EXPECT_EQ(codeOf(*keyDownFromSpecial(0x67, kCtrl)), KeyCode::extended(145));  // ctrl+down
  EXPECT_EQ(codeOf(*keyDownFromSpecial(0x66, kAlt)), KeyCode::extended(157));   // alt+right
  EXPECT_EQ(codeOf(*keyDownFromSpecial(1, kNone)), KeyCode::extended(59));      // F1
  EXPECT_EQ(codeOf(*keyDownFromSpecial(11, kNone)), KeyCode::extended(133));    // F11
  EXPECT_EQ(codeOf(*keyDownFromSpecial(0x6F, kNone)), KeyCode::extended(83));   // Delete
  EXPECT_FALSE(keyDownFromSpecial(0x200, kNone).has_value());
}

TEST(WindowKeyMap, ModifiersAloneQueueNothing) {
  for (int key = 0x70; key <= 0x77; ++key) {
    const auto down = keyDownFromSpecial(key, kNone);
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->key, Key::modifier);
    EXPECT_TRUE(codeOf(*down).empty());
  }
}

TEST(WindowKeyMap, WindowCommands) {
  EXPECT_EQ(windowCommandFor(keyDownFromCharacter(13, kAlt)), WindowCommand::toggleFullScreen);
  EXPECT_EQ(windowCommandFor(*keyDownFromSpecial(11, kCtrl)), WindowCommand::slower);
  EXPECT_EQ(windowCommandFor(*keyDownFromSpecial(12, kCtrl)), WindowCommand::faster);
  EXPECT_EQ(windowCommandFor(*keyDownFromSpecial(12, kNone)), WindowCommand::none);
  EXPECT_EQ(windowCommandFor(keyDownFromCharacter(13, kNone)), WindowCommand::none);
}

TEST(WindowKeyMap, PlaySpeedSteps) {
  EXPECT_EQ(nextPlaySpeed(1.0, true), 1.5);
  EXPECT_EQ(nextPlaySpeed(1.0, false), 0.75);
  EXPECT_EQ(nextPlaySpeed(4.0, true), 4.0);
  EXPECT_EQ(nextPlaySpeed(0.25, false), 0.25);
}

TEST(WindowView, WholeFactorCentredOnBlack) {
  const View small = View::fit(320, 200);
  EXPECT_EQ(small.scale, 1);
  EXPECT_EQ(small.left, 0);
  EXPECT_EQ(small.top, 0);
  const View screen = View::fit(1920, 1080);
  EXPECT_EQ(screen.scale, 5);
  EXPECT_EQ(screen.left, 160);
  EXPECT_EQ(screen.top, 40);
}

TEST(WindowView, ErrorBoxButtons) {
  const BoxLayout b = BoxLayout::of(
      {"Unhandled Error #5", "Line: 10 (in main module)\nIllegal function call\nContinue?"});
  EXPECT_EQ(b.buttonAt(b.yesX + 1, b.buttonY + 1), 1);
  EXPECT_EQ(b.buttonAt(b.noX + 1, b.buttonY + 1), 0);
  EXPECT_EQ(b.buttonAt(b.x, b.y), -1);
  EXPECT_GE(b.x, 0);
  EXPECT_LE(b.x + b.width, 320);
}
