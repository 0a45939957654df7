// Game pads in the window, without hardware: SDL's virtual pad, driven through the test FIFO
// the window reads (KERBO2_TEST_PAD_FIFO), plays, is plugged in and pulled out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace tests::window;

namespace {

// Where a notice shows: a strip at the top left, as long as its text.
constexpr Rect kNoticeArea{2, 2, 200, 12};

// The FIFO of the virtual pad's commands; the window opens it when it starts.
class PadFifo {
 public:
  explicit PadFifo(const std::string& path) : path_(path) { ::mkfifo(path.c_str(), 0600); }
  ~PadFifo() {
    if (fd_ >= 0) ::close(fd_);
  }
  const std::string& path() const { return path_; }
  // Writes command lines, each its own moment for the pad.
  void send(const std::string& lines) {
    const auto begun = std::chrono::steady_clock::now();
    while (fd_ < 0 && msSince(begun) < 10000) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ < 0) sleepMs(20);  // the window has not opened it yet
    }
    ASSERT_GE(fd_, 0) << "the window never opened the pad's FIFO";
    ASSERT_EQ(::write(fd_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  // A button pressed and let go at once.
  void tap(const std::string& button) {
    send("button " + button + " 1\nbutton " + button + " 0\n");
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The keys and answers of a recording, in order, without their times.
std::vector<std::string> keysOf(const std::string& script) {
  std::vector<std::string> out;
  for (const TimedLine& line : timedLines(script)) {
    for (const char* kind : {"press ", "release ", "key ", "answer "}) {
      if (line.text.rfind(kind, 0) == 0) out.push_back(line.text);
    }
  }
  return out;
}

// True once the window shows the error box (its light grey body) over the picture.
bool waitForBox(unsigned long window, int timeoutMs) {
  const auto begun = std::chrono::steady_clock::now();
  while (msSince(begun) < timeoutMs) {
    const auto picture = capture(window, 320, 200);
    int grey = 0;
    for (std::size_t i = 0; i + 2 < picture.size(); i += 3)
      grey += picture[i] == 0xAA && picture[i + 1] == 0xAA && picture[i + 2] == 0xAA;
    if (grey > 5000) return true;
    sleepMs(20);
  }
  return false;
}

bool waitForText(const std::string& path, const std::string& text, int timeoutMs) {
  const auto begun = std::chrono::steady_clock::now();
  while (readText(path).find(text) == std::string::npos) {
    if (msSince(begun) > timeoutMs) return false;
    sleepMs(20);
  }
  return true;
}

}  // namespace

TEST_F(WindowTest, AVirtualPadWalksJumpsAndAnswersTheErrorBoxAndItsRecordingReplaysToTheSameTrace) {
  // A saved game without its score: LOAD GAME asks whether to go on.
  std::filesystem::create_directories(dir_ + "/data/kerbo2");
  writeFile(dir_ + "/data/kerbo2/SAVED.BAS", "1\r\n3\r\n");
  PadFifo pad(dir_ + "/pad.fifo");
  const std::string recording = dir_ + "/session.script";
  const std::string windowTrace = dir_ + "/window.trace";
  unsigned long window = 0;
  auto game = start({kGame, "--record", recording, "--trace", windowTrace}, &window,
                    {{"KERBO2_TEST_PAD_FIFO", pad.path()}});
  ASSERT_NE(window, 0u);
  pad.send("attach\n");
  sleepMs(300);
  pad.tap("dpdown");  // to LOAD GAME
  sleepMs(300);
  pad.tap("start");
  ASSERT_TRUE(waitForBox(window, 5000));
  pad.tap("a");  // Yes: the level starts with the score at 0 and shows its banner
  sleepMs(500);
  pad.tap("a");  // the space bar, the jump key, past the banner
  sleepMs(500);
  pad.tap("a");  // a jump from the pillar
  sleepMs(1200);
  pad.send("button dpright 1\n");  // a step off it
  sleepMs(100);
  pad.send("button dpright 0\n");
  sleepMs(1200);
  pad.tap("a");  // a jump from the floor
  sleepMs(1200);
  pad.send("axis leftx -32768\n");  // back along the floor with the stick
  sleepMs(300);
  pad.send("axis leftx 0\n");
  sleepMs(300);
  // "*" gives up a life: the level starts again and waits on its banner, a picture that stays.
  sendKeys(window, "asterisk");
  const auto shown = settledPicture(window, 400, 5000);
  ASSERT_FALSE(shown.empty()) << "the window's picture did not settle";
  sendKeys(window, "alt+F4");
  ASSERT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();

  // The pad's buttons reached the game as keys, each pressed and released, and south as the
  // question's answer. (Start's release may reach the game before or after the answer.)
  const std::string script = readText(recording);
  std::vector<std::string> keys = keysOf(script);
  ASSERT_GE(keys.size(), 15u) << script;
  keys.resize(15);
  EXPECT_EQ(std::erase(keys, "release enter"), 1u) << script;
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "press down", "release down", "press enter", "answer yes", "press space",
                "release space", "press space", "release space", "press right", "release right",
                "press space", "release space", "press left", "release left"}))
      << script;
  const std::string trace = readText(windowTrace);
  EXPECT_NE(trace.find("error 62 line 170: Input past end of file -> yes"), std::string::npos);
  EXPECT_NE(trace.find(" tone 200 0.4 "), std::string::npos) << "no step: " << trace;
  EXPECT_NE(trace.find(" tone 400 0.3 "), std::string::npos) << "no jump: " << trace;

