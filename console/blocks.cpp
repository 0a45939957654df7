#include "console/blocks.h"

#include <algorithm>
#include <cstring>

namespace console {

bool captureBlock(const Screen& screen, double x1, double y1, double x2, double y2,
                  SpriteBlock& block) {
  int left = roundHalfEven(x1), top = roundHalfEven(y1);
  int right = roundHalfEven(x2), bottom = roundHalfEven(y2);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (!Screen::onScreen(left, top) || !Screen::onScreen(right, bottom)) return false;
  const int w = right - left + 1, h = bottom - top + 1;
  if (block.capacity() < 4 + w * h) return false;
  std::uint8_t* out = block.bytes();
  const int bits = w * 8;
  out[0] = static_cast<std::uint8_t>(bits & 0xFF);
  out[1] = static_cast<std::uint8_t>(bits >> 8);
  out[2] = static_cast<std::uint8_t>(h & 0xFF);
  out[3] = static_cast<std::uint8_t>(h >> 8);
  out += 4;
  for (int y = top; y <= bottom; ++y, out += w) std::memcpy(out, &screen.at(left, y), w);
  return true;
}

bool placeBlock(Screen& screen, double x, double y, const SpriteBlock& block, PlaceAction action) {
  const int px = roundHalfEven(x), py = roundHalfEven(y);
  const int w = block.width(), h = block.height();
  if (px < 0 || py < 0 || px + w - 1 >= kScreenWidth || py + h - 1 >= kScreenHeight) return false;
  const std::uint8_t* in = block.bytes() + 4;
  for (int row = 0; row < h; ++row, in += w) {
    std::uint8_t* out = &screen.at(px, py + row);
    if (action == PlaceAction::copy) {
      std::memcpy(out, in, w);
    } else {
      for (int i = 0; i < w; ++i) out[i] ^= in[i];
    }
  }
  screen.changed = true;
  return true;
}

}  // namespace console
