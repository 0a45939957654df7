// A file written a whole line at a time: what a write that fails leaves behind.
#include "console/files/line_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

TEST(LineFile, AFailedWriteLeavesWholeLinesAndNothingFollowsWhenSpaceComesBack) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("kerbo2-line-file-" + std::to_string(::getpid()) + ".txt");
  // The largest file the process may write stands in for a disk that fills up: the write
  // that crosses it is cut short, and the next one fails.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 1000;  // also room for the captured standard error

  console::LineFile file;
  ASSERT_TRUE(file.open(path.string()));
  testing::internal::CaptureStderr();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    file.write("wait 10.000\n", "key a");
    if (!file.failed()) expected += "wait 10.000\nkey a\n";
  }
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  file.write("", "state");
  file.close();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(file.failed());
  EXPECT_EQ(expected.size(), 990u);
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), expected);
  EXPECT_EQ(err.find("cannot write " + path.string() + ": File too large;"), err.find(':') + 2)
      << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  std::filesystem::remove(path);
}

TEST(LineFile, ALineTornInAPipeIsNotCalledWhole) {
  // A pipe cannot be cut back: a line longer than the pipe holds, whose reader goes away after
  // taking part of it, stays torn for that reader, and the warning must not say otherwise.
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
  console::LineFile file;
  ASSERT_TRUE(file.open(path));
  ::close(ends[1]);
  std::thread reader([&] {
    char byte = 0;
    EXPECT_EQ(::read(ends[0], &byte, 1), 1);
    ::close(ends[0]);
  });
  testing::internal::CaptureStderr();
  file.write("", std::string(1 << 20, 'x'));
  reader.join();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(file.failed());
  EXPECT_NE(err.find("cannot write " + path + ": Broken pipe; its last line is cut short\n"),
            std::string::npos)
      << err;
}

// A FIFO that no program reads yet does not hold the open: its lines wait in memory, and the
// wait for a reader, said on standard error, comes only when asked for; the reader then gets
// every line from the first.
TEST(LineFile, AFifoWithoutAReaderIsWaitedForOnlyWhenAskedAndLosesNoLine) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kerbo2-line-fifo-" + std::to_string(::getpid()));
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  console::LineFile file;
  ASSERT_TRUE(file.open(path.string()));
  EXPECT_TRUE(file.isOpen());
  EXPECT_TRUE(file.waiting());
  file.write("wait 10.000\n", "key a");
  file.write("", "state");

  testing::internal::CaptureStderr();
  std::thread writer([&] {
    file.waitForReader();
    file.write("", "close");
    file.close();
  });
  std::string read;
  {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    read = text.str();
  }
  writer.join();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(read, "wait 10.000\nkey a\nstate\nclose\n");
  EXPECT_FALSE(file.waiting());
  EXPECT_FALSE(file.failed());
  EXPECT_NE(err.find(": waiting for a program to read " + path.string() + "\n"), std::string::npos)
      << err;
  std::filesystem::remove(path);
}

}  // namespace
