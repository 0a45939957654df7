// Logical time in the window: a session recorded there replays in the runner to the same trace
// and picture, a replay in the window shows the runner's pictures, and keys are met at the
// logical moment they arrived; and the session's outputs: ones that cannot be written, and a
// FIFO that waits for its reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "window_fixture.h"

using namespace tests::window;

namespace {

// The logical time a trace line starts with ("t=1234.567 ..."), in microseconds.
std::int64_t traceUs(const std::string& line) {
  return microseconds(line.substr(2, line.find(' ') - 2));
}

}  // namespace

TEST_F(WindowTest, ASessionWithHeldKeysReplaysInTheRunnerToTheSameTraceAndPicture) {
  ASSERT_TRUE(autoRepeatOn(xvfb_->name()));
  const std::string recording = dir_ + "/session.script";
  const std::string windowTrace = dir_ + "/window.trace";
  unsigned long window = 0;
  auto game = start({kGame, "--record", recording, "--trace", windowTrace}, &window);
  ASSERT_NE(window, 0u);
  KeyWatch watch(xvfb_->name(), window);
  // Through the X server's own keyboard, so that the server repeats the held keys too.
  const std::string id = std::to_string(window);
  shell("xdotool windowfocus " + id + " mousemove --window " + id + " 100 100");
  // PLAY GAME, past the level's banner; walk right with a jump on the way, then left.
  shell("xdotool key Return");
  sleepMs(300);
  shell("xdotool key space");
  sleepMs(300);
  shell("xdotool keydown Right");
  sleepMs(700);
  shell("xdotool key space");
  sleepMs(800);
  shell("xdotool keyup Right keydown Left");
  sleepMs(500);
  shell("xdotool keyup Left");
  // "*" gives up a life: the level starts again and waits on its banner, a picture that stays.
  shell("xdotool key asterisk");
  const auto shown = settledPicture(window, 400, 5000);
  ASSERT_FALSE(shown.empty()) << "the window's picture did not settle";
  shell("xdotool key alt+F4");
  ASSERT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
  EXPECT_GT(watch.presses("Right"), 5) << "the X server did not repeat the held key";

  // Each held arrow reaches the recording as one press and one release.
  const std::string script = readText(recording);
  std::map<std::string, std::vector<std::int64_t>> heldUs;
  for (const TimedLine& line : timedLines(script)) {
    for (const char* arrow : {"right", "left"}) {
      if (line.text == std::string("press ") + arrow ||
          line.text == std::string("release ") + arrow)
        heldUs[arrow].push_back(line.us);
    }
  }
  ASSERT_EQ(heldUs["right"].size(), 2u) << script;
  ASSERT_EQ(heldUs["left"].size(), 2u) << script;

  // Every step tone comes at most two play passes (2 ms each) after a key-down of the held
  // arrow: its press, then the game's own repeats. (A pass reads one key; a tapped key may
  // be waiting before it.)
  const std::string trace = readText(windowTrace);
  int steps = 0;
  for (const std::string& line : lines(trace)) {
    if (line.find(" tone 200 0.4 ") == std::string::npos) continue;
    const std::int64_t at = traceUs(line);
    std::optional<std::int64_t> offset;
    for (const auto& [arrow, us] : heldUs) {
      if (at >= us[0] && at < us[1] + 5000) offset = at - us[0];
    }
    ASSERT_TRUE(offset.has_value()) << "a step while no arrow was held: " << line;
    const std::int64_t keyDown = lastKeyDownOffsetUs(*offset);
    EXPECT_LT(*offset - keyDown, 5000) << line << " is not just after a key-down of its arrow";
    ++steps;
  }
  EXPECT_GE(steps, 10) << trace;

  // The runner replays the recording to the same trace and the window's last picture.
  expectReplaysHeadless(script, trace, shown);
}

namespace {

// Runs `script` in the runner and returns the shot it writes to `shot` (empty on failure).
std::vector<std::uint8_t> runnerShot(const std::string& script, const std::string& shot) {
  Process runner({kHeadless, script});
  EXPECT_EQ(runner.wait(30000), std::optional<int>(0)) << runner.err();
  return readShot(shot);
}

}  // namespace