  // The runner replays the recording to the same trace and the window's last picture.
  expectReplaysHeadless(script, trace, shown);
}

TEST_F(WindowTest, APadPluggedInAndPulledOutIsSaidOverTheWindowAndLetsGoOfWhatItHeld) {
  const auto card = headlessShot({kProbe, "picture", "--headless"}, dir_, 500);
  PadFifo pad(dir_ + "/pad.fifo");
  const std::string recording = dir_ + "/probe.script";
  unsigned long window = 0;
  auto probe = start({kProbe, "picture", "--record", recording}, &window,
                     {{"KERBO2_TEST_PAD_FIFO", pad.path()}});
  ASSERT_NE(window, 0u);
  ASSERT_EQ(waitForPicture(window, card, 5000), 0);

  // Each notice shows in its strip over the still picture, and goes.
  auto expectNotice = [&](const char* what) {
    SCOPED_TRACE(what);
    int inside = 0, outside = -1;
    const auto begun = std::chrono::steady_clock::now();
    while (inside <= 50 && msSince(begun) < 3000) {
      const auto picture = capture(window, 320, 200);
      outside = differingPixels(picture, card, kNoticeArea);
      inside = differingPixels(picture, card) - outside;
      sleepMs(20);
    }
    EXPECT_GT(inside, 50) << "no notice";
    EXPECT_EQ(outside, 0) << "the notice is not in its place";
    EXPECT_EQ(waitForPicture(window, card, 4000), 0) << "the notice stayed";
  };
  pad.send("attach\n");
  expectNotice("plugged in");
  // Right on the d-pad and the jump held, then the pad pulled out.
  pad.send("button dpright 1\nbutton a 1\n");
  ASSERT_TRUE(waitForText(recording, "press space", 5000)) << readText(recording);
  sleepMs(500);
  pad.send("detach\n");
  expectNotice("pulled out");
  sendKeys(window, "alt+F4");
  ASSERT_EQ(probe->wait(5000), std::optional<int>(0)) << probe->err();

  // Both keys went up when the pad went, together, and nothing came after but the close.
  std::vector<TimedLine> lines;
  for (const TimedLine& line : timedLines(readText(recording))) {
    if (line.text.rfind("press ", 0) == 0 || line.text.rfind("release ", 0) == 0 ||
        line.text == "close")
      lines.push_back(line);
  }
  std::vector<std::string> texts;
  for (const TimedLine& line : lines) texts.push_back(line.text);
  ASSERT_EQ(texts.size(), 5u) << readText(recording);
  std::sort(texts.begin() + 2, texts.begin() + 4);
  ASSERT_EQ(texts, (std::vector<std::string>{"press right", "press space", "release right",
                                             "release space", "close"}));
  EXPECT_LT(std::abs(lines[3].us - lines[2].us), 5000);
  EXPECT_GT(lines[2].us, lines[1].us + 300000) << "let go before the pad went";
}

// A ninth pad, plugged in while eight are followed, waits; when one of the eight is pulled out
// it plays at once, without being plugged in again.
TEST_F(WindowTest, ANinthPadPlaysOnceOneOfTheEightIsPulledOut) {
  PadFifo pad(dir_ + "/pad.fifo");
  const std::string recording = dir_ + "/probe.script";
  unsigned long window = 0;
  auto probe = start({kProbe, "picture", "--record", recording}, &window,
                     {{"KERBO2_TEST_PAD_FIFO", pad.path()}});
  ASSERT_NE(window, 0u);
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "attach\n";
  pad.send(nine);
  sleepMs(500);
  // The last plugged in is the ninth: its button is not used yet.
  pad.tap("x");
  sleepMs(500);
  EXPECT_EQ(readText(recording).find("press space"), std::string::npos) << readText(recording);
  pad.send("detach\n");  // the first
  sleepMs(300);
  pad.tap("x");
  EXPECT_TRUE(waitForText(recording, "press space", 5000)) << readText(recording);
  sendKeys(window, "alt+F4");
  ASSERT_EQ(probe->wait(5000), std::optional<int>(0)) << probe->err();
  EXPECT_EQ(keysOf(readText(recording)),
            (std::vector<std::string>{"press space", "release space"}));
}
