// The window itself, under an Xvfb server of each test's own: none without a display, its title,
// size, class and icon, its pictures against the runner's shots, the keys it queues and
// repeats, the pause, and the error box.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace tests::window;

namespace {

// Presses `pauseKey`, then "a" and "b": the pause ends the probe's key wait like any key-down,
// the next wait holds until "a" resumes the game, and only "b" is queued.
void expectPauseHoldsUntilTheNextKey(Process& probe, unsigned long window, const char* pauseKey) {
  sendKeys(window, pauseKey);
  sleepMs(100);
  sendKeys(window, "a");
  sleepMs(100);
  sendKeys(window, "b");
  ASSERT_TRUE(probe.waitForOutput("code 98", 5000)) << probe.out();
  EXPECT_EQ(lines(probe.out()), (std::vector<std::string>{"down", "down", "code 98"}));
}

// Waits until the error box shows over `card`; returns the differing pixels of the last
// capture.
int waitForBox(unsigned long window, const std::vector<std::uint8_t>& card, int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int differing = differingPixels(capture(window, 320, 200), card);
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (differing > 2000 || elapsed >= timeoutMs) return differing;
    sleepMs(50);
  }
}

}  // namespace

TEST(WindowNoDisplay, NoDisplayGivesOneLineAndStatus1) {
  for (const std::string display : {"<unset>", ":987"}) {
    Process game({kGame}, {{"DISPLAY", display}, {"ALSOFT_DRIVERS", "none"}});
    const auto status = game.wait(20000);
    ASSERT_TRUE(status.has_value()) << "kerbo2 hung without a display";
    EXPECT_EQ(*status, 1);
    const auto errLines = lines(game.err());
    ASSERT_EQ(errLines.size(), 1u) << game.err();
    EXPECT_NE(errLines[0].find("display"), std::string::npos) << errLines[0];
  }
}