TEST_F(WindowTest, AReplayShowsTheRunnersPictureOfTheSameScript) {
  // PLAY GAME, a walk with a held arrow, a life given up: the level's banner, which stays.
  const std::string shot = dir_ + "/runner.png";
  const std::string script = writeFile(dir_ + "/replay.script",
                                       "wait 200\nkey enter\nwait 300\nkey space\nwait 300\n"
                                       "press right\nwait 600\nrelease right\nkey *\nwait 1000\n"
                                       "shot " +
                                           shot + "\nwait 600000\n");
  const auto expected = runnerShot(script, shot);
  ASSERT_FALSE(expected.empty());

  unsigned long window = 0;
  auto game = start({kGame, "--replay", script}, &window);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(waitForPicture(window, expected, 10000), 0);
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
}

// A recording made where the player's save was level 2, score 700, loading it and saving at
// once, replayed in the window where the player's saved game is another: the runner's trace,
// and the player's file as it was.
TEST_F(WindowTest, AReplayPlaysTheRecordedSavedGameAndLeavesThePlayersAlone) {
  const std::string recorded = dir_ + "/recorded";
  for (const std::string& folder :
       {recorded, recorded + "/kerbo2", dir_ + "/data", dir_ + "/data/kerbo2"})
    mkdir(folder.c_str(), 0700);
  writeFile(recorded + "/kerbo2/SAVED.BAS", "2\r\n3\r\n700\r\n");
  const std::string session =
      writeFile(dir_ + "/session.script",
                "wait 200\nkey down enter\nwait 300\nkey space\nwait 100\nkey s\nwait 1200\n"
                "key esc\nwait 300\nkey down enter\nwait 300\nclose\n");
  const std::string recording = dir_ + "/rec.script", runnerTrace = dir_ + "/runner.trace";
  Process runner({kHeadless, "--record", recording, "--trace", runnerTrace, session},
                 {{"XDG_DATA_HOME", recorded}});
  ASSERT_EQ(runner.wait(30000), std::optional<int>(0)) << runner.err();
  ASSERT_NE(readText(runnerTrace).find(" state level=2 lives=3 score=700 "), std::string::npos);

  const std::string saved = writeFile(dir_ + "/data/kerbo2/SAVED.BAS", "5\r\n1\r\n40\r\n");
  const std::string windowTrace = dir_ + "/window.trace";
  unsigned long window = 0;
  auto game = start({kGame, "--replay", recording, "--trace", windowTrace}, &window);
  ASSERT_NE(window, 0u);
  // The replay's trace is written whole as the run is played ahead; the viewer then shows the
  // replay and holds at its end until the player closes the window.
  EXPECT_EQ(readText(windowTrace), readText(runnerTrace));
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(15000), std::optional<int>(0)) << game->err();
  EXPECT_EQ(readText(saved), "5\r\n1\r\n40\r\n");
}

TEST_F(WindowTest, TheFirstFrameEqualsTheRunnersShotOfTheTitle) {
  // Pause at time 0 holds the game right after the title's first pass.
  const std::string shot = dir_ + "/runner.png";
  const std::string script =
      writeFile(dir_ + "/pause.script", "key pause\nshot " + shot + "\nwait 600000\n");
  const auto expected = runnerShot(script, shot);
  ASSERT_FALSE(expected.empty());

  unsigned long window = 0;
  auto game = start({kGame, "--replay", script}, &window);
  ASSERT_NE(window, 0u);
  // The window draws its own "PAUSED" box over the middle; every other pixel is the game's.
  int outside = -1, inside = 0;
  const auto begun = std::chrono::steady_clock::now();
  while ((outside != 0 || inside == 0) && msSince(begun) < 5000) {
    const auto picture = capture(window, 320, 200);
    outside = differingPixels(picture, expected, kPausedBox);
    inside = differingPixels(picture, expected) - outside;
    if (outside != 0 || inside == 0) sleepMs(50);
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 100) << "no PAUSED box";
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
}

