// The live back end of the window and the page, on a wall clock the test moves: how
// long it sleeps, when live inputs reach the game, a held replay, the question, and what it
// publishes.
#include "console/live/live_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "console/console.h"
#include "tests/live_platform.h"

using namespace console;
using namespace console::live;

namespace {

constexpr double kNoEnd = std::numeric_limits<double>::infinity();
constexpr double kGrid = 1000.0 / 30.0;

struct Live {
  tests::TestPlatform platform;
  LiveBackend backend{platform};
  ConsoleDevice con{backend};

  Input keyA() const {
    Input input;
    input.kind = Input::Kind::keyDown;
    input.key = {Key::character, 'a'};
    return input;
  }
};

TEST(LiveBackend, SleepsUntilTheWallClockReachesTheWaitsEndSharingWakeUpsOnAGrid) {
  struct Case {
    const char* name;
    double wallMs, untilMs, latestMs, rate;
    std::vector<double> sleeps;
  };
  const Case cases[] = {
      {"exactly", 0, 110, 110, 1, {110}},
      {"a wait that may end late ends on the grid", 0, 110, 1000, 1, {4 * kGrid}},
      {"but never past its latest moment", 0, 110, 120, 1, {120}},
      {"a wait of no end of its own", 0, 110, kNoEnd, 1, {4 * kGrid}},
      {"less than a quarter millisecond is not slept", 0, 0.2, 0.2, 1, {}},
      {"a game behind the wall clock catches up at once", 500, 100, 100, 1, {}},
      {"a replay shown twice as fast", 0, 100, 100, 2, {50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Live live;
    live.backend.setRate(c.rate);
    live.platform.nowMs = c.wallMs;
    EXPECT_TRUE(live.backend.waitUntil(c.untilMs, c.latestMs));
    ASSERT_EQ(live.platform.sleeps.size(), c.sleeps.size());
    for (std::size_t i = 0; i < c.sleeps.size(); ++i)
      EXPECT_DOUBLE_EQ(live.platform.sleeps[i], c.sleeps[i]);
  }
}

TEST(LiveBackend, WakeUpsThatFindNothingNewComeLessOftenUntilSomethingIsShownPlayedOrPressed) {
  Live live;
  // One pass a millisecond after the wall clock, each wait free to end late; the grid doubles
  // from 2 frames to 8 while the wake-ups are still.
  const auto pass = [&] { return live.backend.waitUntil(live.platform.nowMs + 1, kNoEnd); };
  struct Step {
    const char* name;
    std::function<void()> before;
    double sleptUntil;
  };
  const Step steps[] = {
      {"the first wake-up is on the fine grid", [] {}, kGrid},
      {"still: twice as coarse", [] {}, 2 * kGrid},
      {"still again: twice again", [] {}, 4 * kGrid},
      {"no coarser than 8 frames", [] {}, 8 * kGrid},
      {"a changed screen brings the fine grid back", [&] { live.con.setPixel(1, 1, 4); },
       9 * kGrid},
      {"still", [] {}, 10 * kGrid},
      {"a tone brings it back", [&] { live.backend.tonesReady(); }, 11 * kGrid},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    EXPECT_TRUE(pass());
    EXPECT_DOUBLE_EQ(live.platform.sleeps.back(), step.sleptUntil);
  }
  // A key during a still sleep ends it; the wait after it is on the fine grid again.
  EXPECT_TRUE(pass());
  EXPECT_DOUBLE_EQ(live.platform.sleeps.back(), 12 * kGrid);
  live.platform.at(12 * kGrid + 5, [&] { live.backend.push(live.keyA()); });
  EXPECT_FALSE(pass());
  live.backend.nextInputMs(0);  // the game stamps the key
  EXPECT_TRUE(pass());
  EXPECT_DOUBLE_EQ(live.platform.sleeps.back(), 13 * kGrid);
}

TEST(LiveBackend, AnInputReachesTheGameAtTheLogicalMomentItArrivedAt) {
  Live live;
  live.platform.at(1234.5678, [&] { live.backend.push(live.keyA()); });
  // The key ends the wait for a key at its arrival, to the whole microsecond after it.
  live.con.waitForKey();
  EXPECT_DOUBLE_EQ(live.con.nowMs(), 1234.568);
  EXPECT_EQ(live.con.readKeyCode(), KeyCode::ordinary('a'));
  // Once the end is asked for, no input is taken any more, and every wait ends.
  live.backend.requestEnd();
  live.backend.push(live.keyA());
  EXPECT_TRUE(live.backend.ending());
  bool keyRead = false;
  const int status = live.con.runGame([&] {
    live.con.waitForKey();
    keyRead = !live.con.readKeyCode().empty();
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(keyRead);
}

TEST(LiveBackend, AHeldReplayStandsStillShowsPausedAndGoesOnFromWhereItStood) {
  Live live;
  std::istringstream text("wait 1000\nkey a\nwait 1000\n");
  Script script;
  std::string error;
  ASSERT_TRUE(parseScript(text, script, error)) << error;
  live.backend.replay(std::move(script.commands), script.startSecondOfDay);
  bool pausedWhileHeld = false;
  live.platform.at(300, [&] { live.backend.hold(true); });
  live.platform.at(5000, [&] {
    pausedWhileHeld = live.platform.paused;
    live.backend.hold(false);
  });
  live.con.waitForKey();
  // 300 ms before the hold, 700 after it.
  EXPECT_DOUBLE_EQ(live.con.nowMs(), 1000);
  EXPECT_DOUBLE_EQ(live.platform.nowMs, 5700);
  EXPECT_TRUE(pausedWhileHeld);
  EXPECT_FALSE(live.platform.paused);
}

TEST(LiveBackend, TheQuestionWaitsForItsAnswerWhileLogicalTimeStandsStill) {
  Live live;
  const ErrorReport report{5, 10, errorMessage(5)};
  std::string shownWhileOpen;
  live.platform.at(2000, [&] {
    shownWhileOpen = live.platform.question;
    live.backend.answer(false);
  });
  EXPECT_FALSE(live.backend.askContinue(report));
  EXPECT_EQ(shownWhileOpen, "Unhandled Error #5");
  EXPECT_EQ(live.platform.question, "");
  // The game's next 10 ms take 10 ms from the answer.
  EXPECT_TRUE(live.backend.waitUntil(10, 10));
  EXPECT_DOUBLE_EQ(live.platform.nowMs, 2010);

  // The end answers No.
  live.platform.at(2500, [&] { live.backend.requestEnd(); });
  EXPECT_FALSE(live.backend.askContinue(report));
}

TEST(LiveBackend, PublishesTheScreenOnlyWhenItsPixelsChanged) {
  Live live;
  std::array<std::uint8_t, kScreenPixels> shown{};
  live.con.setPixel(5, 5, 9);
  live.backend.publish();
  EXPECT_EQ(live.platform.shows, 1);
  ASSERT_TRUE(live.backend.takeScreen(shown));
  EXPECT_EQ(shown[5 * kScreenWidth + 5], 9);
  EXPECT_FALSE(live.backend.takeScreen(shown));
  // Drawn again the same: nothing new to show.
  live.con.setPixel(5, 5, 9);
  live.backend.publish();
  EXPECT_EQ(live.platform.shows, 1);
  EXPECT_FALSE(live.backend.screenWaiting());
  live.con.setPixel(5, 5, 10);
  live.backend.publish();
  EXPECT_EQ(live.platform.shows, 2);
  EXPECT_TRUE(live.backend.screenWaiting());
}

}  // namespace
