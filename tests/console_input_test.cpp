// Keys, waits, the clock, random numbers, tones and the end of the program.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/console.h"
#include "test_backend.h"

using console::Key;
using console::KeyCode;
using console::KeyDown;

namespace {

using Device = testing_support::TestDevice;

KeyCode codeOf(const KeyDown& key) {
  const auto slot = console::keySlotFor(key);
  return slot ? console::keyCodeOf(*slot) : KeyCode{};
}

TEST(KeyTable, GivesTheCodesOfThePcKeyboard) {
  struct Case {
    KeyDown key;
    KeyCode code;
  };
  const Case cases[] = {
      {{Key::right}, KeyCode::extended('M')},
      {{Key::left}, KeyCode::extended('K')},
      {{Key::up}, KeyCode::extended('H')},
      {{Key::down}, KeyCode::extended('P')},
      {{Key::right, 0, true}, KeyCode::extended('M')},
      {{Key::up, 0, false, true}, KeyCode::extended(141)},
      {{Key::left, 0, false, true}, KeyCode::extended(115)},
      {{Key::right, 0, false, true}, KeyCode::extended(116)},
      {{Key::down, 0, false, true}, KeyCode::extended(145)},
      {{Key::up, 0, false, false, true}, KeyCode::extended(152)},
      {{Key::left, 0, false, false, true}, KeyCode::extended(155)},
      {{Key::right, 0, false, false, true}, KeyCode::extended(157)},
      {{Key::down, 0, false, false, true}, KeyCode::extended(160)},
      {{Key::enter}, KeyCode::ordinary(13)},
      {{Key::enter, 0, false, true}, KeyCode::ordinary(10)},
      {{Key::escape}, KeyCode::ordinary(27)},
      {{Key::character, ' '}, KeyCode::ordinary(' ')},
      {{Key::character, 'a'}, KeyCode::ordinary('a')},
      {{Key::character, 'A', true}, KeyCode::ordinary('A')},
      {{Key::character, '!', true}, KeyCode::ordinary('!')},
      {{Key::character, 'a', false, true}, KeyCode::ordinary(1)},
      {{Key::character, 'z', false, true}, KeyCode::ordinary(26)},
      {{Key::character, 'a', false, false, true}, KeyCode::extended(30)},
      {{Key::f1}, KeyCode::extended(59)},
      {{Key::f10}, KeyCode::extended(68)},
      {{Key::f11}, KeyCode::extended(133)},
      {{Key::f12}, KeyCode::extended(134)},
      {{Key::home}, KeyCode::extended(71)},
      {{Key::pageUp}, KeyCode::extended(73)},
      {{Key::end}, KeyCode::extended(79)},
      {{Key::pageDown}, KeyCode::extended(81)},
      {{Key::insert}, KeyCode::extended(82)},
      {{Key::del}, KeyCode::extended(83)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codeOf(c.key), c.code) << static_cast<int>(c.key.key) << " " << c.key.character;
  }
  for (const KeyDown& none : {KeyDown{Key::modifier, 0, true},
                              KeyDown{Key::modifier, 0, false, true}, KeyDown{Key::pause}}) {
    EXPECT_FALSE(console::keySlotFor(none).has_value());
  }
}

TEST(KeyCode, UpperCasingTouchesLettersInEitherCharacter) {
  EXPECT_EQ(KeyCode::ordinary('s').upperCased(), KeyCode::ordinary('S'));
  EXPECT_EQ(KeyCode::extended('p').upperCased(), KeyCode::extended('P'));
  EXPECT_EQ(KeyCode::ordinary('!').upperCased(), KeyCode::ordinary('!'));
}

TEST(KeyQueue, KeepsTheFirstFifteenKeysAndDropsTheRest) {
  Device d;
  for (int i = 0; i < 20; ++i) d.con.keyDown({Key::character, static_cast<char>('a' + i)});
  std::string read;
  for (KeyCode k = d.con.readKeyCode(); !k.empty(); k = d.con.readKeyCode()) read += k.view();
  EXPECT_EQ(read, "abcdefghijklmno");
}

TEST(ReadKeyCode, ReturnsTheRightArrowOnceThenEmpty) {
  Device d;
  d.con.keyDown({Key::right});
  EXPECT_EQ(d.con.readKeyCode().view(), std::string_view("\0M", 2));
  EXPECT_TRUE(d.con.readKeyCode().empty());
}

TEST(WaitForKey, WaitsForANewPressAndLeavesTheKeyQueued) {
  Device d;
  d.con.keyDown({Key::character, 'x'});
  d.backend.typeAt(500, 'y');
  d.con.waitForKey();
  EXPECT_GE(d.backend.elapsedMs(), 500);
  EXPECT_LT(d.backend.elapsedMs(), 510);
  EXPECT_EQ(d.con.readKeyCode(), KeyCode::ordinary('x'));
  EXPECT_EQ(d.con.readKeyCode(), KeyCode::ordinary('y'));
}

TEST(WaitForKey, AModifierAloneEndsTheWaitAndQueuesNothing) {
  Device d;
  d.backend.pressAt(100, {Key::modifier, 0, true});
  d.con.waitForKey();
  EXPECT_LT(d.backend.elapsedMs(), 110);
  EXPECT_TRUE(d.con.readKeyCode().empty());
}

TEST(PauseSeconds, EndsAfterItsTimeOrAtAKey) {
  Device d;
  d.con.pauseSeconds(1);
  EXPECT_DOUBLE_EQ(d.backend.elapsedMs(), 1000);
  d.backend.typeAt(1300, 'k');
  d.con.pauseSeconds(1);
  EXPECT_LT(d.backend.elapsedMs(), 1310);
}

TEST(PauseKey, SuspendsTheGameUntilTheNextKeyWhichIsNotQueued) {
  Device d;
  d.con.keyDown({Key::pause});
  d.backend.typeAt(700, 'q');
  d.con.pace(60);  // the pause holds the game at its next step
  EXPECT_GE(d.backend.elapsedMs(), 700);
  EXPECT_TRUE(d.con.readKeyCode().empty());
}

TEST(PauseKey, EndsAKeyWaitOrPauseLikeAnyKeyDownAndSoDoesTheKeyThatResumes) {
  Device d;
  d.backend.pressAt(100, {Key::pause});
  d.con.waitForKey();
  EXPECT_LT(d.backend.elapsedMs(), 110);
  EXPECT_TRUE(d.con.readKeyCode().empty());
  // Still paused: the next wait first holds until the resuming key, which is not queued.
  d.backend.typeAt(400, 'r');
  d.backend.pressAt(600, {Key::pause});
  d.backend.typeAt(800, 's');
  d.con.pauseSeconds(1);  // held to 400, then ended by the second Pause at 600
  EXPECT_GE(d.backend.elapsedMs(), 600);
  EXPECT_LT(d.backend.elapsedMs(), 610);
  EXPECT_TRUE(d.con.readKeyCode().empty());
  d.backend.typeAt(900, 't');
  d.con.pace(60);  // held until 's' resumes; 's' is not queued, 't' comes later
  EXPECT_GE(d.backend.elapsedMs(), 800);
  EXPECT_LT(d.backend.elapsedMs(), 900);
  EXPECT_TRUE(d.con.readKeyCode().empty());
}

TEST(CloseShortcuts, EndTheProgramWithStatusZero) {
  for (const KeyDown& key :
       {KeyDown{Key::f4, 0, false, false, true}, KeyDown{Key::breakKey, 0, false, true}}) {
    Device d;
    d.backend.pressAt(300, key);
    const int status = d.con.runGame([&] {
      for (;;) d.con.waitForKey();
    });
    EXPECT_EQ(status, 0);
    EXPECT_LT(d.backend.elapsedMs(), 310);
  }
}

TEST(EndProgram, DiscardsWaitingKeysPromptsOnRowTwentyFiveAndEndsOnANewKey) {
  Device d;
  d.con.drawBox(0, 0, 319, 199, 9, console::BoxStyle::filled);
  d.con.keyDown({Key::character, 'a'});
  d.backend.typeAt(1000, 'b');
  const int status = d.con.runGame([&] { d.con.endProgram(); });
  EXPECT_EQ(status, 0);
  EXPECT_GE(d.backend.elapsedMs(), 1000);
  EXPECT_LE(d.backend.elapsedMs(), 1101);
  EXPECT_EQ(d.con.text().cursorRow, 25);
  EXPECT_EQ(d.con.screen().at(2, 192), 15);   // 'P' top row 0xFC
  EXPECT_EQ(d.con.screen().at(7, 192), 0);    // the glyph's background
  EXPECT_EQ(d.con.screen().at(300, 199), 0);  // row 25 cleared beyond the prompt
  EXPECT_EQ(d.con.screen().at(300, 191), 9);  // rows 1 to 24 keep their picture
}

TEST(Clock, StepsInEighteenPointTwoTicksAndRestartsAtMidnight) {
  EXPECT_FLOAT_EQ(console::clockSeconds(0, 0), 0.0f);
  EXPECT_EQ(console::clockSeconds(0, 20), console::clockSeconds(0, 0));
  EXPECT_FLOAT_EQ(console::clockSeconds(0, 55), static_cast<float>(1 / 18.2));
  EXPECT_FLOAT_EQ(console::clockSeconds(43200, 0), 43200.0f);
  const float beforeMidnight = console::clockSeconds(86399, 900);
  const float afterMidnight = console::clockSeconds(86399, 1100);
  EXPECT_GT(beforeMidnight, 86399.0f);
  EXPECT_LT(afterMidnight, 1.0f);
  EXPECT_GT(console::steadyClockSeconds(86399, 1100), beforeMidnight);
}

TEST(Random, MatchesTheWorkedExampleAndKeepsTheLowByteOnReseed) {
  console::RandomGenerator r;
  EXPECT_FLOAT_EQ(r.next(), 0.7055475f);
  EXPECT_EQ(r.state, 11837123u);
  console::RandomGenerator a, b;
  a.state = 0x123456;
  b.state = 0xABCD56;
  a.seed(12345.678);
  b.seed(12345.678);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.next(), b.next());
  console::RandomGenerator c;
  c.state = 0xFFFFFF;
  c.seed(1.0);  // upper half of 1.0 is 0x3FF00000: h ^ h >> 16 = 0x3FF03FF0
  EXPECT_EQ(c.state, (0x3FF0u << 8) | 0xFFu);
}

