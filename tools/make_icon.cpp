// Writes the program icon: the player sprite (tile 1 of the tile table) through the VGA
// palette, each sprite pixel as a 4x4 block, centred in a 48x48 RGBA PNG; palette index 0 is
// transparent. Run at build time; the PNG is installed as the hicolor icon "kerbo2".
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "console/palette_table.h"
#include "playfield/tile_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kerbo2-make-icon OUT.png\n");
    return 2;
  }
  constexpr int kSize = 48, kZoom = 4, kSide = playfield::kTileSide;
  constexpr int kMargin = (kSize - kSide * kZoom) / 2;
  std::vector<unsigned char> rgba(kSize * kSize * 4, 0);
  for (int y = 0; y < kSide * kZoom; ++y) {
    for (int x = 0; x < kSide * kZoom; ++x) {
      const int index = playfield::kTileTable[(y / kZoom) * kSide + x / kZoom];
      if (index == 0) continue;
      const unsigned c = console::kPalette[index];
      unsigned char* p = &rgba[((y + kMargin) * kSize + x + kMargin) * 4];
      p[0] = static_cast<unsigned char>(c >> 16);
      p[1] = static_cast<unsigned char>(c >> 8);
      p[2] = static_cast<unsigned char>(c);
      p[3] = 255;
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kSize;
  image.height = kSize;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, argv[1], 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "kerbo2-make-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
