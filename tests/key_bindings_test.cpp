// The key a touch button or a pad's button sends for a binding the game reads.
#include <gtest/gtest.h>

#include <optional>

#include "console/keys.h"
#include "console/script/script.h"

namespace {

using console::KeyCode;

TEST(KeyDownFor, GivesThePlainestKeyThatTheGameReadsAsTheBinding) {
  struct Case {
    KeyCode code;
    const char* name;  // the key-down, as a script names it; null: none
  };
  const Case cases[] = {
      {KeyCode::extended('M'), "right"},
      {KeyCode::extended('K'), "left"},
      {KeyCode::extended('H'), "up"},
      {KeyCode::ordinary(' '), "space"},
      {KeyCode::ordinary('D'), "d"},
      {KeyCode::ordinary('d'), "d"},
      {KeyCode::ordinary('1'), "1"},
      {KeyCode::ordinary(13), "enter"},
      {KeyCode::ordinary(27), "esc"},
      {KeyCode::ordinary(4), "ctrl+d"},
      {KeyCode::extended(30), "alt+a"},
      {KeyCode::extended(0x3B), "f1"},
      {KeyCode{}, nullptr},
      {KeyCode::extended(0xFF), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(none)");
    const std::optional<console::KeyDown> key = console::keyDownFor(c.code);
    if (!c.name) {
      EXPECT_FALSE(key);
      continue;
    }
    ASSERT_TRUE(key);
    EXPECT_EQ(console::keyName(*key), c.name);
  }
}

}  // namespace
