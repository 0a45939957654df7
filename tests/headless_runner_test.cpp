// The headless runner's command line and script, and the sameness of its outputs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/headless/headless_backend.h"
#include "console/script.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int status = -1;
  std::string err;
};

class HeadlessRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kerbo2-runner-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  RunResult run(const std::string& args) const {
    const fs::path err = file("stderr.txt");
    const std::string command = "XDG_DATA_HOME='" + dir_.string() + "' " KERBO2_HEADLESS_BIN " " +
                                args + " 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(err)};
  }

  fs::path dir_;
};

TEST_F(HeadlessRunner, TheSameScriptGivesByteIdenticalOutputs) {
  write("script.txt",
        "# walk through the menu and play a little\n"
        "wait 500\n"
        "key down up enter\n"
        "wait 700.5\n"
        "key space\n"
        "wait 300\n"
        "key right right space\n"
        "wait 400\n"
        "state\n"
        "shot OUT.png\n"
        "dump OUT.dump\n");
  std::string outputs[2];
  for (int i = 0; i < 2; ++i) {
    std::string script = read(file("script.txt"));
    for (std::string::size_type at; (at = script.find("OUT")) != std::string::npos;)
      script.replace(at, 3, file("run" + std::to_string(i)).string());
    write("script" + std::to_string(i) + ".txt", script);
    const std::string p = file("run" + std::to_string(i)).string();
    const RunResult r = run("--wav '" + p + ".wav' --trace '" + p + ".trace' '" +
                            file("script" + std::to_string(i) + ".txt").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    outputs[i] = read(p + ".png") + read(p + ".dump") + read(p + ".wav") + read(p + ".trace");
    EXPECT_EQ(read(p + ".dump").size(), 64000u);
    EXPECT_NE(read(p + ".trace").find(" exit 0\n"), std::string::npos);
    EXPECT_NE(read(p + ".trace").find(" state level="), std::string::npos);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(HeadlessRunner, RefusesBadLinesAndOptionsBeforeRunning) {
  struct Case {
    std::string script, args, message;
  };
  const Case cases[] = {
      {"wait 10\nfly away\n", "", "line 2"},
      {"key nosuchkey\n", "", "line 1"},
      {"wait -5\n", "", "line 1"},
      {"wait\n", "", "line 1"},
      {"answer maybe\n", "", "line 1"},
      {"shot\n", "", "line 1"},
      {"state now\n", "", "line 1"},
      {"wait 1e12\n", "", "line 1"},
      {"wait 1e308\n", "", "line 1"},
      {"wait 99999999999999999999\n", "", "line 1"},
      {"wait 86400000.5\n", "", "line 1"},
      {"press\n", "", "line 1"},
      {"release nosuchkey\n", "", "line 1"},
      {"speed 0\n", "", "line 1"},
      {"wait 1\nstart-time 12:00:00\n", "", "line 2"},
      {"wait 1\n", "--start-time 25:00:00", "--start-time"},
      {"wait 1\n", "--start-time +1:00:00", "--start-time"},
      {"wait 1\n", "--play-rate 0", "--play-rate"},
      {"wait 1\n", "--bogus", "--bogus"},
  };
  for (const Case& c : cases) {
    write("bad.txt", c.script + "shot " + file("never.png").string() + "\n");
    const RunResult r = run(c.args + " '" + file("bad.txt").string() + "'");
    EXPECT_EQ(r.status, 2) << c.script << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(file("never.png")));
  }
  const RunResult none = run("");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 1) << none.err;
}

TEST_F(HeadlessRunner, SaysTheProjectsVersion) {
  const fs::path out = file("out.txt");
  const RunResult r = run("--version >'" + out.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read(out), "kerbo2-headless " KERBO2_VERSION "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(HeadlessRunner, ReadsTheScriptFromStandardInputAndEndsWithItsEnd) {
  const std::string trace = file("t.txt").string();
  const std::string command =
      "printf 'wait 250\\nstate\\n' | " KERBO2_HEADLESS_BIN " --trace '" + trace + "' -";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = read(trace);
  EXPECT_NE(text.find("t=250.000 state level=0 lives=0 score=0"), std::string::npos) << text;
  EXPECT_NE(text.find(" exit 0"), std::string::npos) << text;
}

// The trace lines of the step tone (200 Hz, 0.4 ticks), as their logical times.
std::vector<double> stepToneTimes(const std::string& trace) {
  std::vector<double> times;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" tone 200 0.4 ") != std::string::npos)
      times.push_back(std::stod(line.substr(2)));
  }
  return times;
}

