// The key router: where each key-down and key-up of a live player goes, for the window and the
// page alike, as sequences of events and the actions they give.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/live/key_router.h"
#include "console/script/script.h"

using namespace console;
using namespace console::live;

namespace {

// One event of a sequence: a key of the keyboard (by its name in the runner's script language)
// going down or up, or the keyboard let go or lost.
struct Event {
  enum Kind { down, up, letGo, focusLost } kind;
  std::string key;  // down, up
  Routing routing{};
  std::uint16_t device = kKeyboard;
};

Event down(const std::string& key, Routing routing = {}) { return {Event::down, key, routing}; }
Event up(const std::string& key, Routing routing = {}) { return {Event::up, key, routing}; }
Event focusLost(Routing routing = {}) { return {Event::focusLost, "", routing}; }
const Event kLetGo{Event::letGo, "", {}};

constexpr Routing kQuestion{true, false};
constexpr Routing kReplay{false, true};

// Each key name has a code of its own (the same with modifiers); Ctrl, Alt and Shift are the
// modifier keys.
KeyEvent eventOf(const Event& e) {
  static std::map<std::string, std::uint16_t> codes;
  KeyEvent event;
  const std::string name = e.key.substr(e.key.rfind('+') + 1);
  const auto code = codes.try_emplace(name, static_cast<std::uint16_t>(codes.size())).first;
  event.id = {e.device, code->second};
  EXPECT_TRUE(parseKeyName(e.key, event.key)) << e.key;
  event.modifier = name == "shift" || name == "ctrl" || name == "alt";
  return event;
}

// The actions as text: "press NAME", "release NAME", "key NAME", "pause", "answer yes|no",
// "shortcut N", "viewer N", "close".
std::string describe(const Action& action) {
  switch (action.kind) {
    case Action::Kind::input:
      switch (action.input.kind) {
        case Input::Kind::press:
          return "press " + keyName(action.input.key);
        case Input::Kind::release:
          return "release " + keyName(action.input.key);
        case Input::Kind::keyDown:
          return "key " + keyName(action.input.key);
        case Input::Kind::pause:
          return "pause";
        default:
          return "input?";
      }
    case Action::Kind::answer:
      return action.yes ? "answer yes" : "answer no";
    case Action::Kind::shortcut:
      return "shortcut " + std::to_string(static_cast<int>(action.shortcut));
    case Action::Kind::viewer:
      return "viewer " + std::to_string(static_cast<int>(action.viewer));
    case Action::Kind::close:
      return "close";
  }
  return "?";
}

const std::string kViewerPause =
    "viewer " + std::to_string(static_cast<int>(ViewerCommand::togglePause));
const std::string kViewerJumpForward =
    "viewer " + std::to_string(static_cast<int>(ViewerCommand::jumpForward));
const std::string kViewerLeave = "viewer " + std::to_string(static_cast<int>(ViewerCommand::leave));

std::vector<std::string> route(const std::vector<Event>& events) {
  KeyRouter router;
  std::vector<std::string> out;
  for (const Event& e : events) {
    KeyRouter::Actions actions;
    switch (e.kind) {
      case Event::down:
        actions = router.keyDown(eventOf(e), e.routing);
        break;
      case Event::up:
        actions = router.keyUp(eventOf(e).id, e.routing);
        break;
      case Event::letGo:
        actions = router.letGo();
        break;
      case Event::focusLost:
        actions = router.focusLost(e.routing);
        break;
    }
    for (const Action& action : actions) out.push_back(describe(action));
  }
  return out;
}

const std::string kFaster = "shortcut " + std::to_string(static_cast<int>(Shortcut::faster));

TEST(KeyRouter, RoutesEachKeyByTheOrderCloseQuestionShortcutReplayGame) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"a key is held in the game until its key-up, with the key-down it went down as",
       {down("right"), up("right")},
       {"press right", "release right"}},
      {"the desktop's own repeats of a held key are ignored",
       {down("a"), down("a"), down("a"), up("a")},
       {"press a", "release a"}},
      {"a close shortcut ends the program, whatever is open",
       {down("alt+f4", kQuestion), down("ctrl+pause", kReplay)},
       {"close", "close"}},
      {"an open question takes Yes or No and nothing else, not even a shortcut",
       {down("y", kQuestion), down("esc", kQuestion), down("x", kQuestion),
        down("ctrl+f12", kQuestion), down("alt+enter", kQuestion)},
       {"answer yes", "answer no"}},
      {"a shortcut never reaches the game", {down("ctrl+f12")}, {kFaster}},
      {"a replay's keys are its viewer's, and no other key reaches its game",
       {down("ctrl+f12", kReplay), down("pause", kReplay), up("pause", kReplay),
        down("right", kReplay), down("x", kReplay), down("esc", kReplay)},
       {kFaster, kViewerPause, kViewerJumpForward, kViewerLeave}},
      {"Pause in a live game is a key for the game", {down("pause")}, {"press pause"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(route(c.events), c.actions);
  }
}

