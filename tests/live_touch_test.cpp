// The touch controls' buttons: the key each stands for, with the default and with chosen walk
// and jump keys, and how fingers on several buttons reach the game through the key router.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/live/key_router.h"
#include "console/live/touch.h"
#include "console/script/script.h"

using namespace console;
using namespace console::live;

namespace {

const KeyBindings kDefault;
// SET KEYS chose D, A and Up.
const KeyBindings kChosen{KeyCode::ordinary('D'), KeyCode::ordinary('A'), KeyCode::extended('H')};

TEST(Touch, EachButtonIsTheKeyItStandsFor) {
  struct Case {
    TouchButton button;
    const char* withDefaults;
    const char* withChosen;
  };
  const Case cases[] = {
      {TouchButton::left, "left", "a"},       {TouchButton::right, "right", "d"},
      {TouchButton::jump, "space", "up"},     {TouchButton::up, "up", "up"},
      {TouchButton::down, "down", "down"},    {TouchButton::enter, "enter", "enter"},
      {TouchButton::escape, "esc", "esc"},    {TouchButton::save, "s", "s"},
      {TouchButton::pause, "pause", "pause"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withDefaults);
    const KeyEvent withDefaults = touchKeyEvent(c.button, kDefault);
    EXPECT_EQ(keyName(withDefaults.key), c.withDefaults);
    EXPECT_EQ(keyName(touchKeyEvent(c.button, kChosen).key), c.withChosen);
    EXPECT_EQ(withDefaults.id, (KeyId{kTouch, static_cast<std::uint16_t>(c.button)}));
    EXPECT_FALSE(withDefaults.modifier);
  }
  // A binding no key gives falls back to the default key rather than to nothing.
  const KeyBindings none{KeyCode{}, KeyCode{}, KeyCode{}};
  EXPECT_EQ(keyName(touchKeyEvent(TouchButton::jump, none).key), "space");
  EXPECT_EQ(keyName(touchKeyEvent(TouchButton::left, none).key), "left");
}

struct Finger {
  bool down;
  TouchButton button;
  KeyBindings bindings = kDefault;
  Routing routing{};
};

std::vector<std::string> route(KeyRouter& router, const std::vector<Finger>& fingers) {
  std::vector<std::string> out;
  for (const Finger& f : fingers) {
    const KeyEvent event = touchKeyEvent(f.button, f.bindings);
    const KeyRouter::Actions actions =
        f.down ? router.keyDown(event, f.routing) : router.keyUp(event.id, f.routing);
    for (const Action& action : actions) {
      if (action.kind == Action::Kind::answer) {
        out.push_back(action.yes ? "answer yes" : "answer no");
      } else if (action.kind == Action::Kind::input) {
        const char* verb = action.input.kind == Input::Kind::press     ? "press "
                           : action.input.kind == Input::Kind::release ? "release "
                                                                       : "other ";
        out.push_back(verb + keyName(action.input.key));
      } else {
        out.push_back("other");
      }
    }
  }
  return out;
}

TEST(Touch, FingersOnSeveralButtonsAreKeysHeldTogether) {
  constexpr Routing kQuestion{true, false};
  struct Case {
    const char* name;
    std::vector<Finger> fingers;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"hold Right and tap Jump: run and jump",
       {{true, TouchButton::right},
        {true, TouchButton::jump},
        {false, TouchButton::jump},
        {false, TouchButton::right}},
       {"press right", "press space", "release space", "release right"}},
      {"a button held while SET KEYS changes the keys lets go of the key it pressed",
       {{true, TouchButton::right}, {false, TouchButton::right, kChosen}},
       {"press right", "release right"}},
      {"Enter and Esc answer the error report's question, the walk buttons do not",
       {{true, TouchButton::right, kDefault, kQuestion},
        {true, TouchButton::enter, kDefault, kQuestion},
        {true, TouchButton::escape, kDefault, kQuestion}},
       {"answer yes", "answer no"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyRouter router;
    EXPECT_EQ(route(router, c.fingers), c.actions);
  }
}

}  // namespace
