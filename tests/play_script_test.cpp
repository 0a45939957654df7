// Whole games through kerbo2-headless: progression over the real levels, driven by scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch folder for one test's script, trace and dumps.
fs::path scratchFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir =
      fs::temp_directory_path() / ("kerbo2_play_" + std::string(info->name()) + "_" +
                                   std::to_string(static_cast<long>(::getpid())));
  fs::create_directories(dir);
  return dir;
}

// The values of each `state` line of the trace, in order.
using State = std::map<std::string, std::string>;

struct ScriptRun {
  int status = -1;
  std::vector<State> states;
  fs::path dir;
};

ScriptRun runScript(const std::string& script) {
  ScriptRun run;
  run.dir = scratchFolder();
  const fs::path scriptPath = run.dir / "script.txt", tracePath = run.dir / "trace.txt";
  std::ofstream(scriptPath) << script;
  // Run in the scratch folder, where the script's dumps land.
  const std::string command = "cd " + run.dir.string() + " && " + KERBO2_HEADLESS_BIN +
                              " --trace " + tracePath.string() + " " + scriptPath.string() + " > " +
                              (run.dir / "stderr.txt").string() + " 2>&1";
  run.status = std::system(command.c_str());
  std::ifstream trace(tracePath);
  for (std::string line; std::getline(trace, line);) {
    const auto at = line.find(" state ");
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at + 7));
    State state;
    for (std::string field; fields >> field;) {
      const auto eq = field.find('=');
      state[field.substr(0, eq)] = field.substr(eq + 1);
    }
    run.states.push_back(state);
  }
  return run;
}

std::vector<char> readDump(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The map window's pixel rows, y 9 to 130, of a screen dump.
std::vector<char> windowRows(const std::vector<char>& dump) {
  if (dump.size() != 64000) return {};
  return {dump.begin() + 9 * 320, dump.begin() + 131 * 320};
}

// Title menu, PLAY GAME, then "^" with a space on each banner up to `level`.
std::string skipTo(int level) {
  std::string s = "wait 500\nkey enter\nwait 300\nkey space\nwait 100\n";
  for (int i = 1; i < level; ++i) s += "key ^\nwait 100\nkey space\nwait 100\n";
  return s;
}

void expectState(const State& s, const std::string& level, const std::string& lives,
                 const std::string& time) {
  EXPECT_EQ(s.at("level"), level);
  EXPECT_EQ(s.at("lives"), lives);
  EXPECT_EQ(s.at("time"), time);
}

TEST(PlayScript, CompletesFlatRun) {
  std::string s = skipTo(12) + "state\ndump start.bin\n";
  // Along each corridor, then down the shaft at its end.
  for (const char* way : {"right", "left", "right", "left"}) {
    for (int i = 0; i < 120; ++i) s += std::string("key ") + way + "\nwait 20\n";
    s += "wait 800\nstate\n";
  }
  // The last corridor has pits in the floor: the jump key lifts the player out of them.
  s += "key right\nwait 20\nkey right\nwait 20\n";
  for (int i = 0; i < 110; ++i) s += "key right\nwait 20\nkey space\nwait 20\n";
  s += "key right\nwait 500\nstate\nkey space\nwait 50\ndump end.bin\n";
  const ScriptRun run = runScript(s);
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.states.size(), 6u);
  expectState(run.states[0], "12", "1", "39");
  const struct {
    const char* x;
    const char* y;
    const char* scroll;
  } corners[] = {{"300", "39", "83"}, {"10", "59", "0"}, {"300", "79", "83"}, {"10", "99", "0"}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.states[1 + i].at("x"), corners[i].x);
    EXPECT_EQ(run.states[1 + i].at("y"), corners[i].y);
    EXPECT_EQ(run.states[1 + i].at("scroll"), corners[i].scroll);
  }
  // Completed: the thirteenth level plays the same map again, from its start.
  expectState(run.states[5], "13", "1", "149");
  EXPECT_EQ(run.states[5].at("x"), "10");
  EXPECT_EQ(run.states[5].at("y"), "19");
  const auto start = windowRows(readDump(run.dir / "start.bin"));
  ASSERT_FALSE(start.empty());
  EXPECT_TRUE(start == windowRows(readDump(run.dir / "end.bin")));
  fs::remove_all(run.dir);
}

TEST(PlayScript, SkippingFromLevel12ReplaysFlatRunWithTime150) {
  const ScriptRun run = runScript(
      skipTo(12) + "state\ndump a.bin\nkey ^\nwait 100\nstate\nkey space\nwait 50\ndump b.bin\n");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.states.size(), 2u);
  expectState(run.states[0], "12", "1", "39");
  expectState(run.states[1], "13", "1", "149");
  const auto before = windowRows(readDump(run.dir / "a.bin"));
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(before == windowRows(readDump(run.dir / "b.bin")));
  fs::remove_all(run.dir);
}

TEST(PlayScript, TrappedLeavesOneLifeAfterACheat) {
  const ScriptRun run = runScript(skipTo(10) + "state\n");
  ASSERT_EQ(run.states.size(), 1u);
  expectState(run.states[0], "10", "1", "149");
  fs::remove_all(run.dir);
}

TEST(PlayScript, LosingTheLastLifeEndsTheGameAndReturnsToTheTitle) {
  std::string s = skipTo(1);
  for (int i = 0; i < 3; ++i) s += "key *\nwait 100\nstate\nkey space\nwait 100\n";
  // The melt takes about two seconds; then the title menu starts a new game.
  s += "wait 3000\nkey enter\nwait 300\nstate\n";
  const ScriptRun run = runScript(s);
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.states.size(), 4u);
  expectState(run.states[0], "1", "2", "149");
  expectState(run.states[1], "1", "1", "149");
  EXPECT_EQ(run.states[2].at("lives"), "0");
  expectState(run.states[3], "1", "3", "149");
  fs::remove_all(run.dir);
}

}  // namespace
