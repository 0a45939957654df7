// The headless runner's command line and script, and the sameness of its outputs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/deflate/link_deflate.h"
#include "console/headless/headless_backend.h"
#include "console/script/script.h"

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
  RunResult run(const std::string& args, const std::string& input = "/dev/null") const {
    const fs::path err = file("stderr.txt");
    const std::string command = "XDG_DATA_HOME='" + dir_.string() + "' " KERBO2_HEADLESS_BIN " " +
                                args + " 2>'" + err.string() + "' <'" + input + "'";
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
      {"repeat 250\n", "", "line 1"},
      {"repeat 99 33\n", "", "line 1"},
      {"repeat 250 19\n", "", "line 1"},
      {"repeat 250 33.5\n", "", "line 1"},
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

// What stays behind a run that met a hostile file.
enum class Left {
  nothing,         // no output was made
  wholeTrace,      // the trace, to its exit line
  wholeRecording,  // the recording, to its end
  theDevice,       // the device the shot failed on
};

TEST_F(HeadlessRunner, HostileFilesGiveOneClearLineAndLeaveNothingStray) {
  // A device node of the test's own that fails every write, as /dev/full does (only root may
  // make one): a failed shot must leave it alone.
  const bool device = ::mknod(file("full").c_str(), S_IFCHR | 0600, ::makedev(1, 7)) == 0;
  const std::string play = "wait 100\nkey enter\nwait 300\nkey space right\nwait 200\n";
  struct Case {
    const char* what;
    std::string script;  // written to the script file
    std::string args;    // SCRIPT, OUT and DIR stand for the script, the outputs' stem, the folder
    int status;
    std::string report;
    Left left;
    std::string input = "/dev/null";
  };
  const Case cases[] = {
      {"recording to a full device", play, "--trace OUT.trace --record /dev/full SCRIPT", 1,
       "cannot write /dev/full: No space left on device", Left::wholeTrace},
      {"trace to a full device", play, "--record OUT.rec --trace /dev/full SCRIPT", 1,
       "cannot write /dev/full: No space left on device", Left::wholeRecording},
      {"sound to a full device", play, "--trace OUT.trace --wav /dev/full SCRIPT", 1,
       "cannot write /dev/full: No space left on device", Left::wholeTrace},
      {"shot to a failing device", "wait 10\nshot DIR/full\n", "--trace OUT.trace SCRIPT", 1,
       "cannot write DIR/full: No space left on device", Left::theDevice},
      {"a folder as the script", "", "--trace OUT.trace --record OUT.rec DIR", 2,
       "cannot read DIR: Is a directory", Left::nothing},
      {"a missing script", "", "--trace OUT.trace DIR/missing", 2,
       "cannot read DIR/missing: No such file or directory", Left::nothing},
      {"an endless line", "", "--trace OUT.trace /dev/zero", 2,
       "/dev/zero: script line 1 longer than 8192 bytes: \\x00\\x00", Left::nothing},
      {"an endless line on standard input", "", "--trace OUT.trace -", 2,
       "standard input: script line 1 longer than 8192 bytes", Left::nothing, "/dev/zero"},
      {"a line over the limit", "wait 1\nkey" + std::string(9000, 'a') + "\n",
       "--trace OUT.trace SCRIPT", 2, "script line 2 longer than 8192 bytes: keyaaaa",
       Left::nothing},
      {"a script over the limit", "BIG", "--trace OUT.trace SCRIPT", 2, "script larger than 64 MiB",
       Left::nothing},
      {"a long bad line", "fly " + std::string(8000, 'x') + "\n", "--trace OUT.trace SCRIPT", 2,
       "script line 1 not understood: fly xxxx", Left::nothing},
      {"terminal escapes in a bad line", "key \x1b[31mRED\n", "--trace OUT.trace SCRIPT", 2,
       "script line 1 not understood: key \\x1B[31mRED", Left::nothing},
      {"a zero byte in a path", std::string("shot a\0b\n", 9), "--trace OUT.trace SCRIPT", 2,
       "script line 1 not understood: shot a\\x00b", Left::nothing},
      {"a link cut short", "https://example.org/index.html#run=1eNpj4GJg4GJPST3U\n",
       "--trace OUT.trace --record OUT.rec SCRIPT", 2, "script.txt: link cut short", Left::nothing},
      {"a link of an unknown version", "#run=9eNpj4GJg4GJPST3U\n", "--trace OUT.trace SCRIPT", 2,
       "script.txt: link of an unknown version", Left::nothing},
      {"a link that carries a bad script", "#run=1eNpjKi5JLElVSMvMS-UCABnpA_A\n",
       "--trace OUT.trace SCRIPT", 2, "script.txt: script line 1 not understood: state fine",
       Left::nothing},
  };
  auto expand = [this](std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"SCRIPT", "script.txt"},
                                   {"OUT", "out"},
                                   {"DIR", ""}}) {
      for (std::string::size_type at; (at = text.find(from)) != std::string::npos;)
        text.replace(at, from.size(), to.empty() ? dir_.string() : file(to).string());
    }
    return text;
  };
  for (const Case& c : cases) {
    if (c.left == Left::theDevice && !device) continue;
    SCOPED_TRACE(c.what);
    for (const char* name : {"out.trace", "out.rec", "script.txt"}) fs::remove(file(name));
    if (c.script == "BIG") {
      // A file that says it is larger than a script may be; it is refused without being read.
      std::ofstream(file("script.txt"));
      fs::resize_file(file("script.txt"), (std::uintmax_t{64} << 20) + 1);
    } else {
      write("script.txt", expand(c.script));
    }
    const RunResult r = run(expand(c.args), c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(expand(c.report)), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 300u + dir_.string().size()) << r.err;
    EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end(), [](char ch) {
      return ch == '\n' || (ch >= 0x20 && ch < 0x7F);
    })) << r.err;
    switch (c.left) {
      case Left::nothing:
        EXPECT_FALSE(fs::exists(file("out.trace")));
        EXPECT_FALSE(fs::exists(file("out.rec")));
        break;
      case Left::wholeTrace: {
        const std::string trace = read(file("out.trace"));
        EXPECT_TRUE(trace.ends_with(" exit 0\n")) << trace;
        break;
      }
      case Left::wholeRecording: {
        const std::string recording = read(file("out.rec"));
        EXPECT_TRUE(recording.ends_with("\n# the session ended here\n")) << recording;
        EXPECT_NE(recording.find("\nkey right\n"), std::string::npos) << recording;
        break;
      }
      case Left::theDevice:
        EXPECT_TRUE(fs::is_character_file(file("full")));
        break;
    }
  }
}