TEST_F(HeadlessRunner, AHeldRightWalksAtTheRepeatRateUntilReleased) {
  // FLAT RUN, loaded from a saved game: a straight corridor from the start.
  fs::create_directories(file("kerbo2"));
  write("kerbo2/SAVED.BAS", "12\r\n3\r\n0\r\n");
  write("walk.txt",
        "wait 100\nkey down enter\nwait 100\nkey space\nwait 100\n"
        "press right\nwait 1000\nrelease right\nwait 500\nstate\n");
  const RunResult r =
      run("--trace '" + file("t.txt").string() + "' '" + file("walk.txt").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = read(file("t.txt"));
  const std::vector<double> steps = stepToneTimes(trace);
  ASSERT_EQ(steps.size(), 9u) << trace;  // the press, then 250, 350, ... 950 ms after it
  EXPECT_NEAR(steps[1] - steps[0], console::kRepeatDelayMs, 0.01);
  for (std::size_t i = 2; i < steps.size(); ++i)
    EXPECT_NEAR(steps[i] - steps[i - 1], console::kRepeatIntervalMs, 0.01);
  EXPECT_NE(trace.find("state level=12 lives=3 score=0 life=103 time=38 x=100 y=19"),
            std::string::npos)
      << trace;
}

TEST_F(HeadlessRunner, TheFirstPassFollowsTheSpaceBarInTheSameMillisecond) {
  write("go.txt", "wait 100\nkey enter\nwait 200\nkey space right\nwait 100\n");
  const RunResult r = run("--play-rate 1000 --trace '" + file("t.txt").string() + "' '" +
                          file("go.txt").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<double> steps = stepToneTimes(read(file("t.txt")));
  ASSERT_EQ(steps.size(), 1u) << read(file("t.txt"));
  EXPECT_GE(steps[0], 300.0);
  EXPECT_LT(steps[0], 301.0);
}

TEST_F(HeadlessRunner, ARecordedSessionReplaysToTheSameTrace) {
  // Keys at odd moments, held keys, a failed load answered yes then no on the second try.
  write("session.txt",
        "start-time 23:59:58\n"
        "wait 100.5\nkey down\nwait 50.25\nkey enter\n"
        "wait 4000\nkey enter\nwait 300.001\nkey space\nwait 10\npress right\n"
        "wait 777.777\nrelease right\nwait 100\npress left\nwait 50\nkey a\nwait 400\n"
        "release left\nwait 1.5\nspeed 2\npress right\nwait 900\nkey esc\nwait 600\n"
        "answer yes\nanswer no\nkey down enter\nwait 100\n");
  const RunResult live =
      run("--record '" + file("rec.txt").string() + "' --trace '" + file("live.trace").string() +
          "' '" + file("session.txt").string() + "'");
  ASSERT_EQ(live.status, 0) << live.err;
  const RunResult replay =
      run("--trace '" + file("replay.trace").string() + "' '" + file("rec.txt").string() + "'");
  ASSERT_EQ(replay.status, 0) << replay.err;
  const std::string trace = read(file("live.trace"));
  EXPECT_NE(trace.find(" -> no"), std::string::npos) << trace;
  EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 20) << trace;
  EXPECT_EQ(read(file("replay.trace")), trace) << read(file("rec.txt"));
}

TEST(ScriptKeyNames, GiveTheCodesTheWindowWouldQueue) {
  using console::KeyCode;
  const std::pair<const char*, KeyCode> cases[] = {
      {"a", KeyCode::ordinary('a')},          {"S", KeyCode::ordinary('S')},
      {"shift+a", KeyCode::ordinary('A')},    {"shift+1", KeyCode::ordinary('!')},
      {"^", KeyCode::ordinary('^')},          {"space", KeyCode::ordinary(' ')},
      {"enter", KeyCode::ordinary(13)},       {"ctrl+enter", KeyCode::ordinary(10)},
      {"esc", KeyCode::ordinary(27)},         {"ctrl+a", KeyCode::ordinary(1)},
      {"alt+a", KeyCode::extended(30)},       {"ctrl+left", KeyCode::extended(115)},
      {"shift+right", KeyCode::extended(77)}, {"alt+down", KeyCode::extended(160)},
      {"f12", KeyCode::extended(134)},        {"pgdn", KeyCode::extended(81)},
  };
  for (const auto& [name, code] : cases) {
    console::KeyDown key;
    ASSERT_TRUE(console::parseKeyName(name, key)) << name;
    const auto slot = console::keySlotFor(key);
    ASSERT_TRUE(slot.has_value()) << name;
    EXPECT_EQ(console::keyCodeOf(*slot), code) << name;
  }
  for (const char* silent : {"shift", "ctrl", "alt", "pause"}) {
    console::KeyDown key;
    ASSERT_TRUE(console::parseKeyName(silent, key)) << silent;
    EXPECT_FALSE(console::keySlotFor(key).has_value()) << silent;
  }
  for (const char* bad : {"", "shift+", "f13", "ab", "Space", "ctrl-a"}) {
    console::KeyDown key;
    EXPECT_FALSE(console::parseKeyName(bad, key)) << bad;
  }
}

TEST(HeadlessBackend, TheEndOfTheScriptEndsASleepInProgressAtOnce) {
  std::istringstream text("wait 30\n");
  console::Script script;
  std::string error;
  ASSERT_TRUE(console::parseScript(text, script, error)) << error;
  console::headless::HeadlessBackend backend(std::move(script.commands), {});
  console::ConsoleDevice con(backend);
  backend.attach(con);
  // The prompt reads a key every 100 ms; the close at 30 ms must not wait for the next read.
  const int status = con.runGame([&] {
    con.setGraphicsScreen();
    con.endProgram();
  });
  EXPECT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(con.nowMs(), 30.0);
}

}  // namespace
