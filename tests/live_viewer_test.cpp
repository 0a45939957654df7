// The replay viewer: every moment it is taken to shows the picture and the game's values the
// runner has at that moment, forward and back, paused; its timeline; its trace is the runner's
// whatever it is asked; and its commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless/headless_backend.h"
#include "console/live/session.h"
#include "console/live/viewer.h"
#include "shell/shell.h"
#include "tests/level_run.h"
#include "tests/live_platform.h"

using namespace console;
using namespace console::live;

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Level 1 played with held keys, from a saved game of level 1 that the replay carries: about
// 30 s of play that finishes the level.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kerbo2-viewer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    scriptPath_ = dir_ / "replay.txt";
    std::ofstream(scriptPath_, std::ios::binary)
        << "saved-game file 1\\r\\n3\\r\\n0\\r\\n\n"
        << readFile(fs::path(KERBO2_LEVEL_SCRIPTS) / "01-held.txt");
    // The runner's copy of the script: its saved game is set up as a recording's would be.
    std::string error;
    ASSERT_TRUE(tests::readScript(fs::path(KERBO2_LEVEL_SCRIPTS) / "01-held.txt", level_, error))
        << error;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The runner's screen and state line at each of `moments` (ms): a dump and a state command
  // at each, in the one run.
  struct Seen {
    std::string screen;
    std::string state;
  };
  std::vector<Seen> runnerAt(const std::vector<double>& moments) {
    tests::LevelScript script = level_;
    std::vector<std::string> dumps;
    for (std::size_t i = 0; i < moments.size(); ++i)
      dumps.push_back((dir_ / std::to_string(i)).string());
    for (std::size_t i = 0; i < moments.size(); ++i) {
      ScriptCommand dump;
      dump.kind = ScriptCommand::Kind::dump;
      dump.path = dumps[i];
      ScriptCommand state;
      state.kind = ScriptCommand::Kind::state;
      const auto atUs = static_cast<std::int64_t>(moments[i] * 1000.0);
      script.timeline.push_back({atUs, 0, dump});
      script.timeline.push_back({atUs, 0, state});
    }
    std::vector<std::string> states;
    headless::HeadlessBackend backend(tests::commandsOf(script), {});
    ConsoleDevice con(backend);
    shell::Program program;
    SessionSetup setup;
    Script carried;
    carried.savedGameLines = true;
    carried.savedGameAtStart = SavedGameFound{std::nullopt, "1\r\n3\r\n0\r\n"};
    setup.script = &carried;
    setup.playedBy = ScriptPlayedBy::runner;
    setup.stateSource = [&program] { return program.stateLine(); };
    OutputRefused refused;
    EXPECT_TRUE(setUpSession(con, setup, refused));
    con.trace().observe([&states](double, std::string_view line) {
      if (line.rfind("state ", 0) == 0) states.emplace_back(line);
    });
    con.runGame([&] { program.start(con); });
    backend.finish();
    // The state lines come in the order of their moments.
    std::vector<std::size_t> order(moments.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return moments[a] < moments[b]; });
    std::vector<Seen> seen(moments.size());
    for (std::size_t k = 0; k < order.size(); ++k)
      seen[order[k]] = {readFile(dumps[order[k]]), k < states.size() ? states[k] : ""};
    return seen;
  }

  // The fixture's replay, read as a recording is.
  Script replay() const {
    std::ifstream in(scriptPath_, std::ios::binary);
    Script script;
    std::string error;
    EXPECT_TRUE(parseScript(in, script, error)) << error;
    return script;
  }

  // The replay in a live session, paused and taken to each of `moments` in turn: what it shows
  // there and the game's values, each once the viewer stands there.
  struct Viewed {
    std::string screen;
    std::string state;
    double atMs = -1;
  };
  std::vector<Viewed> viewerAt(const std::vector<double>& moments, const std::string& trace = {}) {
    tests::TestPlatform platform;
    platform.takesScreens = true;
    tests::TestView view;
    Session session(platform, view);
    shell::Program program;
    SessionStart start;
    start.replay = replay();
    start.tracePath = trace;
    start.stateSource = [&program] { return program.stateLine(); };
    OutputRefused refused;
    EXPECT_TRUE(session.start(std::move(start), refused));

    std::vector<Viewed> viewed;
    const auto look = [&] {
      Viewed v;
      v.screen.assign(platform.screen.begin(), platform.screen.end());
      char line[160];
      const StateLine s = program.stateLine();
      std::snprintf(
          line, sizeof line, "state level=%g lives=%g score=%g life=%g time=%g x=%g y=%g scroll=%g",
          static_cast<double>(s.level), static_cast<double>(s.lives), static_cast<double>(s.score),
          static_cast<double>(s.life), static_cast<double>(s.time), static_cast<double>(s.x),
          static_cast<double>(s.y), static_cast<double>(s.scroll));
      v.state = line;
      v.atMs = session.viewer()->state().atMs;
      viewed.push_back(v);
    };
    platform.at(50, [&] {
      session.viewerCommand(ViewerCommand::togglePause);
      session.viewer()->seek(moments[0]);
    });
    for (std::size_t i = 1; i <= moments.size(); ++i) {
      platform.at(50.0 + 10.0 * static_cast<double>(i), [&, i] {
        look();
        if (i < moments.size()) {
          session.viewer()->seek(moments[i]);
        } else {
          session.close();
        }
      });
    }
    session.run(program);
    return viewed;
  }

  double endMs() const { return static_cast<double>(level_.endUs) / 1000.0; }

  fs::path dir_;
  fs::path scriptPath_;
  tests::LevelScript level_;
};