// Runs `command` in a mount namespace of its own with a 16 KiB file system mounted on `dir`;
// false when this machine allows no such thing (not root, no unshare).
bool runOnASmallFileSystem(const fs::path& dir, const std::string& command) {
  fs::create_directories(dir);
  const std::string mount =
      "unshare --mount --propagation private sh -c 'mount -t tmpfs -o "
      "size=16k kerbo2-full \"" +
      dir.string() + "\" && ";
  if (std::system((mount + "true' 2>/dev/null").c_str()) != 0) return false;
  return std::system((mount + command + "'").c_str()) >= 0;
}

TEST_F(HeadlessRunner, ARecordingTornByAFullDiskReplaysUpToItsLastWholeMoment) {
  // About 30 KB of recording: more than the small file system holds.
  std::string session = "wait 100\nkey enter\nwait 300\nkey space\n";
  for (int i = 0; i < 600; ++i) session += "wait 10\npress left\nwait 7.5\nrelease left\n";
  write("session.txt", session);
  const RunResult whole =
      run("--record '" + file("whole.rec").string() + "' '" + file("session.txt").string() + "'");
  ASSERT_EQ(whole.status, 0) << whole.err;

  // The full disk's recording is copied out before its file system goes.
  const fs::path full = file("full");
  const std::string command =
      "XDG_DATA_HOME=\"" + dir_.string() + "\" " KERBO2_HEADLESS_BIN " --record \"" +
      (full / "torn.rec").string() + "\" \"" + file("session.txt").string() + "\" 2>\"" +
      file("err.txt").string() + "\"; echo $? >\"" + file("status.txt").string() + "\"; cp \"" +
      (full / "torn.rec").string() + "\" \"" + file("torn.rec").string() + "\"";
  if (!runOnASmallFileSystem(full, command))
    GTEST_SKIP() << "no small file system can be mounted here (needs root and unshare)";
  const std::string err = read(file("err.txt"));
  EXPECT_EQ(read(file("status.txt")), "1\n") << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("cannot write " + (full / "torn.rec").string() + ": No space left on device"),
            std::string::npos)
      << err;

  // Whole lines only, the same as the undisturbed recording's, and at least the first half.
  const std::string torn = read(file("torn.rec"));
  const std::string all = read(file("whole.rec"));
  ASSERT_TRUE(torn.ends_with("\n"))
      << torn.substr(torn.size() - std::min<size_t>(200, torn.size()));
  EXPECT_GT(torn.size(), 12'000u);
  EXPECT_LT(torn.size(), all.size());
  EXPECT_EQ(all.compare(0, torn.size(), torn), 0);

  // It replays to the end of its last moment, and its trace is the same up to there.
  const RunResult replay =
      run("--trace '" + file("torn.trace").string() + "' '" + file("torn.rec").string() + "'");
  EXPECT_EQ(replay.status, 0) << replay.err;
  const RunResult live =
      run("--trace '" + file("whole.trace").string() + "' '" + file("whole.rec").string() + "'");
  ASSERT_EQ(live.status, 0) << live.err;
  std::string tornTrace = read(file("torn.trace"));
  tornTrace.erase(tornTrace.rfind("t=", tornTrace.size() - 2));  // its own exit line
  EXPECT_GT(std::count(tornTrace.begin(), tornTrace.end(), '\n'), 100);
  EXPECT_EQ(read(file("whole.trace")).compare(0, tornTrace.size(), tornTrace), 0);
}

