// Every level can be finished at the default play rate both with held keys (the console's own
// repeat) and with taps: a runner script per level and way of playing, in tests/levels/, each
// starting from a saved game of that level with 3 lives and ending after the level's exit.
// The one exception is FLAT RUN with held keys: its 560 steps in 40 ticks of TIME need 18
// steps a second, and a held key repeats at 10 a second, as fast as the step tones can keep
// up with the steps; its script shows the walk running out of TIME.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The last state line of a trace, or empty.
std::string lastState(const std::string& trace) {
  const auto at = trace.rfind(" state ");
  if (at == std::string::npos) return {};
  return trace.substr(at + 1, trace.find('\n', at) - at - 1);
}

TEST(LevelScripts, EveryLevelIsFinishedWithHeldKeysAndWithTapsButFlatRunHeld) {
  for (int level = 1; level <= 12; ++level) {
    for (const char* way : {"held", "taps"}) {
      char name[32];
      std::snprintf(name, sizeof name, "%02d-%s.txt", level, way);
      SCOPED_TRACE(name);
      const fs::path script = fs::path(KERBO2_LEVEL_SCRIPTS) / name;
      // A missing script fails on its own and the others still run.
      if (!fs::exists(script)) {
        ADD_FAILURE() << "missing " << script;
        continue;
      }
      const fs::path dir =
          fs::temp_directory_path() / ("kerbo2-level-" + std::to_string(::getpid()) + "-" + name);
      fs::create_directories(dir / "kerbo2");
      std::ofstream(dir / "kerbo2" / "SAVED.BAS", std::ios::binary) << level << "\r\n3\r\n0\r\n";
      const fs::path trace = dir / "trace.txt";
      const std::string command = "XDG_DATA_HOME='" + dir.string() +
                                  "' " KERBO2_HEADLESS_BIN " --trace '" + trace.string() + "' '" +
                                  script.string() + "' 2>'" + (dir / "stderr.txt").string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << read(dir / "stderr.txt");
      const std::string state = lastState(read(trace));
      if (level == 12 && std::string(way) == "held") {
        // TIME runs out on the way: the level starts again with a life less.
        EXPECT_EQ(state.find("state level=12 lives=2 "), 0u) << state;
        fs::remove_all(dir);
        continue;
      }
      // The script ends on the next level's banner, with no life lost on the way.
      EXPECT_EQ(state.find("state level=" + std::to_string(level + 1) + " lives="), 0u) << state;
      EXPECT_EQ(state.find(" lives=0 "), std::string::npos) << state;
      EXPECT_EQ(state.find(" lives=1 "), std::string::npos) << state;
      EXPECT_EQ(state.find(" lives=2 "), std::string::npos) << state;
      fs::remove_all(dir);
    }
  }
}

}  // namespace
