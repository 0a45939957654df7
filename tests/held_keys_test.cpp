// The game's own key repeat: held keys give key-downs after a delay and then at a steady rate,
// each through the same key-down handling as a press, in the window and headless alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/play_fixture.h"
#include "tests/test_backend.h"

namespace {

using console::Input;
using console::Key;
using console::KeyCode;
using console::KeyDown;

const KeyDown kRight{Key::right};
const KeyDown kSpace{Key::character, ' '};
const KeyDown kShift{Key::modifier, 0, true};

struct Hold {
  double downMs, upMs;
  KeyDown key;
};

// The logical times of the key-downs the holds give before `untilMs`, with the codes queued.
struct KeyDowns {
  std::vector<double> times;
  std::vector<KeyCode> codes;
};

KeyDowns keyDownsOf(const std::vector<Hold>& holds, double untilMs) {
  testing_support::TestDevice d;
  for (const Hold& h : holds) {
    d.backend.holdAt(h.downMs, h.key);
    d.backend.releaseAt(h.upMs, h.key);
  }
  KeyDowns out;
  for (;;) {
    d.con.sleepUntil(untilMs, true);
    if (d.con.nowMs() >= untilMs) break;
    out.times.push_back(d.con.nowMs());
    for (KeyCode code = d.con.readKeyCode(); !code.empty(); code = d.con.readKeyCode())
      out.codes.push_back(code);
  }
  return out;
}

TEST(HeldKeys, RepeatAfterTheDelayAtTheRateUntilReleasedAndInterleave) {
  const console::RepeatTiming timing;
  const auto at = [&](int repeat) { return double(console::repeatOffsetMs(timing, repeat)); };
  const double d = at(1);
  struct Case {
    const char* name;
    std::vector<Hold> holds;
    std::vector<double> times;
    bool queuesCodes = true;
  };
  const Case cases[] = {
      {"a tap is one key-down", {{0, 60, kRight}}, {0}},
      {"released just before the delay", {{0, d - 1, kRight}}, {0}},
      {"held: slowly at first, then faster",
       {{0, at(8) + 1, kRight}},
       {0, at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8)}},
      {"released on a repeat's moment: the release comes first", {{0, at(2), kRight}}, {0, d}},
      {"a modifier alone does not repeat", {{0, 1000, kShift}}, {0}, false},
      {"two held keys interleave, each on its own schedule",
       {{0, at(2) + 50, kRight}, {30, at(2) + 50, kSpace}},
       {0, 30, d, d + 30, at(2), at(2) + 30}},
      {"releasing one key leaves the other repeating",
       {{0, at(3) + 1, kRight}, {10, 20, kSpace}},
       {0, 10, d, at(2), at(3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyDowns downs = keyDownsOf(c.holds, 2000);
    EXPECT_EQ(downs.times, c.times);
    EXPECT_EQ(downs.codes.size(), c.queuesCodes ? c.times.size() : 0u);
  }
}

TEST(HeldKeys, EachRepeatIsAKeyDownThatEndsAWaitOnce) {
  testing_support::TestDevice d;
  d.backend.holdAt(0, kRight);
  const console::RepeatTiming timing;
  d.con.sleepUntil(console::repeatOffsetMs(timing, 1) + 10);
  // A wait begun while the key is held ends at its next repeat, and only then.
  d.con.waitForKey();
  EXPECT_EQ(d.con.nowMs(), console::repeatOffsetMs(timing, 2));
  d.con.pauseSeconds(1);
  EXPECT_EQ(d.con.nowMs(), console::repeatOffsetMs(timing, 3));
}

TEST(HeldKeys, AWaitMayEndLateButNeverAfterARepeatIsDueNorWhileAKeyWaits) {
  // A loop paced like the play loop, reading one key a pass, with the right arrow held: a
  // window may wake late for passes, so that several share a wake-up, but a held walk's steps,
  // and with them their tones, come when the repeats are due.
  testing_support::TestDevice d;
  const console::RepeatTiming timing;
  d.backend.holdAt(5, kRight);
  d.backend.releaseAt(1500, kRight);
  std::vector<double> keyDowns{5};
  for (int n = 1; 5 + console::repeatOffsetMs(timing, n) < 1500; ++n)
    keyDowns.push_back(5 + console::repeatOffsetMs(timing, n));
  int shared = 0;
  while (d.con.nowMs() < 1500) {
    const std::size_t before = d.backend.waits.size();
    d.con.pace(500);
    const bool keyWaiting = !d.con.readKeyCode().empty();
    for (std::size_t i = before; i < d.backend.waits.size(); ++i) {
      const auto& wait = d.backend.waits[i];
      if (keyWaiting && std::find(keyDowns.begin(), keyDowns.end(), wait.nowMs) != keyDowns.end()) {
        EXPECT_EQ(wait.latestMs, wait.untilMs) << "the pass after the key-down at " << wait.nowMs;
        continue;
      }
      const auto next = std::upper_bound(keyDowns.begin(), keyDowns.end(), wait.nowMs);
      if (next != keyDowns.end()) {
        EXPECT_LE(wait.latestMs, *next) << "a wait at " << wait.nowMs;
      }
      if (wait.latestMs > wait.untilMs) ++shared;
    }
  }
  EXPECT_GT(shared, 100) << "passes between repeats may still share a wake-up";
}

TEST(HeldKeys, RepeatsOfAKeyHeldFromBeforeAPauseNeitherResumeNorQueue) {
  testing_support::TestDevice d;
  d.backend.holdAt(0, kRight);
  d.backend.pressAt(100, {Key::pause});
  d.backend.pressAt(1000, {Key::character, 'a'});
  d.con.sleepUntil(200);
  // The game stops at its next step until a new key: the repeats meanwhile change nothing.
  d.con.sleepUntil(300);
  EXPECT_EQ(d.con.nowMs(), 1000);
  EXPECT_EQ(d.con.readKeyCode(), KeyCode::extended('M'));
  EXPECT_TRUE(d.con.readKeyCode().empty());
  // Running again, the held key goes on repeating.
  d.con.sleepUntil(1100);
  EXPECT_EQ(d.con.readKeyCode(), KeyCode::extended('M'));
}

TEST(HeldKeys, AHeldWalkRunsOnWhileTheJumpKeyIsTapped) {
  // An open room with a floor: Right held for 1.5 s, the jump key tapped twice on the way,
  // the second time after the first jump has landed.
  playtest::PlayFixture f({"", "", "", "", "", "", "", "", "", " P                              ",
                           "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"});
  f.backend.holdAt(0, kRight);
  f.backend.releaseAt(1500, kRight);
  f.backend.pressAt(500, kSpace);
  f.backend.releaseAt(560, kSpace);
  f.backend.pressAt(1300, kSpace);
  bool jumped = false;
  while (f.con.nowMs() < 2000) {
    ASSERT_EQ(f.pass(), std::nullopt);
    jumped = jumped || f.play.playerY < 99;
    f.con.pacePlay(500);
  }
  // One step for the press and one per repeat until the release: the taps cost no step.
  int steps = 1;
  while (console::repeatOffsetMs(console::RepeatTiming{}, steps) < 1500) ++steps;
  EXPECT_TRUE(jumped);
  int stepTones = 0, jumpTones = 0;
  for (const playtest::Tone& t : f.tones()) {
    stepTones += t == playtest::Tone{200, 0.4f};
    jumpTones += t == playtest::Tone{400, 0.3f};
  }
  EXPECT_EQ(stepTones, steps);
  EXPECT_EQ(jumpTones, 2);
}

}  // namespace