TEST_F(WindowTest, AKeyArrivingBetweenPassesIsReadByTheVeryNextPass) {
  const std::string recording = dir_ + "/passes.script";
  unsigned long window = 0;
  auto probe = start({kProbe, "passes", "--record", recording}, &window);
  ASSERT_NE(window, 0u);
  // The probe's passes lie 250 ms apart in logical time, and it sleeps between them; taps a
  // third of a second apart fall anywhere between two passes, one tap between each two.
  for (const char* key : {"a", "b", "c", "d"}) {
    sendKeys(window, key);
    sleepMs(330);
  }
  ASSERT_TRUE(probe->waitForOutput("read 100 at", 5000)) << probe->out();
  std::map<std::string, std::int64_t> pressedUs;  // by the code the key gives
  for (const TimedLine& line : timedLines(readText(recording))) {
    if (line.text.size() == 7 && line.text.rfind("press ", 0) == 0)
      pressedUs[std::to_string(static_cast<int>(line.text[6]))] = line.us;
  }
  const auto reads = lines(probe->out());
  ASSERT_EQ(reads.size(), 4u) << probe->out();
  for (const std::string& read : reads) {
    std::istringstream words(read);
    std::string verb, code, at, ms;
    words >> verb >> code >> at >> ms;
    ASSERT_EQ(pressedUs.count(code), 1u) << read << "\n" << readText(recording);
    const std::int64_t stamp = pressedUs[code];
    const std::int64_t firstPass = (stamp + 249'999) / 250'000 * 250'000;
    EXPECT_EQ(microseconds(ms), firstPass) << read << ", pressed at " << stamp << " us";
  }
}

TEST_F(WindowTest, ARecordingAndATraceThatCannotBeWrittenSayItOnceEachAndEndWithStatus1) {
  unsigned long window = 0;
  auto game = start({kGame, "--record", "/dev/full", "--trace", "/dev/full"}, &window);
  ASSERT_NE(window, 0u);
  // Keys are recorded, and traced with state lines: more writes that fail.
  sendKeys(window, "Down Up");
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(5000), std::optional<int>(1)) << game->err();
  int warnings = 0;
  for (const std::string& line : lines(game->err()))
    warnings += line ==
                "kerbo2: cannot write /dev/full: No space left on device; it ends at its "
                "last whole line";
  EXPECT_EQ(warnings, 2) << game->err();
}

// An output FIFO that no program reads yet holds neither the window nor its close: the window
// shows, standard error says what it waits for, and Alt+F4 ends the program at once with status
// 1 (nothing was written). A reader that comes gets the session from its start; one that goes
// is a failed output: one line naming it, the game goes on, status 1.
TEST_F(WindowTest, AnOutputFifoWaitsForItsReaderWithTheWindowShownAndItsReaderMayGo) {
  const std::string fifo = dir_ + "/record.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    Process game({kGame, "--record", fifo}, windowEnv({}));
    const unsigned long window = findWindow("Untitled", 10000);
    ASSERT_NE(window, 0u) << game.err();
    const auto begun = std::chrono::steady_clock::now();
    while (game.err().empty() && msSince(begun) < 5000) sleepMs(20);
    EXPECT_EQ(lines(game.err())[0], "kerbo2: waiting for a program to read " + fifo);
    // No first frame says when the window listens to the keyboard: the close is sent until
    // it is heard.
    std::optional<int> status;
    for (int i = 0; i < 10 && !status; ++i) {
      sendKeys(window, "alt+F4");
      status = game.wait(1000);
    }
    EXPECT_EQ(status, std::optional<int>(1)) << game.err();
    expectNoSanitizerReport(game);
  }

  Process game({kGame, "--record", fifo}, windowEnv({}));
  const unsigned long window = findWindow("Untitled", 10000);
  ASSERT_NE(window, 0u) << game.err();
  // The reader takes the recording's start and goes.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string start;
  char bytes[256];
  for (ssize_t n; start.find("saved-game ") == std::string::npos &&
                  (n = ::read(reader, bytes, sizeof bytes)) > 0;)
    start.append(bytes, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_EQ(start.rfind("# kerbo2 recording", 0), 0u) << start;
  EXPECT_TRUE(waitForSize(window, 320, 200, 10000)) << "the game did not start";
  // The next key's lines find no reader.
  sendKeys(window, "Down");
  const auto begun = std::chrono::steady_clock::now();
  while (game.err().find("Broken pipe") == std::string::npos && msSince(begun) < 5000) sleepMs(20);
  EXPECT_TRUE(game.running());
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game.wait(5000), std::optional<int>(1)) << game.err();
  const std::string said = game.err();
  EXPECT_NE(said.find("\nkerbo2: cannot write " + fifo + ": Broken pipe; "), std::string::npos)
      << said;
  // The wait and the failure, each once.
  const auto named = lines(said);
  EXPECT_EQ(std::count_if(named.begin(), named.end(),
                          [&](const std::string& line) { return line.find(fifo) != line.npos; }),
            2)
      << said;
  expectNoSanitizerReport(game);
}

