// The title menu's SET KEYS, INSTRUCTIONS and LOAD GAME entries and the S key in play, run
// end to end in the headless runner.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int status = -1;
  std::string trace;
};

// A state line of the trace as numbers by name.
std::map<std::string, double> parseState(const std::string& line) {
  std::map<std::string, double> values;
  std::istringstream words(line.substr(line.find("state ") + 6));
  for (std::string word; words >> word;) {
    const auto eq = word.find('=');
    values[word.substr(0, eq)] = std::stod(word.substr(eq + 1));
  }
  return values;
}

class ShellFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kerbo2-flow-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path savedFile() const { return dir_ / "kerbo2" / "SAVED.BAS"; }
  void writeSavedFile(const std::string& bytes) const {
    fs::create_directories(savedFile().parent_path());
    std::ofstream(savedFile(), std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  RunResult run(const std::string& script) const {
    std::ofstream(dir_ / "script.txt", std::ios::binary) << script;
    const std::string command = "XDG_DATA_HOME='" + dir_.string() +
                                "' " KERBO2_HEADLESS_BIN " --trace '" +
                                (dir_ / "trace.txt").string() + "' '" +
                                (dir_ / "script.txt").string() + "' 2>/dev/null </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(dir_ / "trace.txt")};
  }
  static std::vector<std::map<std::string, double>> states(const RunResult& r) {
    std::vector<std::map<std::string, double>> out;
    std::istringstream lines(r.trace);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" state ") != std::string::npos) out.push_back(parseState(line));
    }
    return out;
  }
  static std::vector<std::string> errors(const RunResult& r) {
    std::vector<std::string> out;
    std::istringstream lines(r.trace);
    for (std::string line; std::getline(lines, line);) {
      const auto at = line.find(" error ");
      if (at != std::string::npos) out.push_back(line.substr(at + 1));
    }
    return out;
  }

  fs::path dir_;
};

// From the first title screen: the menu entry `downs` below PLAY GAME, chosen.
std::string choose(int downs) {
  std::string s = "wait 300\n";
  for (int i = 0; i < downs; ++i) s += "key down\nwait 50\n";
  return s + "key enter\nwait 300\n";
}

// Plays the same moves twice, with the default keys and with d, a and w chosen in SET KEYS;
// the player must go exactly the same way, and the arrows must do nothing after the change.
TEST_F(ShellFlow, KeysChosenWithSetKeysMoveAndJumpWithAndWithoutShift) {
  const char* defaults[] = {"right", "right", "x",     "left", "space",
                            "right", "right", "space", "left", "left"};
  const char* chosen[] = {"d", "shift+d", "right", "a", "w", "D", "d", "shift+w", "shift+a", "A"};
  std::string playDefaults = choose(0) + "wait 1500\nkey space\nwait 500\nstate\n";
  std::string playChosen = choose(2) + "key d\nwait 100\nkey a\nwait 100\nkey w\nwait 300\n" +
                           "key enter\nwait 1800\nkey space\nwait 500\nstate\n";
  for (int i = 0; i < 10; ++i) {
    playDefaults += std::string("key ") + defaults[i] + "\nwait 400\nstate\n";
    playChosen += std::string("key ") + chosen[i] + "\nwait 400\nstate\n";
  }
  const RunResult a = run(playDefaults), b = run(playChosen);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  const auto sa = states(a), sb = states(b);
  ASSERT_EQ(sa.size(), 11u) << a.trace;
  ASSERT_EQ(sb.size(), 11u) << b.trace;
  double moved = 0;
  for (std::size_t i = 0; i < sa.size(); ++i) {
    SCOPED_TRACE(i);
    for (const char* field : {"level", "lives", "life", "x", "y", "scroll"}) {
      EXPECT_EQ(sa[i].at(field), sb[i].at(field)) << field;
    }
    if (i > 0) moved += std::abs(sa[i].at("x") - sa[i - 1].at("x"));
  }
  EXPECT_GE(moved, 40) << "the moves should take the player somewhere";
  EXPECT_TRUE(errors(b).empty()) << b.trace;
}

TEST_F(ShellFlow, LeavingTheInstructionsWithEnterStartsAGame) {
  const RunResult r = run(choose(3) + "key enter\nwait 1500\nkey space\nwait 300\nstate\n");
  ASSERT_EQ(r.status, 0);
  const auto s = states(r);
  ASSERT_EQ(s.size(), 1u) << r.trace;
  EXPECT_EQ(s[0].at("level"), 1);
  EXPECT_EQ(s[0].at("lives"), 3);
}

