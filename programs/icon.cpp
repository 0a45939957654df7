#include "programs/icon.h"

#include "console/palette_table.h"
#include "playfield/tile_table.h"

namespace programs {

std::vector<std::uint32_t> drawIcon(int size) {
  constexpr int kSide = playfield::kTileSide;
  const int zoom = size / kSide;
  const int margin = (size - kSide * zoom) / 2;
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(size) * size, 0);
  for (int y = 0; y < kSide * zoom; ++y) {
    for (int x = 0; x < kSide * zoom; ++x) {
      const int index = playfield::kTileTable[(y / zoom) * kSide + x / zoom];
      if (index == 0) continue;
      argb[static_cast<std::size_t>(y + margin) * size + x + margin] =
          0xFF000000u | console::kPalette[index];
    }
  }
  return argb;
}

}  // namespace programs
