// Sprite blocks: rectangles captured from the screen and placed back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "console/screen.h"

namespace console {

enum class PlaceAction { exclusiveOr, copy };

// A byte buffer of fixed capacity holding one capture: 2-byte width in bits, 2-byte height
// (both little-endian), then one palette index per pixel row by row.
class SpriteBlock {
 public:
  explicit SpriteBlock(int capacity)
      : bytes_(std::make_unique<std::uint8_t[]>(capacity)), capacity_(capacity) {}
  // A copy holds the same capture in a buffer of the same capacity (a replay's key frame keeps
  // the game's blocks so).
  SpriteBlock(const SpriteBlock& other) : SpriteBlock(other.capacity_) { *this = other; }
  // Copies the bytes of a block of the same capacity, without allocating.
  SpriteBlock& operator=(const SpriteBlock& other) {
    if (this != &other)
      std::copy_n(other.bytes_.get(), std::min(capacity_, other.capacity_), bytes_.get());
    return *this;
  }

  int capacity() const { return capacity_; }
  const std::uint8_t* bytes() const { return bytes_.get(); }
  std::uint8_t* bytes() { return bytes_.get(); }
  // Width in pixels and height of the capture held (0 before the first capture).
  int width() const { return (bytes_[0] | bytes_[1] << 8) / 8; }
  int height() const { return bytes_[2] | bytes_[3] << 8; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  int capacity_;
};

// Copies the rectangle with the given corners (either order, both included) into `block`;
// returns false, writing nothing, when it leaves the screen or does not fit the block.
bool captureBlock(const Screen& screen, double x1, double y1, double x2, double y2,
                  SpriteBlock& block);
// Puts `block` with its top-left pixel at the rounded point; returns false, drawing nothing,
// unless the whole block lies on the screen.
bool placeBlock(Screen& screen, double x, double y, const SpriteBlock& block, PlaceAction action);

}  // namespace console