TEST_F(ShellFlow, SaveDuringPlayThenLoadGameStartsTheSavedLevel) {
  const std::string before = (dir_ / "before.dump").string();
  const std::string during = (dir_ / "during.dump").string();
  const std::string after = (dir_ / "after.dump").string();
  RunResult r =
      run(choose(0) + "key space\nwait 1000\nstate\ndump " + before + "\nkey s\nwait 600\ndump " +
          during + "\nwait 1000\nstate\ndump " + after + "\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(read(savedFile()), "1\r\n3\r\n0\r\n");
  EXPECT_NE(r.trace.find(" tone 300 4 "), std::string::npos);
  const auto played = states(r);
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].at("x"), played[1].at("x"));
  EXPECT_EQ(played[0].at("y"), played[1].at("y"));
  // The map window (y 9 to 128) shows the messages during the save and is restored after.
  const std::string b = read(before), d = read(during), a = read(after);
  ASSERT_EQ(b.size(), 64000u);
  ASSERT_EQ(a.size(), 64000u);
  EXPECT_EQ(a.substr(0, 129 * 320), b.substr(0, 129 * 320));
  EXPECT_NE(d.substr(64 * 320, 16 * 320), b.substr(64 * 320, 16 * 320));

  writeSavedFile("2\n5\n700\n");
  r = run(choose(1) + "wait 1500\nkey space\nwait 300\nstate\n");
  ASSERT_EQ(r.status, 0);
  const auto s = states(r);
  ASSERT_EQ(s.size(), 1u) << r.trace;
  EXPECT_EQ(s[0].at("level"), 2);
  EXPECT_EQ(s[0].at("lives"), 5);
  EXPECT_EQ(s[0].at("score"), 700);
  EXPECT_TRUE(errors(r).empty()) << r.trace;
}

TEST_F(ShellFlow, PlayGameAfterAbandoningALoadedGameStartsLevelOneWithItsScore) {
  writeSavedFile("4\r\n2\r\n700\r\n");
  const RunResult r = run(choose(1) +
                          "wait 1500\nkey space\nwait 300\nstate\nkey esc\nwait 300\n"
                          "key enter\nwait 1500\nkey space\nwait 300\nstate\n");
  ASSERT_EQ(r.status, 0);
  const auto s = states(r);
  ASSERT_EQ(s.size(), 2u) << r.trace;
  EXPECT_EQ(s[0].at("level"), 4);
  EXPECT_EQ(s[1].at("level"), 1);
  EXPECT_EQ(s[1].at("lives"), 3);
  EXPECT_EQ(s[1].at("score"), 700);
}

TEST_F(ShellFlow, LoadingAMissingFileWithYesEndsTheGameAtOnceAndReturnsToTheTitle) {
  const RunResult r =
      run(choose(1) + "wait 3000\nstate\nkey enter\nwait 1500\nkey space\nwait 300\nstate\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(errors(r),
            (std::vector<std::string>{"error 53 line 167: File not found -> yes",
                                      "error 52 line 168: Bad file name or number -> yes",
                                      "error 52 line 169: Bad file name or number -> yes",
                                      "error 52 line 170: Bad file name or number -> yes"}));
  const auto s = states(r);
  ASSERT_EQ(s.size(), 2u) << r.trace;
  EXPECT_EQ(s[0].at("lives"), 0);
  EXPECT_EQ(s[0].at("score"), 0);
  // Enter on the title screen that follows starts a new game.
  EXPECT_EQ(s[1].at("level"), 1);
  EXPECT_EQ(s[1].at("lives"), 3);
}

TEST_F(ShellFlow, LoadGameReportsAMissingFileAndNoEndsTheProgram) {
  const RunResult r = run("answer no\n" + choose(1) + "wait 1000\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(errors(r), (std::vector<std::string>{"error 53 line 167: File not found -> no"}));
}

TEST_F(ShellFlow, ANegativeSavedLevelIsRefusedAtTheLevelLoad) {
  writeSavedFile("-3\r\n3\r\n0\r\n");
  const RunResult r = run(choose(1) + "wait 1500\n");
  ASSERT_EQ(r.status, 0);
  const auto e = errors(r);
  ASSERT_FALSE(e.empty()) << r.trace;
  EXPECT_EQ(e[0].substr(0, 8), "error 5 ");
}

}  // namespace
