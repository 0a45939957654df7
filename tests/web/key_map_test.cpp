// The page's key events to console key-downs, and the keys the browser keeps, without a
// browser.
#include "console/web/key_map.h"

#include <gtest/gtest.h>

using namespace console;
using console::web::PageKey;

namespace {

KeyCode codeOf(const PageKey& page) {
  const auto slot = keySlotFor(web::keyDownOf(page));
  return slot ? keyCodeOf(*slot) : KeyCode{};
}

}  // namespace

TEST(WebKeyMap, GivesTheCodesOfTheKeyTable) {
  struct Case {
    PageKey page;
    KeyCode code;
  };
  const Case cases[] = {
      {{"a", "KeyA"}, KeyCode::ordinary('a')},
      {{"A", "KeyA", true}, KeyCode::ordinary('A')},
      {{"a", "KeyA", false, true}, KeyCode::ordinary(1)},
      {{"a", "KeyA", false, false, true}, KeyCode::extended(30)},
      {{"!", "Digit1", true}, KeyCode::ordinary('!')},
      {{" ", "Space"}, KeyCode::ordinary(' ')},
      {{"Enter", "Enter"}, KeyCode::ordinary(13)},
      {{"Enter", "NumpadEnter"}, KeyCode::ordinary(13)},
      {{"Enter", "Enter", false, true}, KeyCode::ordinary(10)},
      {{"Escape", "Escape"}, KeyCode::ordinary(27)},
      {{"Backspace", "Backspace"}, KeyCode::ordinary(8)},
      {{"Delete", "Delete"}, KeyCode::extended(83)},
      {{"ArrowRight", "ArrowRight"}, KeyCode::extended(77)},
      {{"ArrowDown", "ArrowDown", false, true}, KeyCode::extended(145)},
      // The keypad by what it types: Num Lock decides between digits and arrows.
      {{"ArrowLeft", "Numpad4"}, KeyCode::extended(75)},
      {{"4", "Numpad4"}, KeyCode::ordinary('4')},
      {{"F1", "F1"}, KeyCode::extended(59)},
      {{"F12", "F12", true}, KeyCode::extended(136)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codeOf(c.page), c.code) << c.page.key << " " << c.page.code;
  }
}

TEST(WebKeyMap, KeysWithoutACodeEndWaitsAndQueueNothing) {
  for (const PageKey page :
       {PageKey{"Shift", "ShiftLeft", true}, PageKey{"Control", "ControlRight"},
        PageKey{"CapsLock", "CapsLock"}, PageKey{"Meta", "MetaLeft"},
        PageKey{"Dead", "BracketLeft"}, PageKey{"é", "Digit2"}, PageKey{"Unidentified", ""}}) {
    EXPECT_EQ(web::keyDownOf(page).key, Key::modifier) << page.key;
    EXPECT_TRUE(codeOf(page).empty()) << page.key;
  }
  // A modifier says which it is, so that a recording names it.
  EXPECT_TRUE(web::keyDownOf({"Control", "ControlLeft"}).ctrl);
  EXPECT_TRUE(web::keyDownOf({"Alt", "AltLeft"}).alt);
}

TEST(WebKeyMap, ModifiersAreTheModifierKeysOnly) {
  for (const char* key : {"Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock"})
    EXPECT_TRUE(web::isModifier({key, ""})) << key;
  for (const char* key : {"ScrollLock", "Pause", "Dead", "a", "Tab"})
    EXPECT_FALSE(web::isModifier({key, ""})) << key;
}

TEST(WebKeyMap, PauseScrollLockAndBreak) {
  EXPECT_EQ(web::keyDownOf({"Pause", "Pause"}).key, Key::pause);
  EXPECT_EQ(web::keyDownOf({"ScrollLock", "ScrollLock"}).key, Key::pause);
  EXPECT_EQ(web::keyDownOf({"Cancel", "Pause", false, true}).key, Key::breakKey);
  EXPECT_EQ(web::keyDownOf({"ScrollLock", "ScrollLock", false, true}).key, Key::breakKey);
}

TEST(WebKeyMap, TheBrowserKeepsReloadAndItsToolsOnly) {
  EXPECT_TRUE(web::browserKeeps({"F5", "F5"}));
  EXPECT_TRUE(web::browserKeeps({"r", "KeyR", false, true}));
  EXPECT_TRUE(web::browserKeeps({"F12", "F12"}));
  EXPECT_TRUE(web::browserKeeps({"I", "KeyI", true, true}));
  // The game's own keys and the window's shortcuts stay with the page.
  for (const PageKey page :
       {PageKey{"F12", "F12", false, true}, PageKey{"F11", "F11", false, true},
        PageKey{"r", "KeyR"}, PageKey{" ", "Space"}, PageKey{"ArrowDown", "ArrowDown"},
        PageKey{"Enter", "Enter", false, false, true}}) {
    EXPECT_FALSE(web::browserKeeps(page)) << page.key;
  }
}