TEST_F(WindowTest, WindowFoundByTitleWithA320x200ClientArea) {
  unsigned long window = 0;
  auto game = start({kGame}, &window);
  ASSERT_NE(window, 0u);
  const Geometry g = geometryOf(window);
  EXPECT_EQ(g.width, 320);
  EXPECT_EQ(g.height, 200);
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  // The class ties the window to the desktop entry and its icon.
  EXPECT_EQ(shell("xprop -id " + std::to_string(window) + " WM_CLASS"),
            "WM_CLASS(STRING) = \"kerbo2\", \"kerbo2\"\n");
  // A task bar that does not find the desktop entry shows the window's icon: each size of the
  // desktop's icon, pixel for pixel.
  const auto icon = cardinalProperty(xvfb_->name(), window, "_NET_WM_ICON");
  std::vector<int> sizes;
  for (std::size_t at = 0; at + 2 <= icon.size();) {
    const auto size = static_cast<int>(icon[at]);
    ASSERT_EQ(icon[at + 1], icon[at]);
    ASSERT_LE(at + 2 + static_cast<std::size_t>(size) * size, icon.size());
    int w = 0, h = 0;
    const std::string png = std::string(BUILD_DIR) + "/icons/" + std::to_string(size) + "x" +
                            std::to_string(size) + "/kerbo2.png";
    const auto rgba = readPngRgba(png, &w, &h);
    ASSERT_EQ(w, size) << png;
    int differing = 0;
    std::string first;
    for (int i = 0; i < size * size; ++i) {
      const std::uint8_t* p = &rgba[static_cast<std::size_t>(i) * 4];
      const unsigned long argb =
          (static_cast<unsigned long>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
      const unsigned long shown = icon[at + 2 + static_cast<std::size_t>(i)];
      if (shown != argb && differing++ == 0) {
        char text[80];
        std::snprintf(text, sizeof text, "pixel %d: %08lx, the file %08lx", i, shown, argb);
        first = text;
      }
    }
    EXPECT_EQ(differing, 0) << size << "x" << size << ", first " << first;
    sizes.push_back(size);
    at += 2 + static_cast<std::size_t>(size) * size;
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
  // A different size is put back.
  shell("xdotool windowsize " + std::to_string(window) + " 500 300");
  EXPECT_TRUE(waitForSize(window, 320, 200, 3000));
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
}

TEST_F(WindowTest, GameScreenshotEqualsAHeadlessShotOfTheTitleScreen) {
  // The title screen waits for a key while its title cycles through colours; the headless
  // runner shoots every state of the cycle, and the window must show one of them exactly.
  std::string script = "wait 1000\n";
  constexpr int kShots = 90;
  for (int i = 0; i < kShots; ++i) {
    script += "shot " + dir_ + "/title" + std::to_string(i) + ".png\nwait 50\n";
  }
  Process headless({kHeadless, writeFile(dir_ + "/title.script", script)});
  ASSERT_EQ(headless.wait(30000), std::optional<int>(0)) << headless.err();
  std::vector<std::vector<std::uint8_t>> states;
  for (int i = 0; i < kShots; ++i) {
    int w = 0, h = 0;
    auto rgb = readPngRgb(dir_ + "/title" + std::to_string(i) + ".png", &w, &h);
    ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
    if (std::find(states.begin(), states.end(), rgb) == states.end()) states.push_back(rgb);
  }
  ASSERT_GE(states.size(), 2u) << "the title no longer cycles: compare with one shot instead";

  unsigned long window = 0;
  auto game = start({kGame}, &window);
  ASSERT_NE(window, 0u);
  sleepMs(1000);
  int nearest = -1;
  for (int attempt = 0; attempt < 10 && nearest != 0; ++attempt) {
    const auto shot = capture(window, 320, 200);
    ASSERT_EQ(shot.size(), 320u * 200u * 3u);
    for (const auto& state : states) {
      const int differing = differingPixels(shot, state);
      if (nearest < 0 || differing < nearest) nearest = differing;
    }
    if (nearest != 0) sleepMs(70);
  }
  EXPECT_EQ(nearest, 0);
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(5000), std::optional<int>(0));
}

TEST_F(WindowTest, TestCardScreenshotEqualsTheHeadlessShot) {
  const auto expected = headlessShot({kProbe, "picture", "--headless"}, dir_, 500);
  unsigned long window = 0;
  start({kProbe, "picture"}, &window);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(waitForPicture(window, expected, 5000), 0);
}

TEST_F(WindowTest, KeysReachTheQueueWithTheirCodes) {
  unsigned long window = 0;
  auto probe = start({kProbe, "keys"}, &window);
  ASSERT_NE(window, 0u);
  sendKeys(window, "Right a shift+a ctrl+a Escape ctrl+Right alt+a Return F12 space");
  ASSERT_TRUE(probe->waitForOutput("code 32", 5000)) << probe->out();
  std::vector<std::string> codes;
  for (const auto& line : lines(probe->out())) {
    if (line != "down") codes.push_back(line);
  }
  const std::vector<std::string> expected = {
      "code 0 77",   // right arrow
      "code 97",     // a
      "code 65",     // shift+a
      "code 1",      // ctrl+a
      "code 27",     // Esc
      "code 0 116",  // ctrl+right
      "code 0 30",   // alt+a
      "code 13",     // Enter
      "code 0 134",  // F12
      "code 32",     // space
  };
  EXPECT_EQ(codes, expected);
  // The window's own keys queue nothing.
  sendKeys(window, "ctrl+F12 ctrl+F11 alt+Return");
  ASSERT_TRUE(waitForSize(window, 1024, 768, 5000));
  sendKeys(window, "alt+Return");
  ASSERT_TRUE(waitForSize(window, 320, 200, 5000));
  sendKeys(window, "z");
  ASSERT_TRUE(probe->waitForOutput("code 122", 5000)) << probe->out();
  codes.clear();
  for (const auto& line : lines(probe->out())) {
    if (line != "down") codes.push_back(line);
  }
  EXPECT_EQ(codes.size(), expected.size() + 1);
  EXPECT_EQ(codes.back(), "code 122");
  // A modifier alone ends the wait and queues nothing.
  for (const char* modifier : {"shift", "ctrl", "alt"}) {
    sleepMs(100);
    const std::string before = probe->out();
    sendKeys(window, modifier);
    sleepMs(200);
    EXPECT_EQ(probe->out(), before + "down\n") << modifier;
  }
}

TEST_F(WindowTest, AHeldKeyRepeatsAtThePlayersOwnIntervalsWhateverTheDesktopRepeats) {
  ASSERT_TRUE(autoRepeatOn(xvfb_->name()));
  // The player's own repeat, slower to start and slower at full pace than the default.
  std::filesystem::create_directories(dir_ + "/config/kerbo2");
  writeFile(dir_ + "/config/kerbo2/settings.conf", "repeat-delay = 300\nrepeat-interval = 60\n");
  const std::string recording = dir_ + "/held.script";
  unsigned long window = 0;
  auto probe = start({kProbe, "stamps", "--record", recording}, &window);
  ASSERT_NE(window, 0u);
  KeyWatch watch(xvfb_->name(), window);
  // Through the X server's own keyboard, so that the server repeats the held key too.
  const std::string id = std::to_string(window);
  shell("xdotool windowfocus " + id + " mousemove --window " + id + " 100 100");
  shell("xdotool keydown a");
  sleepMs(1200);
  shell("xdotool keyup a");
  EXPECT_GT(watch.presses("a"), 5) << "the X server did not repeat the held key";
  for (int i = 0; i < 100 && readText(recording).find("release a") == std::string::npos; ++i)
    sleepMs(20);

  // The recording says which repeat it was made with. One press and one release reach the
  // game; its key-downs come at the press, then after the repeat delay and every repeat
  // interval until the release, to the microsecond.
  EXPECT_NE(readText(recording).find("\nrepeat 300 60\n"), std::string::npos);
  std::vector<std::int64_t> pressUs, releaseUs;
  for (const TimedLine& line : timedLines(readText(recording))) {
    if (line.text == "press a") pressUs.push_back(line.us);
    if (line.text == "release a") releaseUs.push_back(line.us);
  }
  ASSERT_EQ(pressUs.size(), 1u) << readText(recording);
  ASSERT_EQ(releaseUs.size(), 1u) << readText(recording);
  // With a full pace of 60 ms, the ramp's faster steps (50 and 40 ms) come at 60 ms.
  std::vector<std::string> expected;
  for (const std::int64_t offsetMs :
       keyDownOffsetsMs((releaseUs[0] - pressUs[0] + 999) / 1000, {300, 400, 500, 600, 666}, 60)) {
    const std::int64_t at = pressUs[0] + 1000 * offsetMs;
    if (at >= releaseUs[0]) break;
    char line[48];
    std::snprintf(line, sizeof line, "code 97 at %lld.%03lld", static_cast<long long>(at / 1000),
                  static_cast<long long>(at % 1000));
    expected.push_back(line);
  }
  EXPECT_GE(expected.size(), 8u);
  EXPECT_EQ(lines(probe->out()), expected);
}

TEST_F(WindowTest, PauseHoldsTheGameUntilTheNextKeyWhichIsNotQueued) {
  unsigned long window = 0;
  auto probe = start({kProbe, "keys"}, &window);
  ASSERT_NE(window, 0u);
  expectPauseHoldsUntilTheNextKey(*probe, window, "Pause");
  // Typed in one go, the two connections still keep the order of the presses: "c" resumes
  // and is never queued, whether or not the probe saw the pause before it.
  sleepMs(100);
  sendKeys(window, "Pause c d");
  ASSERT_TRUE(probe->waitForOutput("code 100", 5000)) << probe->out();
  std::vector<std::string> after = lines(probe->out());
  after.erase(after.begin(), after.begin() + 3);
  ASSERT_GE(after.size(), 2u) << probe->out();
  EXPECT_EQ(after.back(), "code 100") << probe->out();
  for (std::size_t i = 0; i + 1 < after.size(); ++i) EXPECT_EQ(after[i], "down") << probe->out();
  EXPECT_LE(after.size(), 3u) << probe->out();
}

TEST_F(WindowTest, ScrollLockStandsInForPauseAndWithCtrlForBreak) {
  unsigned long window = 0;
  auto probe = start({kProbe, "keys"}, &window);
  ASSERT_NE(window, 0u);
  expectPauseHoldsUntilTheNextKey(*probe, window, "Scroll_Lock");
  sendKeys(window, "ctrl+Scroll_Lock");
  EXPECT_EQ(probe->wait(5000), std::optional<int>(0)) << probe->err();
}

TEST_F(WindowTest, ErrorReportIsABoxOverTheWindowAnsweredYes) {
  const auto card = headlessShot({kProbe, "picture", "--headless"}, dir_, 500);
  unsigned long window = 0;
  auto probe = start({kProbe, "error"}, &window);
  ASSERT_NE(window, 0u);
  // The box is drawn over the picture in the window only.
  const int differing = waitForBox(window, card, 5000);
  EXPECT_GT(differing, 2000);
  EXPECT_LT(differing, 320 * 120);
  // Keys other than the answers reach nothing while the box is open.
  sendKeys(window, "a Right");
  sleepMs(100);
  EXPECT_EQ(probe->out(), "");
  sendKeys(window, "y");
  ASSERT_TRUE(probe->waitForOutput("continued", 5000));
  EXPECT_EQ(waitForPicture(window, card, 5000), 0) << "the box stayed or marked the screen";
  sendKeys(window, "b");
  ASSERT_TRUE(probe->waitForOutput("code 98", 5000));
  EXPECT_EQ(lines(probe->out()), (std::vector<std::string>{"continued", "down", "code 98"}));
}

TEST_F(WindowTest, ErrorReportAnsweredByMouse) {
  const auto card = headlessShot({kProbe, "picture", "--headless"}, dir_, 500);
  unsigned long window = 0;
  auto probe = start({kProbe, "error"}, &window);
  ASSERT_NE(window, 0u);
  ASSERT_GT(waitForBox(window, card, 5000), 2000);
  // The Yes button lies left of the box's middle, near its bottom (see BoxLayout).
  shell("xdotool mousemove --window " + std::to_string(window) + " 130 121 click 1");
  EXPECT_TRUE(probe->waitForOutput("continued", 5000)) << probe->out();
}

TEST_F(WindowTest, ErrorReportAnsweredNoEndsWithStatus0) {
  const auto card = headlessShot({kProbe, "picture", "--headless"}, dir_, 500);
  for (const char* answer : {"n", "Escape"}) {
    unsigned long window = 0;
    auto probe = start({kProbe, "error"}, &window);
    ASSERT_NE(window, 0u);
    ASSERT_GT(waitForBox(window, card, 5000), 2000);
    sendKeys(window, answer);
    EXPECT_EQ(probe->wait(5000), std::optional<int>(0));
    EXPECT_EQ(probe->out(), "");
    while (findWindow("Untitled", 0) != 0) sleepMs(10);
  }
}

TEST_F(WindowTest, AltF4WhileTheErrorReportIsOpenEndsWithStatus0) {
  const auto card = headlessShot({kProbe, "picture", "--headless"}, dir_, 500);
  unsigned long window = 0;
  auto probe = start({kProbe, "error"}, &window);
  ASSERT_NE(window, 0u);
  ASSERT_GT(waitForBox(window, card, 5000), 2000);
  sendKeys(window, "alt+F4");
  EXPECT_EQ(probe->wait(5000), std::optional<int>(0));
  EXPECT_EQ(probe->out(), "");
}
