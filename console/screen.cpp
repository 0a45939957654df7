#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace console {

void Screen::fill(std::uint8_t colour) {
  pixels.fill(colour);
  changed = true;
}

void Screen::setPixel(double x, double y, double colour) {
  const int px = roundHalfEven(x), py = roundHalfEven(y);
  if (!onScreen(px, py)) return;
  at(px, py) = static_cast<std::uint8_t>(roundHalfEven(colour) & 0xFF);
  changed = true;
}

void Screen::drawBox(double x1, double y1, double x2, double y2, double colour, BoxStyle style) {
  int left = roundHalfEven(x1), top = roundHalfEven(y1);
  int right = roundHalfEven(x2), bottom = roundHalfEven(y2);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const auto c = static_cast<std::uint8_t>(roundHalfEven(colour) & 0xFF);
  const int cl = std::max(left, 0), cr = std::min(right, kScreenWidth - 1);
  const int ct = std::max(top, 0), cb = std::min(bottom, kScreenHeight - 1);
  if (cl > cr || ct > cb) return;
  changed = true;
  if (style == BoxStyle::filled) {
    for (int y = ct; y <= cb; ++y) std::memset(&at(cl, y), c, cr - cl + 1);
    return;
  }
  for (int y : {top, bottom}) {
    if (y < 0 || y >= kScreenHeight) continue;
    std::memset(&at(cl, y), c, cr - cl + 1);
  }
  for (int x : {left, right}) {
    if (x < 0 || x >= kScreenWidth) continue;
    for (int y = ct; y <= cb; ++y) at(x, y) = c;
  }
}

void Screen::fillRows(int y0, int y1, std::uint8_t colour) {
  std::memset(&at(0, y0), colour, static_cast<std::size_t>(y1 - y0 + 1) * kScreenWidth);
  changed = true;
}

}  // namespace console