TEST(ToneShape, CountsFramesAndTrimsBeforeTheLastRisingCrossing) {
  struct Case {
    double frequency, ticks;
    int untrimmed, frames;
  };
  const Case cases[] = {
      {100, 0.1, 242, 1},     // shorter than a period: one silent frame
      {2000, 0.2, 484, 464},  // 22.05 frames a period: crossings at 1 + 22.05 k
      {0, 1, 2423, 2423},     // silence, no crossing
      {400, 0.4, 969, 883},
  };
  for (const Case& c : cases) {
    const console::ToneShape shape = console::shapeOfTone(c.frequency, c.ticks);
    EXPECT_EQ(shape.untrimmedFrames, c.untrimmed) << c.frequency;
    EXPECT_EQ(shape.frames, c.frames) << c.frequency;
  }
}

TEST(TriangleWave, RisesToFullScaleAndFallsBack) {
  console::TriangleWave wave(11025);  // a step of 1.0 a frame
  const std::array<int, 6> expected{0, 32767, 0, -32767, 0, 32767};
  for (int s : expected) EXPECT_EQ(wave.next(), s);
}

TEST(ToneWait, OnlyTonesOfAtLeast265MsWait) {
  EXPECT_EQ(console::toneWaitMs(9692, 0), 0);                        // 4 ticks: 219 ms
  EXPECT_EQ(console::toneWaitMs(44100, 0), 950 - 250);               // one second
  EXPECT_EQ(console::toneWaitMs(44100, 4096 * 3), 700);              // 278 ms queued counts as 0
  EXPECT_EQ(console::toneWaitMs(44100, 4096 * 5), 700 + 440 - 250);  // 464 ms queued
}