TEST(KeyRouter, AModifierReachesTheGameOnlyPressedAndReleasedAlone) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"alone: one key-down at its release", {down("shift"), up("shift")}, {"key shift"}},
      {"with a shortcut: only the shortcut",
       {down("ctrl"), down("ctrl+f12"), up("f12"), up("ctrl")},
       {kFaster}},
      {"with a key: only the key",
       {down("shift"), down("shift+a"), up("shift")},
       {"press shift+a"}},
      {"not while a question is open", {down("alt", kQuestion), up("alt", kQuestion)}, {}},
      {"not while a replay plays", {down("ctrl", kReplay), up("ctrl", kReplay)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(route(c.events), c.actions);
  }
}

TEST(KeyRouter, LosingTheKeyboardLetsGoOfEveryHeldKeyAndPausesALiveGame) {
  // Keys the game holds are released, then the game pauses; a key down that the game never saw
  // (a shortcut's) is forgotten too, so that its next press counts.
  EXPECT_EQ(route({down("right"), down("space"), down("ctrl"), down("ctrl+f12"), focusLost(),
                   down("f12")}),
            (std::vector<std::string>{"press right", "press space", kFaster, "release right",
                                      "release space", "pause", "press f12"}));
  // A replay is not paused; a grab lets go of the keys without a pause.
  EXPECT_EQ(route({down("pause", kReplay), focusLost(kReplay)}),
            (std::vector<std::string>{kViewerPause}));
  EXPECT_EQ(route({down("a"), kLetGo, up("a")}),
            (std::vector<std::string>{"press a", "release a"}));
}

TEST(KeyRouter, KeysOfTwoDevicesAreTwoKeysEvenWithTheSameCode) {
  // A touch button that stands for the right arrow, and the keyboard's right arrow.
  Event touch = down("right");
  touch.device = 1;
  Event touchUp = up("right");
  touchUp.device = 1;
  EXPECT_EQ(
      route({down("right"), touch, touchUp, up("right")}),
      (std::vector<std::string>{"press right", "press right", "release right", "release right"}));
}

TEST(KeyRouter, FollowsAtMostItsKeysAndIgnoresTheOneBeyondUpAndDown) {
  KeyRouter router;
  for (std::uint16_t code = 0; code < KeyRouter::kMaxDown; ++code)
    EXPECT_EQ(router.keyDown({{kKeyboard, code}, {Key::character, 'a'}}, {}).size(), 1u);
  const KeyId beyond{kKeyboard, KeyRouter::kMaxDown};
  EXPECT_TRUE(router.keyDown({beyond, {Key::character, 'b'}}, {}).empty());
  EXPECT_TRUE(router.keyUp(beyond, {}).empty());
  // Focus lost releases all it follows, then pauses.
  EXPECT_EQ(router.focusLost({}).size(), KeyRouter::kMaxDown + 1);
}

}  // namespace
