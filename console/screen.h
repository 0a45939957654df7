// The one 320x200 screen of palette indices and the drawing operations on it.
#pragma once

#include <array>
#include <cstdint>

#include "console/rounding.h"

namespace console {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

enum class BoxStyle { outline, filled };

// Pixels row by row from the top; `changed` tells the presenter a new frame is worth making.
struct Screen {
  std::array<std::uint8_t, kScreenPixels> pixels{};
  bool changed = true;

  static bool onScreen(int x, int y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
  }
  std::uint8_t& at(int x, int y) { return pixels[y * kScreenWidth + x]; }
  const std::uint8_t& at(int x, int y) const { return pixels[y * kScreenWidth + x]; }

  // Sets every pixel to `colour`.
  void fill(std::uint8_t colour);
  // Sets the pixel when the rounded point is on the screen; does nothing otherwise.
  void setPixel(double x, double y, double colour);
  // Returns the palette index at the rounded point, or -1 off the screen.
  int readPixel(double x, double y) const {
    const int px = roundHalfEven(x), py = roundHalfEven(y);
    return onScreen(px, py) ? at(px, py) : -1;
  }
  // Draws an outline or filled box, corners in either order, cut off at the screen's edges.
  void drawBox(double x1, double y1, double x2, double y2, double colour, BoxStyle style);
  // Fills whole pixel rows y0..y1 (inclusive) with `colour`.
  void fillRows(int y0, int y1, std::uint8_t colour);
};

}  // namespace console
