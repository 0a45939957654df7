// Game pads: what a pad's buttons and stick give the key router, and through it the game, in
// the window and the page alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/live/key_router.h"
#include "console/live/pads.h"
#include "console/script/script.h"

using namespace console;
using namespace console::live;

namespace {

constexpr std::uint32_t kSouth = padBit(PadButton::south);
constexpr std::uint32_t kEast = padBit(PadButton::east);
constexpr std::uint32_t kRight = padBit(PadButton::right);

// One step of a sequence: a pad connected, showing a state, or removed; or SET KEYS choosing.
struct Step {
  enum Kind { connect, show, remove, choose } kind;
  int pad = 1;
  PadState state{};
  Routing routing{};
  KeyBindings bindings{};
};

Step connect(int pad = 1) { return {Step::connect, pad}; }
Step remove(int pad = 1) { return {Step::remove, pad}; }
Step buttons(std::uint32_t held, Routing routing = {}) {
  return {Step::show, 1, {held, 0, 0}, routing};
}
Step stick(float x, float y, std::uint32_t held = 0) { return {Step::show, 1, {held, x, y}}; }
Step choose(const char* right, const char* left, const char* jump) {
  Step step{Step::choose};
  step.bindings.right = KeyCode::ordinary(right[0]);
  step.bindings.left = KeyCode::ordinary(left[0]);
  step.bindings.jump = KeyCode::ordinary(jump[0]);
  return step;
}

// What each step gives, as one line: the router's actions for the pads' keys ("press NAME",
// "release NAME", "answer yes|no"; "of pad N" for a pad other than the first) and the notice
// ("[Pad 1 connected]"), joined by commas; steps where SET KEYS chooses give no line.
std::vector<std::string> play(const std::vector<Step>& steps) {
  Pads pads;
  KeyRouter router;
  KeyBindings bindings;
  std::vector<std::string> out;
  for (const Step& step : steps) {
    Pads::Events events;
    const Routing routing = step.routing;
    switch (step.kind) {
      case Step::connect:
        events = pads.connect(step.pad);
        break;
      case Step::show:
        events = pads.update(step.pad, step.state, routing, bindings);
        break;
      case Step::remove:
        events = pads.remove(step.pad);
        break;
      case Step::choose:
        bindings = step.bindings;
        continue;
    }
    std::string line;
    auto say = [&line](const std::string& text) { line += (line.empty() ? "" : ", ") + text; };
    for (const PadKey& key : events) {
      const KeyRouter::Actions actions =
          key.down ? router.keyDown(key.event, routing) : router.keyUp(key.event.id, routing);
      for (const Action& action : actions) {
        std::string text = "?";
        if (action.kind == Action::Kind::answer) {
          text = action.yes ? "answer yes" : "answer no";
        } else if (action.input.kind == Input::Kind::press) {
          text = "press " + keyName(action.input.key);
        } else if (action.input.kind == Input::Kind::release) {
          text = "release " + keyName(action.input.key);
        }
        if (key.event.id.device != kFirstPadDevice)
          text += " of pad " + std::to_string(key.event.id.device - kFirstPadDevice + 1);
        say(text);
      }
    }
    if (!events.noticeText().empty()) say("[" + std::string(events.noticeText()) + "]");
    out.push_back(line);
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(Pads, EachButtonOfTheStandardLayoutIsItsKey) {
  struct Case {
    PadButton button;
    const char* key;
  };
  const Case cases[] = {
      {PadButton::right, "right"}, {PadButton::left, "left"},   {PadButton::up, "up"},
      {PadButton::down, "down"},   {PadButton::south, "space"}, {PadButton::east, "esc"},
      {PadButton::start, "enter"}, {PadButton::back, "pause"},  {PadButton::west, "space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(play({connect(), buttons(padBit(c.button)), buttons(0)}),
              (Lines{"[Pad 1 connected]", std::string("press ") + c.key,
                     std::string("release ") + c.key}));
  }
  // North and buttons beyond the layout give nothing.
  EXPECT_EQ(play({connect(), buttons(padBit(PadButton::north) | 1u << 20), buttons(0)}),
            (Lines{"[Pad 1 connected]", "", ""}));
}

TEST(Pads, WalkingAndJumpingUseTheKeysSetKeysChoseAndAReleaseLetsGoOfWhatItsPressPressed) {
  EXPECT_EQ(play({connect(), choose("D", "A", "W"), buttons(kRight), buttons(kRight | kSouth),
                  buttons(0), buttons(padBit(PadButton::left))}),
            (Lines{"[Pad 1 connected]", "press d", "press w", "release d, release w", "press a"}));
  // The keys change while the walk is held: the walk's key goes up, then the new one walks.
  EXPECT_EQ(play({connect(), buttons(kRight), choose("D", "A", "W"), buttons(0), buttons(kRight)}),
            (Lines{"[Pad 1 connected]", "press right", "release right", "press d"}));
}

TEST(Pads, TheStickWalksPastHalfItsWayAndLetsGoOnlyWithinItsDeadZone) {
  EXPECT_EQ(play({connect(), stick(0.45f, 0), stick(0.5f, 0), stick(0.35f, 0), stick(0.3f, 0),
                  stick(-0.6f, 0), stick(-0.2f, -0.9f), stick(0, 0)}),
            (Lines{"[Pad 1 connected]", "", "press right", "", "release right", "press left",
                   "release left, press up", "release up"}));
  // From one side to the other between two looks: the first goes up before the other goes
  // down; pushed into a corner, both directions are held.
  EXPECT_EQ(play({connect(), stick(1, 0), stick(-1, 0), stick(0.7f, 0.7f), stick(0, 0)}),
            (Lines{"[Pad 1 connected]", "press right", "release right, press left",
                   "release left, press right, press down", "release right, release down"}));
  // The d-pad and the stick held the same way are one key, held until both let go.
  EXPECT_EQ(play({connect(), stick(0, 0, kRight), stick(1, 0, kRight), stick(1, 0), stick(0, 0)}),
            (Lines{"[Pad 1 connected]", "press right", "", "", "release right"}));
}

TEST(Pads, AnOpenQuestionTakesSouthAsYesAndEastAsNo) {
  constexpr Routing kQuestion{true, false};
  EXPECT_EQ(
      play({connect(), buttons(kSouth, kQuestion), buttons(0, kQuestion), buttons(kEast, kQuestion),
            buttons(0, kQuestion), buttons(kRight, kQuestion), buttons(kRight | kSouth)}),
      (Lines{"[Pad 1 connected]", "answer yes", "", "answer no", "", "", "press space"}));
}

TEST(Pads, ARemovedPadLetsGoOfWhatItHeldAndEachPadIsADeviceOfItsOwn) {
  Step second = buttons(kRight);
  second.pad = 2;
  EXPECT_EQ(play({connect(), connect(2), buttons(kRight | kSouth), second, remove(), buttons(0),
                  connect(3), remove(2)}),
            (Lines{"[Pad 1 connected]", "[Pad 2 connected]", "press right, press space",
                   "press right of pad 2", "release right, release space, [Pad 1 removed]", "",
                   "[Pad 1 connected]", "release right of pad 2, [Pad 2 removed]"}));
}

// A pad beyond the most followed waits and gives nothing; when a followed pad goes, the pad
// that waited longest takes its place and plays, and a pad that goes while it waits is
// forgotten.
TEST(Pads, APadBeyondTheMostFollowedWaitsForThePlaceOfOneThatGoes) {
  Pads pads;
  for (std::size_t n = 0; n < Pads::kMaxPads; ++n)
    EXPECT_EQ(pads.connect(static_cast<std::int64_t>(n)).noticeText(),
              "Pad " + std::to_string(n + 1) + " connected");
  EXPECT_EQ(pads.connect(90).noticeText(), "Pad waits: 8 in use");
  EXPECT_EQ(pads.connect(91).noticeText(), "Pad waits: 8 in use");
  EXPECT_EQ(pads.connect(92).noticeText(), "Pad waits: 8 in use");
  EXPECT_EQ(pads.update(90, {kRight, 0, 0}, {}, {}).size(), 0u);
  EXPECT_EQ(pads.count(), Pads::kMaxPads);
  EXPECT_TRUE(pads.remove(91).noticeText().empty());

  // Pad 3 goes holding right: its key goes up, and the first to wait is pad 3 now.
  EXPECT_EQ(pads.update(2, {kRight, 0, 0}, {}, {}).size(), 1u);
  const Pads::Events gone = pads.remove(2);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_FALSE(gone.begin()->down);
  EXPECT_EQ(gone.begin()->event.id.device, kFirstPadDevice + 2);
  EXPECT_EQ(gone.noticeText(), "Waiting pad is Pad 3");
  EXPECT_EQ(pads.count(), Pads::kMaxPads);
  // It holds nothing until it shows a state, then plays as pad 3: what it held while it
  // waited is pressed now.
  const Pads::Events pressed = pads.update(90, {kRight, 0, 0}, {}, {});
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_TRUE(pressed.begin()->down);
  EXPECT_EQ(pressed.begin()->event.id.device, kFirstPadDevice + 2);
  EXPECT_EQ(pressed.begin()->event.key.key, Key::right);
  // The next to go makes way for the one that still waits, and then none waits.
  EXPECT_EQ(pads.remove(0).noticeText(), "Waiting pad is Pad 1");
  EXPECT_EQ(pads.update(92, {kSouth, 0, 0}, {}, {}).size(), 1u);
  EXPECT_EQ(pads.remove(1).noticeText(), "Pad 2 removed");
  EXPECT_EQ(pads.count(), Pads::kMaxPads - 1);
}

}  // namespace