// The replay viewer in the window: paused, then taken to its end, 5 seconds back, its start and
// 5 seconds on; each moment shows the runner's picture of it (the window's own PAUSED box and the
// timeline over the bottom rows aside).
TEST_F(WindowTest, AReplayTakenToEachMomentAskedForShowsTheRunnersPictureOfIt) {
  const std::string startTime = "start-time 12:00:00\n";
  const std::string first =
      "wait 300\nkey enter\nwait 300\nkey space\nwait 200\npress right\nwait 1500\n"
      "release right\nwait 2700\n";
  const std::string rest = "press left\nwait 600\nrelease left\nwait 4400\n";
  const std::string script = writeFile(dir_ + "/walk.script", startTime + first + rest);
  // The runner's picture at 0, 5 and 10 seconds: a shot where the script's waits reach each.
  std::map<double, std::vector<std::uint8_t>> expected;
  for (const auto& [ms, before, after] :
       {std::tuple<double, std::string, std::string>{0, "", first + rest},
        {5000, first, rest},
        {10000, first + rest, ""}}) {
    const std::string shot = dir_ + "/at-" + std::to_string(static_cast<int>(ms)) + ".png";
    expected[ms] = runnerShot(
        writeFile(shot + ".script", startTime + before + "shot " + shot + "\n" + after), shot);
    ASSERT_FALSE(expected[ms].empty());
  }
  // (Each moment's picture is its own.)
  ASSERT_GT(differingPixels(expected[0], expected[5000]), 1000);
  ASSERT_GT(differingPixels(expected[5000], expected[10000]), 10);
  unsigned long window = 0;
  auto game = start({kGame, "--replay", script}, &window);
  ASSERT_NE(window, 0u);
  constexpr Rect kTimeline{0, 178, 320, 22};
  const auto shows = [&](double ms) {
    int outside = -1;
    const auto begun = std::chrono::steady_clock::now();
    while (outside != 0 && msSince(begun) < 5000) {
      const auto picture = capture(window, 320, 200);
      outside = differingPixels(picture, expected[ms]) -
                differingPixels(picture, expected[ms], kPausedBox) -
                differingPixels(picture, expected[ms], kTimeline);
      if (outside != 0) sleepMs(50);
    }
    return outside == 0;
  };
  sendKeys(window, "space");
  for (const auto& [key, ms] : {std::pair<const char*, double>{"End", 10000},
                                {"Left", 5000},
                                {"Home", 0},
                                {"Right", 5000},
                                {"End", 10000}}) {
    sendKeys(window, key);
    EXPECT_TRUE(shows(ms)) << key << " to " << ms << " ms";
  }
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
}

// Esc leaves a replay for a fresh game of the player's own in the same window: its title is
// the game's again, the game plays from its title menu, and a machine without sound says so
// once for the whole program.
TEST_F(WindowTest, LeavingAReplayStartsAFreshGameInTheSameWindow) {
  const std::string script = writeFile(dir_ + "/short.script", "wait 300\nkey enter\nwait 2000\n");
  unsigned long window = 0;
  auto game = start({kGame, "--replay", script}, &window, {{"ALSOFT_DRIVERS", "none"}});
  ASSERT_NE(window, 0u);
  sendKeys(window, "Escape");
  EXPECT_TRUE(waitUntil([&] { return findWindow("Untitled", 0) == window; }, 5000))
      << "the window is not the game's again";
  sleepMs(300);
  sendKeys(window, "Return");
  sleepMs(300);
  sendKeys(window, "space");
  EXPECT_TRUE(areaChanges(window, kTimeArea, 5000)) << "PLAY GAME did not start a level";
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
  EXPECT_EQ(
      lines(game->err()),
      std::vector<std::string>{"kerbo2: no audio device could be opened; running without sound"});
}
