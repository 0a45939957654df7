// The command line of kerbo2: the options it reads, and --help, --version and refused command
// lines answered without a display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "programs/kerbo2_options.h"
#include "x_session.h"

namespace {

using programs::ProgramOptions;
using tests::window::Process;

const std::string kGame = KERBO2_BIN;

// Parses `args` (after the program name); the error text, empty when accepted.
std::string parse(std::vector<std::string> args, ProgramOptions& options) {
  args.insert(args.begin(), "kerbo2");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string error;
  const bool accepted =
      programs::parseProgramOptions(static_cast<int>(args.size()), argv.data(), options, error);
  EXPECT_EQ(accepted, error.empty()) << error;
  return error;
}

TEST(CommandLine, OptionsFillTheirOwnFields) {
  struct Case {
    std::vector<std::string> args;
    ProgramOptions expected;
  } cases[] = {
      {{}, {}},
      {{"--record", "a.script", "--trace=t.log"}, {"a.script", "", "t.log", false, false}},
      {{"--replay=b.script"}, {"", "b.script", "", false, false}},
      {{"-h"}, {"", "", "", true, false}},
      {{"--version"}, {"", "", "", false, true}},
  };
  for (const Case& c : cases) {
    ProgramOptions options;
    EXPECT_EQ(parse(c.args, options), "");
    EXPECT_EQ(options.recordPath, c.expected.recordPath);
    EXPECT_EQ(options.replayPath, c.expected.replayPath);
    EXPECT_EQ(options.tracePath, c.expected.tracePath);
    EXPECT_EQ(options.help, c.expected.help);
    EXPECT_EQ(options.version, c.expected.version);
  }
}

// Runs kerbo2 with no display at all.
struct Outcome {
  std::optional<int> status;
  std::string out, err;
};
Outcome runWithoutDisplay(const std::vector<std::string>& args) {
  std::vector<std::string> argv{kGame};
  argv.insert(argv.end(), args.begin(), args.end());
  Process game(argv, {{"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "<unset>"}});
  Outcome run;
  run.status = game.wait(20000);
  run.out = game.out();
  run.err = game.err();
  return run;
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  const Outcome help = runWithoutDisplay({"--help"});
  EXPECT_EQ(help.status, std::optional<int>(0)) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out, programs::programHelpText());
  for (const char* listed : {"--record FILE", "--replay FILE", "--trace FILE", "Alt+Enter",
                             "Ctrl+F9 / Ctrl+F10", "Ctrl+F11 / Ctrl+F12", "Ctrl+F6 / Ctrl+F7",
                             "Ctrl+F8", "Ctrl+Break", "Pause", "SAVED.BAS", "settings.conf"}) {
    EXPECT_NE(help.out.find(listed), std::string::npos) << listed;
  }

  const Outcome version = runWithoutDisplay({"-V"});
  EXPECT_EQ(version.status, std::optional<int>(0)) << version.err;
  EXPECT_EQ(version.out, "kerbo2 " KERBO2_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST(CommandLine, RefusedCommandLineIsOneLineAndStatus2) {
  const std::vector<std::string> refused[] = {
      {"--bogus"},      {"-x"},    {"--help=1"},        {"--record"},
      {"--replay", ""}, {"stray"}, {"--help", "stray"}, {"--record", "a", "--replay", "b"},
  };
  for (const auto& args : refused) {
    const std::string shown = args[0] + (args.size() > 1 ? " ..." : "");
    const Outcome run = runWithoutDisplay(args);
    EXPECT_EQ(run.status, std::optional<int>(2)) << shown;
    EXPECT_EQ(run.out, "") << shown;
    ASSERT_FALSE(run.err.empty()) << shown;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("kerbo2: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
}

TEST(CommandLine, AReplayThatCannotBeReadIsOneLineAndStatus2) {
  const std::pair<std::string, std::string> cases[] = {
      {"/", "kerbo2: cannot read /: Is a directory\n"},
      {"/nonexistent/script",
       "kerbo2: cannot read /nonexistent/script: No such file or directory\n"},
      {"/dev/zero", "kerbo2: /dev/zero: script line 1 longer than 8192 bytes: \\x00"},
  };
  for (const auto& [path, report] : cases) {
    const Outcome run = runWithoutDisplay({"--replay", path});
    EXPECT_EQ(run.status, std::optional<int>(2)) << path;
    EXPECT_EQ(run.err.rfind(report, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

// An output that names the replayed script or the other output, by any path to the same
// file, is refused before anything is written.
TEST(CommandLine, AnOutputOverTheReplayOrTheOtherOutputIsRefused) {
  const std::string dir = tests::window::tempDir();
  const std::string script = "wait 100\nkey enter\nwait 100\n";
  const std::string replay = tests::window::writeFile(dir + "/replay.script", script);
  ASSERT_EQ(::symlink(replay.c_str(), (dir + "/link").c_str()), 0);
  const std::vector<std::string> refused[] = {
      {"--replay", replay, "--trace", replay},
      {"--replay", replay, "--trace", dir + "/link"},
      {"--record", dir + "/out", "--trace", dir + "/out"},
      {"--record", dir + "/out", "--trace", dir + "/./out"},
  };
  for (const auto& args : refused) {
    const Outcome run = runWithoutDisplay(args);
    EXPECT_EQ(run.status, std::optional<int>(2)) << args[3];
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find("is the same file as"), std::string::npos) << run.err;
    EXPECT_EQ(tests::window::readText(replay), script);
    EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
  }
}

// No output may be a file the game keeps, the saved game or the settings, by any path and
// whether it is made yet or not: refused before anything runs, and the files stay as they were.
TEST(CommandLine, AnOutputOverTheSavedGameOrTheSettingsIsRefused) {
  const std::string dir = tests::window::tempDir();
  std::filesystem::create_directories(dir + "/data/kerbo2");
  std::filesystem::create_directories(dir + "/config/kerbo2");
  const std::string saved = tests::window::writeFile(dir + "/data/kerbo2/SAVED.BAS", "2\r\n5\r\n");
  const std::string settings =
      tests::window::writeFile(dir + "/config/kerbo2/settings.conf", "zoom = 2\n");
  ASSERT_EQ(::symlink(saved.c_str(), (dir + "/link").c_str()), 0);
  std::filesystem::create_directories(dir + "/new/kerbo2");
  struct Case {
    std::vector<std::string> args;
    std::string dataHome;
    const char* clash;
  };
  const Case cases[] = {
      {{"--record", saved}, dir + "/data", "the saved game"},
      {{"--trace", settings}, dir + "/data", "the settings file"},
      {{"--trace", dir + "/link"}, dir + "/data", "the saved game"},
      {{"--record", dir + "/new/kerbo2/SAVED.BAS"}, dir + "/new", "the saved game"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{kGame};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Process game(argv, {{"DISPLAY", "<unset>"},
                        {"WAYLAND_DISPLAY", "<unset>"},
                        {"XDG_DATA_HOME", c.dataHome},
                        {"XDG_CONFIG_HOME", dir + "/config"}});
    EXPECT_EQ(game.wait(20000), std::optional<int>(2)) << c.args[1] << "\n" << game.err();
    EXPECT_EQ(game.err().find('\n'), game.err().size() - 1) << game.err();
    EXPECT_NE(game.err().find(std::string("is the same file as ") + c.clash), std::string::npos)
        << game.err();
    EXPECT_EQ(tests::window::readText(saved), "2\r\n5\r\n");
    EXPECT_EQ(tests::window::readText(settings), "zoom = 2\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/new/kerbo2/SAVED.BAS"));
  }
}

TEST(CommandLine, ARefusedOptionIsShownWithItsControlBytesEscaped) {
  for (const std::string& bad :
       {std::string("--\x1b[2Jbogus"), std::string("stray\x1b[2J"), std::string("-\x1b")}) {
    const Outcome run = runWithoutDisplay({bad});
    EXPECT_EQ(run.status, std::optional<int>(2));
    EXPECT_NE(run.err.find("\\x1B"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  }
}

// A FIFO no program writes to, given to --replay, is said to wait for a writer; what the
// writer sends is then read (and without a display the program ends there).
TEST(CommandLine, AReplayFromAFifoWithoutAWriterSaysItWaitsForOne) {
  const std::string fifo = tests::window::tempDir() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Process game({kGame, "--replay", fifo}, {{"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "<unset>"}});
  for (int i = 0; i < 200 && game.err().empty(); ++i) ::usleep(25'000);
  EXPECT_EQ(game.err(), "kerbo2: waiting for a program to write to " + fifo + "\n");
  std::ofstream(fifo) << "wait 100\n";
  EXPECT_EQ(game.wait(20000), std::optional<int>(1)) << game.err();
}

}  // namespace
