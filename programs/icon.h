// The program's icon: the player sprite (tile 1 of the tile table) through the palette, scaled
// by the largest whole factor that fits a square and centred on transparency. Drawn at build
// time for the desktop's icon folders and at start for the window's own icon.
#pragma once

#include <cstdint>
#include <vector>

namespace programs {

// `size` x `size` pixels of 0xAARRGGBB, row by row from the top; palette index 0 is
// transparent. `size` is at least the tile's side.
std::vector<std::uint32_t> drawIcon(int size);

}  // namespace programs