TEST(PlayTone, RefusesArgumentsOutOfRangeAndAcceptsSilenceAndZeroLength) {
  Device d;
  struct Case {
    float frequency, ticks;
    bool refused, played;
  };
  const Case cases[] = {{30, 1, true, false},      {400, -1, true, false}, {32768, 1, true, false},
                        {400, 65536, true, false}, {0, 1, false, true},    {400, 0, false, false},
                        {37, 1, false, true}};
  for (const Case& c : cases) {
    const auto reports = d.backend.reports.size();
    const auto tones = d.backend.tones.size();
    d.con.playTone(c.frequency, c.ticks);
    d.con.endStep();
    EXPECT_EQ(d.backend.reports.size() - reports, c.refused ? 1u : 0u) << c.frequency;
    EXPECT_EQ(d.backend.tones.size() - tones, c.played ? 1u : 0u) << c.frequency;
  }
}

TEST(ToneStream, HandsEachToneOverAtItsRealLengthWhenTheGameNextWaits) {
  Device d;
  d.con.sleepUntil(50);
  d.con.playTone(400, 0.4);  // 969 frames, trimmed to 883
  EXPECT_TRUE(d.backend.blockTimesMs.empty());
  // The next wait hands the tone over at once, with nothing in front of it or after it.
  d.con.sleepUntil(60);
  ASSERT_EQ(d.backend.blockTimesMs, std::vector<double>{50});
  const console::ToneBlock& block = d.backend.lastBlock;
  EXPECT_EQ(block.frames, 883);
  EXPECT_EQ(block.startFrame, 50 * 441 / 10);
  EXPECT_EQ(block.samples[0], 0);
  EXPECT_GT(block.samples[2 * 10], 0);
  EXPECT_EQ(block.samples[2 * 10], block.samples[2 * 10 + 1]);
}