// An output that names the script or another output, by any path to the same file, is
// refused before anything is written: every file stays as it was.
TEST_F(HeadlessRunner, RefusesAnOutputThatIsTheScriptOrAnotherOutput) {
  const std::string script = "wait 100\nkey enter\nwait 100\n";
  struct Case {
    const char* what;
    std::string args;  // {s}: the script, {o}: a file not made yet, {p}: an earlier trace
    std::string input = "/dev/null";
  };
  const Case cases[] = {
      {"the trace is the script", "--trace {s} {s}"},
      {"the recording is the script through a hard link", "--record {hard} {s}"},
      {"the sound is the script through a symbolic link", "--wav {soft} {s}"},
      {"the trace is the script read from standard input", "--trace {s} -", "{s}"},
      {"the trace is the recording", "--trace {o} --record {o} {s}"},
      {"the recording is the trace by another path",
       "--trace {o} --record {dir}/../{name}/out {s}"},
      {"the sound is the trace through a link to a file not made yet",
       "--trace {dangling} --wav {o} {s}"},
      {"an earlier output", "--record {p} --trace {p} {s}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("script.txt", script);
    write("previous.trace", "an earlier trace\n");
    fs::remove(file("out"));
    for (const char* link : {"hard", "soft", "dangling"}) fs::remove(file(link));
    fs::create_hard_link(file("script.txt"), file("hard"));
    fs::create_symlink(file("script.txt"), file("soft"));
    fs::create_symlink("out", file("dangling"));
    std::string args = c.args, input = c.input;
    for (const auto& [from, to] : std::initializer_list<std::pair<std::string, std::string>>{
             {"{hard}", file("hard")},
             {"{soft}", file("soft")},
             {"{dangling}", file("dangling")},
             {"{name}", dir_.filename().string()},
             {"{dir}", dir_.string()},
             {"{s}", file("script.txt")},
             {"{o}", file("out")},
             {"{p}", file("previous.trace")}}) {
      for (std::string* text : {&args, &input}) {
        for (auto at = text->find(from); at != std::string::npos; at = text->find(from))
          text->replace(at, from.size(), to);
      }
    }
    const RunResult r = run(args, input);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("is the same file as"), std::string::npos) << r.err;
    EXPECT_EQ(read(file("script.txt")), script);
    EXPECT_EQ(read(file("previous.trace")), "an earlier trace\n");
    EXPECT_FALSE(fs::exists(file("out")));
  }
  // Devices are no files to lose: two outputs on /dev/null are taken.
  write("script.txt", script);
  const RunResult devices = run("--trace /dev/null --record /dev/null --wav /dev/null '" +
                                file("script.txt").string() + "'");
  EXPECT_EQ(devices.status, 0) << devices.err;
}

