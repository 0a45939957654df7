// The ways the windowed program ends, each with status 0: Alt+F4, Ctrl+Break, the window
// manager's close request, a close during a pause or during a slow read of the saved game, a
// lost X connection, and a key at the end prompt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "window_fixture.h"

using namespace tests::window;

namespace {

// The threads of process `pid` that have not ended yet.
int runningThreads(int pid) {
  int running = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string stat = readText(task.path() / "stat");
    const auto name = stat.rfind(')');
    if (name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z' &&
        stat[name + 2] != 'X')
      ++running;
  }
  return running;
}

}  // namespace

TEST_F(WindowTest, AltF4EndsWithStatus0AndIsNoKeyFirst) {
  const std::string recording = dir_ + "/close.script";
  unsigned long window = 0;
  auto probe = start({kProbe, "keys", "--record", recording}, &window);
  ASSERT_NE(window, 0u);
  const auto t = std::chrono::steady_clock::now();
  sendKeys(window, "alt+F4");
  EXPECT_EQ(probe->wait(5000), std::optional<int>(0)) << probe->err();
  std::printf("Alt+F4 to exit: %.0f ms (xdotool included)\n", msSince(t));
  // The probe waits for a key: Alt going down must not end that wait.
  EXPECT_EQ(probe->out(), "");
  EXPECT_EQ(readText(recording).find("alt"), std::string::npos) << readText(recording);
}

TEST_F(WindowTest, CtrlBreakEndsWithStatus0) {
  unsigned long window = 0;
  auto game = start({kGame}, &window);
  ASSERT_NE(window, 0u);
  sendKeys(window, "ctrl+Pause");
  EXPECT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
}

TEST_F(WindowTest, WindowManagerCloseRequestEndsWithStatus0) {
  unsigned long window = 0;
  auto game = start({kGame}, &window);
  ASSERT_NE(window, 0u);
  const auto t = std::chrono::steady_clock::now();
  ASSERT_TRUE(sendDeleteWindow(xvfb_->name(), window));
  EXPECT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
  std::printf("close request to exit: %.0f ms\n", msSince(t));
}

TEST_F(WindowTest, CloseDuringAPauseEndsWithStatus0) {
  unsigned long window = 0;
  auto probe = start({kProbe, "keys"}, &window);
  ASSERT_NE(window, 0u);
  sendKeys(window, "Pause");
  sleepMs(100);
  ASSERT_TRUE(sendDeleteWindow(xvfb_->name(), window));
  EXPECT_EQ(probe->wait(5000), std::optional<int>(0)) << probe->err();
}

TEST_F(WindowTest, ACloseDuringASlowReadOfTheSavedGameEndsTheProgramAtOnce) {
  const auto found = lines(shell("command -v strace"));
  ASSERT_FALSE(found.empty()) << "strace is not installed";
  const std::string strace = found[0];
  mkdir((dir_ + "/data").c_str(), 0700);
  mkdir((dir_ + "/data/kerbo2").c_str(), 0700);
  const std::string saved = writeFile(dir_ + "/data/kerbo2/SAVED.BAS", "1\r\n3\r\n0\r\n");
  // strace holds every read of the saved game for 5 s before it starts.
  const std::string log = dir_ + "/strace.log";
  unsigned long window = 0;
  auto traced = start({strace, "-f", "-o", log, "-P", saved, "-e", "trace=read", "-e",
                       "inject=read:delay_enter=5s", kGame},
                      &window);
  ASSERT_NE(window, 0u);
  sendKeys(window, "Down");
  sleepMs(200);
  sendKeys(window, "Return");  // LOAD GAME
  ASSERT_TRUE(waitUntil([&] { return readText(log).find("read(") != std::string::npos; }, 5000))
      << "the saved game was never read";

  const int game = std::atoi(readText("/proc/" + std::to_string(traced->pid()) + "/task/" +
                                      std::to_string(traced->pid()) + "/children")
                                 .c_str());
  ASSERT_GT(game, 0);

  const auto closed = std::chrono::steady_clock::now();
  sendKeys(window, "alt+F4");
  // The window and every thread of the game go at once, but for the one held in the read,
  // which strace lets go only when its 5 s are over.
  EXPECT_TRUE(
      waitUntil([&] { return findWindow("Untitled", 0) == 0 && runningThreads(game) <= 1; }, 2000))
      << "after " << msSince(closed) << " ms: window " << findWindow("Untitled", 0) << ", "
      << runningThreads(game) << " threads running";
  EXPECT_EQ(traced->wait(10000), std::optional<int>(0)) << traced->err();
}

TEST_F(WindowTest, LostXConnectionEndsCleanly) {
  unsigned long window = 0;
  auto game = start({kGame}, &window);
  ASSERT_NE(window, 0u);
  shell("xdotool windowkill " + std::to_string(window));
  EXPECT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
}

TEST_F(WindowTest, EndProgramEndsAfterAKeyWithStatus0) {
  unsigned long window = 0;
  auto probe = start({kProbe, "end"}, &window);
  ASSERT_NE(window, 0u);
  sleepMs(300);
  EXPECT_TRUE(probe->running());
  sendKeys(window, "a");
  EXPECT_EQ(probe->wait(5000), std::optional<int>(0));
}
