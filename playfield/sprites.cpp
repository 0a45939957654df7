#include "playfield/sprites.h"

#include "playfield/tile_table.h"

namespace playfield {

void buildTileSpriteBank(console::ConsoleDevice& con, TileSpriteBank& bank) {
  con.captureBlock(1, 1, 10, 10, bank.blocks[0]);
  std::size_t next = 0;
  for (int tile = 1; tile <= kTileCount; ++tile) {
    for (int y = 1; y <= kTileSide; ++y) {
      for (int x = 1; x <= kTileSide; ++x) {
        con.setPixel(static_cast<float>(x), static_cast<float>(y), kTileTable[next++]);
      }
    }
    con.captureBlock(1, 1, 10, 10, bank.blocks[tile]);
    con.clearScreen();
  }
}

}  // namespace playfield