// No output may be a file the game keeps, the saved game or the settings, by any path and
// whether it is made yet or not: refused before anything runs, and the files stay as they were.
TEST_F(HeadlessRunner, RefusesAnOutputThatIsTheSavedGameOrTheSettings) {
  const fs::path saved = file("kerbo2/SAVED.BAS"), settings = file("config/kerbo2/settings.conf");
  const std::string script = "wait 100\nkey enter\nwait 100\n";
  struct Case {
    const char* what;
    std::string args;  // {saved}, {settings}, {hard}, {soft}: the kept files and links to them
    bool made = true;  // the kept files are there
  };
  const Case cases[] = {
      {"the recording is the saved game", "--record {saved} {s}"},
      {"the trace is the settings file", "--trace {settings} {s}"},
      {"the sound is the saved game through a hard link", "--wav {hard} {s}"},
      {"the trace is the settings file through a symbolic link", "--trace {soft} {s}"},
      {"the recording is a saved game not made yet", "--record {saved} {s}", false},
      {"the trace is a settings file not made yet", "--trace {settings} {s}", false},
      {"a shot is the saved game", "{shot} {s}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file("kerbo2"));
    fs::remove_all(file("config"));
    for (const char* name : {"hard", "soft"}) fs::remove(file(name));
    fs::create_directories(saved.parent_path());
    fs::create_directories(settings.parent_path());
    std::string body = script;
    if (c.made) {
      write("kerbo2/SAVED.BAS", "2\r\n5\r\n700\r\n");
      write("config/kerbo2/settings.conf", "zoom = 2\n");
      fs::create_hard_link(saved, file("hard"));
      fs::create_symlink(settings, file("soft"));
    }
    std::string args = c.args;
    for (const auto& [from, to] :
         std::initializer_list<std::pair<std::string, std::string>>{{"{saved}", saved},
                                                                    {"{settings}", settings},
                                                                    {"{hard}", file("hard")},
                                                                    {"{soft}", file("soft")},
                                                                    {"{shot}", ""},
                                                                    {"{s}", file("script.txt")}}) {
      if (from == "{shot}" && args.find(from) != std::string::npos)
        body += "shot " + saved.string() + "\n";
      for (auto at = args.find(from); at != std::string::npos; at = args.find(from))
        args.replace(at, from.size(), to);
    }
    write("script.txt", body);
    setenv("XDG_CONFIG_HOME", file("config").c_str(), 1);
    const RunResult r = run(args);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.args.find("settings") != std::string::npos ||
                                 c.args.find("soft") != std::string::npos
                             ? "is the same file as the settings file"
                             : "is the same file as the saved game"),
              std::string::npos)
        << r.err;
    if (c.made) {
      EXPECT_EQ(read(saved), "2\r\n5\r\n700\r\n");
      EXPECT_EQ(read(settings), "zoom = 2\n");
    } else {
      EXPECT_FALSE(fs::exists(saved));
      EXPECT_FALSE(fs::exists(settings));
    }
  }
}

// An output that cannot be opened is refused before anything runs, with one line and status
// 2, as the help, the manual page and the runner's manual say.
TEST_F(HeadlessRunner, AnOutputThatCannotBeOpenedIsRefusedBeforeAnythingRuns) {
  write("script.txt", "wait 100\nshot " + file("shot.png").string() + "\n");
  for (const char* option : {"--trace", "--record", "--wav"}) {
    SCOPED_TRACE(option);
    const RunResult r = run(std::string(option) + " '" + file("missing/out").string() + "' '" +
                            file("script.txt").string() + "'");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "kerbo2-headless: cannot write " + file("missing/out").string() +
                         ": No such file or directory\n");
    EXPECT_FALSE(fs::exists(file("shot.png")));
  }
}

// A write that fails by a signal's cause (a pipe whose reader has gone, the largest file the
// process may write) is a failed output like any other: one line naming the file, the game
// goes on, status 1; and a save that cannot be written is the save's error report.
TEST_F(HeadlessRunner, OutputsCutOffByTheirReaderOrTheFileSizeLimitGiveTheirOneLine) {
  // A trace far larger than a pipe holds, so that the runner is still writing when its reader
  // goes.
  std::string states = "wait 100\n";
  for (int i = 0; i < 3000; ++i) states += "state\n";
  write("states.txt", states);
  const std::string runner = KERBO2_HEADLESS_BIN;
  const std::string script = file("states.txt").string(), err = file("err.txt").string();
  const auto shell = [&](const std::string& command) {
    const std::string line = "XDG_DATA_HOME='" + dir_.string() + "' bash -c '" + command + "'";
    return std::system(line.c_str());
  };
  struct Case {
    const char* what;
    std::string command;  // writes the runner's status to status.txt
    std::string report;
  };
  const Case cases[] = {
      {"a pipe whose reader has gone",
       runner + " --trace /dev/stdout " + script + " 2>" + err +
           " | head -c 50 >/dev/null; echo ${PIPESTATUS[0]} >" + file("status.txt").string(),
       "cannot write /dev/stdout: Broken pipe"},
      {"a file over the size limit",
       "ulimit -f 4; " + runner + " --trace " + file("t.txt").string() + " " + script + " 2>" +
           err + "; echo $? >" + file("status.txt").string(),
       "cannot write " + file("t.txt").string() + ": File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file("status.txt"));
    shell(c.command);
    const std::string said = read(err);
    EXPECT_EQ(read(file("status.txt")), "1\n") << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(c.report), std::string::npos) << said;
  }
  // The trace kept its whole lines up to the limit.
  const std::string trace = read(file("t.txt"));
  EXPECT_LE(trace.size(), 4096u);
  EXPECT_GT(trace.size(), 3000u);
  EXPECT_TRUE(trace.ends_with("\n"));

  // No file may grow at all: the save's first line fails as a write error, the old save stays,
  // and the game goes on to its end.
  fs::create_directories(file("kerbo2"));
  write("kerbo2/SAVED.BAS", "2\r\n5\r\n700\r\n");
  write("save.txt", "wait 500\nkey enter\nwait 300\nkey space\nwait 100\nkey S\nwait 1500\n");
  shell("(ulimit -f 0; exec " + runner + " --trace /dev/stdout " + file("save.txt").string() +
        " 2>/dev/null) | cat >" + file("save.trace").string() + "; echo ${PIPESTATUS[0]} >" +
        file("status.txt").string());
  EXPECT_EQ(read(file("status.txt")), "0\n") << read(err);
  EXPECT_NE(read(file("save.trace")).find(" error 75 line 282: "), std::string::npos)
      << read(file("save.trace"));
  EXPECT_NE(read(file("save.trace")).find(" exit 0\n"), std::string::npos);
  EXPECT_EQ(read(file("kerbo2/SAVED.BAS")), "2\r\n5\r\n700\r\n");
}

