// The window and the keyboard's focus: losing it pauses the game until a key after it comes
// back, gaining it never does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace tests::window;

TEST_F(WindowTest, LosingTheFocusPausesTheGameUntilAKeyAfterItComesBack) {
  unsigned long window = 0;
  auto game = start({kGame}, &window);
  ASSERT_NE(window, 0u);
  const std::string id = std::to_string(window);
  shell("xdotool windowfocus " + id);
  sendKeys(window, "Return");
  sleepMs(300);
  sendKeys(window, "space");
  // TIME counts down every 0.8 s while the level runs.
  ASSERT_TRUE(areaChanges(window, kTimeArea, 3000)) << "the level does not run";

  // Another window takes the focus: "PAUSED" shows and TIME stands still.
  started_.push_back(
      std::make_unique<Process>(std::vector<std::string>{kBareWindow}, windowEnv({})));
  const unsigned long other = findWindow("Floor", 10000);
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(waitUntilShown(other, 10000));
  shell("xdotool windowmove " + std::to_string(other) + " 500 400 windowfocus " +
        std::to_string(other));
  EXPECT_TRUE(waitUntil([&] { return showsPaused(window); }, 3000)) << "no PAUSED";
  EXPECT_FALSE(areaChanges(window, kTimeArea, 2000)) << "TIME went on without the focus";

  // Coming back is not enough; the next key resumes.
  shell("xdotool windowfocus " + id);
  EXPECT_FALSE(areaChanges(window, kTimeArea, 1000)) << "TIME went on before a key";
  sendKeys(window, "a");
  EXPECT_TRUE(waitUntil([&] { return !showsPaused(window); }, 3000)) << "PAUSED stayed";
  EXPECT_TRUE(areaChanges(window, kTimeArea, 3000)) << "TIME did not go on";
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
}

TEST_F(WindowTest, GainingTheFocusNeverPausesLosingItDoes) {
  ASSERT_TRUE(focusFollowsPointer(xvfb_->name()));
  unsigned long window = 0;
  auto probe = start({kProbe, "keys"}, &window);
  ASSERT_NE(window, 0u);
  started_.push_back(
      std::make_unique<Process>(std::vector<std::string>{kBareWindow}, windowEnv({})));
  const unsigned long other = findWindow("Floor", 10000);
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(waitUntilShown(other, 10000));
  const std::string id = std::to_string(window);
  shell("xdotool windowmove " + std::to_string(other) + " 500 400");

  struct Case {
    const char* what;
    std::function<void()> act;
    bool pauses;
  };
  const Case cases[] = {
      // Without a window manager the keyboard follows the pointer: focusing the window under
      // it sends the window a FocusOut and a FocusIn.
      {"the window is given the focus with the pointer over it",
       [&] { shell("xdotool mousemove --window " + id + " 100 100 windowfocus " + id); }, false},
      {"the focus follows the pointer again, which is over the window",
       [&] { focusFollowsPointer(xvfb_->name()); }, false},
      {"another window takes the focus",
       [&] { shell("xdotool windowfocus " + std::to_string(other)); }, true},
      {"the window takes it back", [&] { shell("xdotool windowfocus " + id); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = probe->out();
    c.act();
    sleepMs(300);
    sendKeys(window, "a");
    // A pause ends the probe's key wait; the "a" that resumes it is not queued and ends no
    // wait.
    const std::string expected = c.pauses ? "down\n" : "down\ncode 97\n";
    waitUntil([&] { return probe->out().size() >= before.size() + expected.size(); }, 3000);
    sleepMs(100);
    EXPECT_EQ(probe->out().substr(before.size()), expected);
  }
}