TEST(PlayTone, ALongToneWaitsByTheRuleAndOutlastsTheStreamsBuffer) {
  Device d;
  d.con.playTone(400, 100);  // about 5.5 s: more than the ready blocks hold at once
  const console::ToneShape shape = console::shapeOfTone(400, 100);
  const int toneMs = static_cast<int>(static_cast<std::int64_t>(shape.frames) * 1000 / 44100);
  EXPECT_GE(d.backend.elapsedMs(), static_cast<int>(0.95 * toneMs) - 250);
  EXPECT_LT(d.backend.elapsedMs(), toneMs);
}

TEST(ToneStream, TonesPlayedBeforeOneWaitFollowEachOtherInOneBlock) {
  Device d;
  d.con.playTone(400, 0.4);
  d.con.playTone(400, 0.4);
  d.con.sleepUntil(1);
  ASSERT_EQ(d.backend.blockTimesMs, std::vector<double>{0});
  EXPECT_EQ(d.backend.lastBlock.frames, 2 * 883);
  EXPECT_EQ(d.backend.lastBlock.samples[2 * 883], 0);
  EXPECT_GT(d.backend.lastBlock.samples[2 * (883 + 10)], 0);
}

TEST(ToneStream, ADeviceStartsABlockWhenItGetsItOrRightAfterTheOneItIsPlaying) {
  Device d;
  d.con.playTone(400, 3);  // 7,267 frames, 165 ms: a full block and the rest
  d.con.sleepUntil(10);
  d.con.playTone(400, 0.4);
  d.con.sleepUntil(500);
  d.con.playTone(400, 0.4);
  d.con.sleepUntil(501);
  ASSERT_EQ(d.backend.blockTimesMs, (std::vector<double>{0, 0, 10, 500}));
  const int longTone = console::shapeOfTone(400, 3).frames;
  EXPECT_EQ(d.backend.blockStartFrames, (std::vector<std::int64_t>{0, 4096, longTone, 22050}));
}

}  // namespace