// An output FIFO that no program reads yet holds the runner only once it has said so; what it
// wrote meanwhile reaches the reader when one comes, and Ctrl+C ends the wait at once.
TEST_F(HeadlessRunner, AnOutputFifoWithoutAReaderIsSaidToWaitForOne) {
  const std::string fifo = file("fifo").string(), err = file("err.txt").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  write("script.txt", "wait 250\nkey enter\nwait 250\n");
  const std::string command = "timeout 20 " KERBO2_HEADLESS_BIN " --record '" + fifo + "' '" +
                              file("script.txt").string() + "' 2>'" + err + "'; echo $?";
  FILE* runner = ::popen(command.c_str(), "r");
  ASSERT_NE(runner, nullptr);
  for (int i = 0; i < 200 && read(err).empty(); ++i) ::usleep(25'000);
  EXPECT_EQ(read(err), "kerbo2-headless: waiting for a program to read " + fifo + "\n");
  const std::string recording = read(fifo);
  char status[16] = {};
  ASSERT_NE(std::fgets(status, sizeof status, runner), nullptr);
  ::pclose(runner);
  EXPECT_STREQ(status, "0\n");
  EXPECT_EQ(recording.rfind("# kerbo2 recording", 0), 0u) << recording;
  EXPECT_NE(recording.find("\nkey enter\n"), std::string::npos) << recording;
  EXPECT_TRUE(recording.ends_with("\nclose\nwait 0.001\n# the session ended here\n")) << recording;

  // Nobody comes: an interrupt ends the wait.
  fs::remove(err);
  const pid_t waiting = ::fork();
  ASSERT_GE(waiting, 0);
  if (waiting == 0) {
    if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(127);
    ::execl(KERBO2_HEADLESS_BIN, KERBO2_HEADLESS_BIN, "--record", fifo.c_str(),
            file("script.txt").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 200 && read(err).empty(); ++i) ::usleep(25'000);
  EXPECT_EQ(read(err), "kerbo2-headless: waiting for a program to read " + fifo + "\n");
  ASSERT_EQ(::kill(waiting, SIGINT), 0);
  int raw = 0;
  for (int i = 0; i < 200 && ::waitpid(waiting, &raw, WNOHANG) == 0; ++i) ::usleep(25'000);
  if (!WIFSIGNALED(raw)) {
    ::kill(waiting, SIGKILL);
    ::waitpid(waiting, &raw, 0);
  }
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT) << raw;
}

// A last line without its end may be cut short (a torn copy): it is not played, and one line
// says so; every line before it is.
TEST_F(HeadlessRunner, ALastLineWithoutItsEndIsReportedAndLeftOut) {
  for (const std::string& cut : {std::string("wait 1"), std::string("speed 1"),
                                 std::string("saved-game file 2\\r\\n3\\r"), std::string("fly")}) {
    SCOPED_TRACE(cut);
    write("cut.txt", "wait 250\nstate\n" + cut);
    const RunResult r =
        run("--trace '" + file("t.txt").string() + "' '" + file("cut.txt").string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "kerbo2-headless: " + file("cut.txt").string() +
                         ": script line 3 has no line end, so it may be cut short; it is left "
                         "out\n");
    EXPECT_TRUE(read(file("t.txt")).ends_with("t=250.000 exit 0\n")) << read(file("t.txt"));
  }
  // A comment or a blank line without its end loses nothing.
  write("cut.txt", "wait 250\n# a comment");
  const RunResult r = run("'" + file("cut.txt").string() + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// The longest line is taken whatever ends it (LF, CR LF or the end of the file); a byte more
// is refused.
TEST_F(HeadlessRunner, TheLongestLineIsTakenWhateverEndsIt) {
  const std::string longest = "#" + std::string(console::kMaxScriptLineBytes - 1, 'x');
  for (const char* end : {"\n", "\r\n", ""}) {
    SCOPED_TRACE(::testing::PrintToString(end));
    write("long.txt", "wait 1\n" + longest + end);
    const RunResult taken = run("'" + file("long.txt").string() + "'");
    EXPECT_EQ(taken.status, 0) << taken.err;
    write("long.txt", "wait 1\n" + longest + "x" + end);
    const RunResult refused = run("'" + file("long.txt").string() + "'");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("line 2 longer than 8192 bytes"), std::string::npos) << refused.err;
  }
}

// A FIFO no program writes to does not hold the runner silently: it says that it waits for a
// writer, and plays what the writer sends.
TEST_F(HeadlessRunner, AFifoWithoutAWriterIsSaidToWaitForOne) {
  const std::string fifo = file("fifo").string(), trace = file("t.txt").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string err = file("err.txt").string();
  FILE* runner = ::popen(("timeout 20 " KERBO2_HEADLESS_BIN " --trace '" + trace + "' '" + fifo +
                          "' 2>'" + err + "'; echo $?")
                             .c_str(),
                         "r");
  ASSERT_NE(runner, nullptr);
  for (int i = 0; i < 200 && read(err).empty(); ++i) ::usleep(25'000);
  EXPECT_EQ(read(err), "kerbo2-headless: waiting for a program to write to " + fifo + "\n");
  std::ofstream(fifo) << "wait 250\nstate\n";
  char status[16] = {};
  ASSERT_NE(std::fgets(status, sizeof status, runner), nullptr);
  ::pclose(runner);
  EXPECT_STREQ(status, "0\n");
  EXPECT_NE(read(trace).find("t=250.000 state level=0"), std::string::npos) << read(trace);
}

TEST_F(HeadlessRunner, ARefusedOptionIsShownWithItsControlBytesEscaped) {
  // The shell's printf makes the escape byte.
  for (const std::string& args : {std::string("\"--bo$(printf '\\033')[2Jgus\""),
                                  std::string("--play-rate \"1$(printf '\\033')[2J\""),
                                  std::string("--start-time \"1$(printf '\\033')[2J\"")}) {
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("\\x1B[2J"), std::string::npos) << r.err;
    EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end(), [](char ch) {
      return ch == '\n' || (ch >= 0x20 && ch < 0x7F);
    })) << r.err;
  }
}

TEST_F(HeadlessRunner, SaysTheProjectsVersion) {
  const fs::path out = file("out.txt");
  const RunResult r = run("--version >'" + out.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read(out), "kerbo2-headless " KERBO2_VERSION "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(HeadlessRunner, HelpAndTheManualPageNameEveryOptionAndScriptCommand) {
  const fs::path out = file("out.txt");
  const RunResult r =
      run("--trace '" + file("t.txt").string() + "' --help x.script >'" + out.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(file("t.txt")));
  const std::string help = read(out);
  EXPECT_EQ(help.rfind("Usage: kerbo2-headless ", 0), 0u) << help;
  EXPECT_NE(help.find("$XDG_DATA_HOME/kerbo2/SAVED.BAS"), std::string::npos) << help;

  // The page as a reader sees it: groff's escaped hyphens are plain ones.
  std::string page = read(fs::path(KERBO2_LEVEL_SCRIPTS) / "../../data/kerbo2-headless.6");
  ASSERT_FALSE(page.empty());
  page.erase(std::remove(page.begin(), page.end(), '\\'), page.end());
  for (const char* option :
       {"--start-time", "--play-rate", "--wav", "--trace", "--record", "--help", "--version"}) {
    const std::regex named(std::string("(^|[ [])") + option + "[ ,\n]");
    EXPECT_TRUE(std::regex_search(help, named)) << option;
    EXPECT_TRUE(std::regex_search(
        page, std::regex("\n\\.TP\n\\.(B|BI|BR) [^\n]*" + std::string(option) + "( |\n)")))
        << option;
  }
  // The three texts say what the code does with an output that cannot be opened: it is
  // refused before anything runs, with status 2.
  const auto flat = [](const std::string& text) {
    return std::regex_replace(std::regex_replace(text, std::regex("`"), ""), std::regex("\\s+"),
                              " ");
  };
  for (const std::string& text : {flat(help), flat(page)}) {
    const auto two = text.find(" 2 before anything runs");
    EXPECT_NE(two, std::string::npos) << text;
    EXPECT_GT(text.find("an output that cannot be opened", two), two) << text;
  }
  const std::string manual = read(fs::path(KERBO2_LEVEL_SCRIPTS) / "../../docs/runner.md");
  EXPECT_NE(flat(manual).find("output (--trace, --record, --wav) that cannot be opened"),
            std::string::npos);
  for (const char* command : {"key", "press", "release", "wait", "shot", "dump", "answer", "state",
                              "speed", "repeat", "start-time", "close", "saved-game"}) {
    EXPECT_NE(help.find("\n  " + std::string(command) + " "), std::string::npos) << command;
    EXPECT_TRUE(std::regex_search(
        page, std::regex("\n\\.TP\n\\.(B|BI|BR) " + std::string(command) + "( |\n)")))
        << command;
  }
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
  // The press, then each repeat up to the release, slowly at first and then faster; each step
  // comes on the first play pass (every 2 ms) at or after its key-down.
  std::vector<double> expected{steps.empty() ? 0.0 : steps[0]};
  for (const double at :
       {250, 350, 450, 550, 616, 666, 706, 739, 772, 805, 838, 871, 904, 937, 970})
    expected.push_back(expected[0] + at);
  ASSERT_EQ(steps.size(), expected.size()) << trace;
  for (std::size_t i = 1; i < steps.size(); ++i) {
    EXPECT_GE(steps[i], expected[i] - 0.01) << i;
    EXPECT_LT(steps[i], expected[i] + 2) << i;
  }
  EXPECT_NE(trace.find("state level=12 lives=3 score=0 life=103 time=38 x=150 y=19 scroll=2"),
            std::string::npos)
      << trace;
}

// The left channel of a WAV file the runner wrote (a 44-byte header, then stereo frames).
std::vector<std::int16_t> leftChannel(const std::string& wav) {
  std::vector<std::int16_t> left;
  for (std::size_t at = 44; at + 4 <= wav.size(); at += 4) {
    left.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(wav[at]) |
                                             (static_cast<unsigned char>(wav[at + 1]) << 8)));
  }
  return left;
}

TEST_F(HeadlessRunner, TheWavIsATimelineWhereEachStepIsHeardAtItsStep) {
  fs::create_directories(file("kerbo2"));
  write("kerbo2/SAVED.BAS", "12\r\n3\r\n0\r\n");
  write("walk.txt",
        "wait 100\nkey down enter\nwait 100\nkey space\nwait 100\n"
        "key right\nwait 173.3\nkey right\nwait 500\npress right\nwait 1500\nrelease right\n"
        "wait 500\n");
  const RunResult r = run("--wav '" + file("w.wav").string() + "' --trace '" +
                          file("t.txt").string() + "' '" + file("walk.txt").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = read(file("t.txt"));
  const std::vector<std::int16_t> wav = leftChannel(read(file("w.wav")));
  // Every tone (the menu's, the load's and the steps') starts on the frame of its logical
  // moment, or right after the tone before while that still sounds, with silence between; the
  // file ends with the last tone.
  std::istringstream lines(trace);
  std::size_t heard = 0;
  int steps = 0;
  for (std::string line; std::getline(lines, line);) {
    double ms = 0, frequency = 0, ticks = 0;
    int frames = 0;
    if (std::sscanf(line.c_str(), "t=%lf tone %lf %lf frames=%d", &ms, &frequency, &ticks,
                    &frames) != 4)
      continue;
    // 44,100 frames a logical second, from the trace's whole microseconds.
    const auto frame = static_cast<std::size_t>(std::llround(ms * 1000) * 441 / 10000);
    const auto start = std::max(heard, frame);
    ASSERT_LE(start + frames, wav.size()) << line;
    EXPECT_TRUE(std::all_of(wav.begin() + heard, wav.begin() + start,
                            [](std::int16_t s) { return s == 0; }))
        << "sound before " << line;
    EXPECT_EQ(wav[start], 0) << line;
    EXPECT_GT(wav[start + 1], 0) << line;
    heard = start + frames;
    steps += frequency == 200;
  }
  EXPECT_GT(steps, 20);
  EXPECT_EQ(wav.size(), heard);
}

// Sound written to a pipe is the file's sound, its header telling no sizes (a pipe cannot go
// back to write them): nothing is added after the last tone.
TEST_F(HeadlessRunner, TheWavThroughAPipeIsTheFilesSound) {
  write("menu.txt", "wait 300\nkey down\nwait 300\nkey up\nwait 300\n");
  const std::string script = file("menu.txt").string();
  ASSERT_EQ(run("--wav '" + file("file.wav").string() + "' '" + script + "'").status, 0);
  const std::string piped = file("pipe.wav").string();
  ASSERT_EQ(std::system(("XDG_DATA_HOME='" + dir_.string() +
                         "' " KERBO2_HEADLESS_BIN " --wav /dev/stdout '" + script + "' | cat >'" +
                         piped + "'")
                            .c_str()),
            0);
  const std::string whole = read(file("file.wav")), streamed = read(piped);
  ASSERT_GT(whole.size(), 1000u);
  ASSERT_EQ(streamed.size(), whole.size());
  EXPECT_EQ(streamed.substr(44), whole.substr(44));
  EXPECT_EQ(streamed.substr(0, 4), "RIFF");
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
  // Keys at odd moments, held keys at a repeat of the player's own, a failed load answered yes
  // then no on the second try.
  write("session.txt",
        "start-time 23:59:58\nrepeat 300 45\n"
        "wait 100.5\nkey down\nwait 50.25\nkey enter\n"
        "wait 4000\nkey enter\nwait 300.001\nkey space\nwait 10\npress right\n"
        "wait 777.777\nrelease right\nwait 100\npress left\nwait 50\nkey a\nwait 400\n"
        "release left\nwait 1.5\nspeed 1.2345678\npress right\nwait 900\nkey esc\nwait 600\n"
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
  // Every number reads back as the same value.
  EXPECT_NE(read(file("rec.txt")).find("\nspeed 1.2345678\n"), std::string::npos);
  EXPECT_NE(read(file("rec.txt")).find("\nrepeat 300 45\n"), std::string::npos);
}

// A recording shared as a link: kerbo2-headless --link makes it, and the link, read wherever a
// script is read, replays to the same trace as the recording.
TEST_F(HeadlessRunner, EveryLevelsRecordingReplaysFromItsLinkToTheSameTrace) {
  fs::create_directories(file("kerbo2"));
  for (const auto& entry : fs::directory_iterator(KERBO2_LEVEL_SCRIPTS)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    // Each level script starts from a saved game of its level.
    write("kerbo2/SAVED.BAS", std::to_string(std::stoi(name)) + "\r\n3\r\n0\r\n");
    const RunResult live =
        run("--record '" + file("rec.txt").string() + "' '" + entry.path().string() + "'");
    ASSERT_EQ(live.status, 0) << live.err;
    const RunResult made =
        run("--link '" + file("rec.txt").string() + "' >'" + file("link.txt").string() + "'");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string link = read(file("link.txt"));
    std::string carried, error;
    EXPECT_TRUE(console::deflate::scriptOfLink(link, carried, error)) << error;
    EXPECT_EQ(carried, read(file("rec.txt")));
    write("address.txt", "https://example.org/kerbo2/index.html" + link);
    std::string traces[2];
    for (const char* replayed : {"rec.txt", "address.txt"}) {
      const RunResult replay =
          run("--trace '" + file("replay.trace").string() + "' '" + file(replayed).string() + "'");
      ASSERT_EQ(replay.status, 0) << replay.err;
      traces[replayed[0] == 'a'] = read(file("replay.trace"));
    }
    EXPECT_GT(std::count(traces[0].begin(), traces[0].end(), '\n'), 20);
    EXPECT_TRUE(traces[1] == traces[0]) << "the link's replay differs from the recording's";
  }
}

TEST_F(HeadlessRunner, LinkPrintsALineThatCarriesTheScriptAndRunsNothing) {
  const std::string script =
      "# a short run\nwait 300\nkey down\nwait 100.5\nkey enter\r\n"
      "wait 2000\nstate\nshot never.png\n";
  write("script.txt", script);
  const RunResult made =
      run("--link '" + file("script.txt").string() + "' >'" + file("link.txt").string() + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  const std::string link = read(file("link.txt"));
  EXPECT_EQ(link.rfind("#run=1", 0), 0u) << link;
  EXPECT_EQ(link.find('\n'), link.size() - 1) << link;
  std::string carried, error;
  EXPECT_TRUE(console::deflate::scriptOfLink(link, carried, error)) << error;
  EXPECT_EQ(carried, script);
  EXPECT_FALSE(fs::exists("never.png"));
  // A link is read from standard input too, and a link's link is the same link.
  const RunResult again = run("--link - >'" + file("again.txt").string() + "'", file("link.txt"));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read(file("again.txt")), link);
  // A script refused as a script is refused as the runner refuses it, and so is anything
  // beside --link.
  write("bad.txt", "wait 1\nfly away\n");
  for (const std::string& args :
       {"--link '" + file("bad.txt").string() + "'", "--link '" + file("missing").string() + "'",
        "--link '" + file("script.txt").string() + "' '" + file("script.txt").string() + "'",
        "--trace '" + file("t").string() + "' --link '" + file("script.txt").string() + "'"}) {
    SCOPED_TRACE(args);
    const RunResult refused = run(args + " >'" + file("out.txt").string() + "'");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_EQ(read(file("out.txt")), "");
    EXPECT_FALSE(fs::exists(file("t")));
  }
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
  // The prompt reads a key every 100 ms; the close at 30 ms must not wait for the next read.
  const int status = con.runGame([&] {
    con.setGraphicsScreen();
    con.endProgram();
  });
  EXPECT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(con.nowMs(), 30.0);
}

}  // namespace