TEST_F(ViewerTest, EveryMomentForwardAndBackIsTheRunnersPictureAndValues) {
  // Forward, back past key frames, to the same moment twice, the start, the end and back again,
  // a frame's step either way, and the moments level 1 starts and ends at (the game draws then:
  // a moment shows what it begins with).
  const std::vector<double> moments = {7000.0,  19000.5, 3000.25, 3000.25, 0.0,     21123.0,
                                       endMs(), 12000.0, 12016.0, 11984.0, 400.001, 22352.002};
  const std::vector<Seen> runner = runnerAt(moments);
  const std::vector<Viewed> viewed = viewerAt(moments);
  ASSERT_EQ(viewed.size(), moments.size());
  for (std::size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE("at " + std::to_string(moments[i]) + " ms");
    ASSERT_EQ(runner[i].screen.size(), static_cast<std::size_t>(kScreenPixels));
    EXPECT_TRUE(viewed[i].screen == runner[i].screen) << "the picture differs";
    // The runner's state line prints numbers without their leading space; so does this one.
    EXPECT_EQ(viewed[i].state, runner[i].state);
    EXPECT_EQ(viewed[i].atMs, moments[i]);
  }
  // A moment past the end shows the end.
  const std::vector<Viewed> past = viewerAt({endMs() + 5000.0});
  ASSERT_EQ(past.size(), 1u);
  EXPECT_EQ(past[0].atMs, endMs());
  EXPECT_TRUE(past[0].screen == runner[6].screen);
}

TEST_F(ViewerTest, TheTraceIsTheRunnersWhateverTheViewerIsAsked) {
  const fs::path runnerTrace = dir_ / "runner.trace";
  {
    tests::LevelScript script = level_;
    headless::HeadlessBackend backend(tests::commandsOf(script), {});
    ConsoleDevice con(backend);
    shell::Program program;
    Script carried;
    carried.savedGameLines = true;
    carried.savedGameAtStart = SavedGameFound{std::nullopt, "1\r\n3\r\n0\r\n"};
    SessionSetup setup;
    setup.script = &carried;
    setup.tracePath = runnerTrace.string();
    setup.stateSource = [&program] { return program.stateLine(); };
    OutputRefused refused;
    ASSERT_TRUE(setUpSession(con, setup, refused));
    con.runGame([&] { program.start(con); });
  }
  const fs::path viewerTrace = dir_ / "viewer.trace";
  viewerAt({20000.0, 1000.0, endMs(), 5000.0}, viewerTrace.string());
  const std::string expected = readFile(runnerTrace);
  ASSERT_NE(expected.find(" exit 0"), std::string::npos);
  EXPECT_EQ(readFile(viewerTrace), expected);
}

TEST_F(ViewerTest, TheTimelineHasTheRunsLengthAndItsMarksAndTheCommandsMoveAlongIt) {
  tests::TestPlatform platform;
  tests::TestView view;
  Session session(platform, view);
  shell::Program program;
  SessionStart start;
  start.replay = replay();
  OutputRefused refused;
  ASSERT_TRUE(session.start(std::move(start), refused));
  Viewer& viewer = *session.viewer();

  std::vector<TimelineEntry> marks;
  std::vector<double> seen;
  const std::vector<ViewerCommand> commands = {
      ViewerCommand::nextMark,     ViewerCommand::nextMark,    ViewerCommand::stepForward,
      ViewerCommand::stepBack,     ViewerCommand::jumpForward, ViewerCommand::previousMark,
      ViewerCommand::previousMark, ViewerCommand::jumpBack,    ViewerCommand::toEnd,
      ViewerCommand::previousMark, ViewerCommand::toStart,     ViewerCommand::faster,
      ViewerCommand::faster,       ViewerCommand::slower};
  platform.at(50, [&] {
    marks = viewer.marks();
    session.viewerCommand(ViewerCommand::togglePause);
  });
  for (std::size_t i = 0; i < commands.size(); ++i) {
    platform.at(60.0 + 10.0 * static_cast<double>(i), [&, i] {
      if (i > 0) seen.push_back(viewer.state().atMs);
      session.viewerCommand(commands[i]);
    });
  }
  platform.at(60.0 + 10.0 * static_cast<double>(commands.size()), [&] {
    seen.push_back(viewer.state().atMs);
    EXPECT_EQ(viewer.state().speed, 2.0);
    session.close();
  });
  session.run(program);

  // Level 1 begins after LOAD GAME, ends at the right edge, and level 2's banner follows.
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].kind, TimelineMark::levelStart);
  EXPECT_EQ(marks[0].text, "DUNGEON");
  EXPECT_EQ(marks[1].kind, TimelineMark::levelEnd);
  EXPECT_EQ(marks[2].kind, TimelineMark::levelStart);
  EXPECT_EQ(marks[2].text, "IN THE LONG RUN");
  EXPECT_EQ(marks[1].ms, marks[2].ms);
  EXPECT_EQ(viewer.state().endMs, endMs());

  // The run ends less than a second after level 1 does: from the end, that mark counts as
  // just passed, and the previous one is level 1's start. Jumps stop at the start and the end.
  const double first = marks[0].ms, end = marks[1].ms;
  ASSERT_LT(endMs() - end, kPassedMarkMs);
  ASSERT_GT(endMs() - end, kStepMs);
  const std::vector<double> expected = {first, end,     end + kStepMs, end, endMs(), first, 0.0,
                                        0.0,   endMs(), first,         0.0, 0.0,     0.0,   0.0};
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("after command " + std::to_string(i));
    EXPECT_NEAR(seen[i], expected[i], 1e-9);
  }
  EXPECT_EQ(view.notices, (std::vector<std::string>{"Replay 2x", "Replay 4x", "Replay 2x"}));
}

}  // namespace
