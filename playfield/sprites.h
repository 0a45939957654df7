// The tile sprite bank: sixteen 10x10 sprite blocks painted from the tile table at start-up.
#pragma once

#include <array>

#include "console/console.h"

namespace playfield {

// Build order of the bank; tile t of the table becomes sprite t.
enum Sprite : int {
  blankSprite,
  playerRightSprite,
  playerLeftSprite,
  playerSprite,
  coinSprite,
  stoneSprite,
  iceSprite,
  heartSprite,
  grassSprite,
  lavaSprite,
  spikesSprite,
  fruitSprite,
  deepWaterSprite,
  springSprite,
  pointerSprite,
  waterSprite,
};
inline constexpr int kSpriteCount = 16;
// Room for one 10x10 capture and then some, as every sprite block of the bank has.
inline constexpr int kSpriteCapacity = 484;

struct TileSpriteBank {
  std::array<console::SpriteBlock, kSpriteCount> blocks{
      console::SpriteBlock(kSpriteCapacity), console::SpriteBlock(kSpriteCapacity),
      console::SpriteBlock(kSpriteCapacity), console::SpriteBlock(kSpriteCapacity),
      console::SpriteBlock(kSpriteCapacity), console::SpriteBlock(kSpriteCapacity),
      console::SpriteBlock(kSpriteCapacity), console::SpriteBlock(kSpriteCapacity),
      console::SpriteBlock(kSpriteCapacity), console::SpriteBlock(kSpriteCapacity),
      console::SpriteBlock(kSpriteCapacity), console::SpriteBlock(kSpriteCapacity),
      console::SpriteBlock(kSpriteCapacity), console::SpriteBlock(kSpriteCapacity),
      console::SpriteBlock(kSpriteCapacity), console::SpriteBlock(kSpriteCapacity)};

  const console::SpriteBlock& operator[](Sprite s) const { return blocks[s]; }
};

// Paints each tile at pixels 1..10 of the cleared screen, captures it into its sprite and
// clears the screen again; the blank sprite is captured first from the clear screen.
void buildTileSpriteBank(console::ConsoleDevice& con, TileSpriteBank& bank);

}  // namespace playfield
