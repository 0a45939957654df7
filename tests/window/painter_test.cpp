// Where the window's painter puts the picture and the error box's buttons, without a display.
#include "console/window/painter.h"

#include <gtest/gtest.h>

using namespace console::window;

TEST(WindowView, WholeFactorCentredOnBlack) {
  const View small = View::fit(320, 200);
  EXPECT_EQ(small.scale, 1);
  EXPECT_EQ(small.left, 0);
  EXPECT_EQ(small.top, 0);
  // Height limits the factor: 1080 / 200 gives 5, though 1920 / 320 gives 6. The 1600x1000 picture
  // then leaves margins of 320 / 2 = 160 and 80 / 2 = 40.
  const View screen = View::fit(1920, 1080);
  EXPECT_EQ(screen.scale, 5);
  EXPECT_EQ(screen.left, 160);
  EXPECT_EQ(screen.top, 40);
}

TEST(WindowView, ErrorBoxButtons) {
  const BoxLayout b = BoxLayout::of(
      {"Unhandled Error #5", "Line: 10 (in main module)\nIllegal function call\nContinue?"});
  // One pixel in from each button's corner; the box's own corner hits neither, so -1.
  EXPECT_EQ(b.buttonAt(b.yesX + 1, b.buttonY + 1), 1);
  EXPECT_EQ(b.buttonAt(b.noX + 1, b.buttonY + 1), 0);
  EXPECT_EQ(b.buttonAt(b.x, b.y), -1);
  EXPECT_GE(b.x, 0);
  EXPECT_LE(b.x + b.width, 320);
}
