// Writes one size of the program icon: the player sprite (tile 1 of the tile table) through the
// VGA palette, scaled by the largest whole factor that fits and centred in a square RGBA PNG;
// palette index 0 is transparent. Run at build time for each hicolor size of the icon "kerbo2".
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/palette_table.h"
#include "playfield/tile_table.h"

int main(int argc, char** argv) {
  constexpr int kSide = playfield::kTileSide;
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < kSide || size > 1024) {
    std::fprintf(stderr, "usage: kerbo2-make-icon SIZE OUT.png (SIZE from %d to 1024)\n", kSide);
    return 2;
  }
  const int zoom = size / kSide;
  const int margin = (size - kSide * zoom) / 2;
  std::vector<unsigned char> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  for (int y = 0; y < kSide * zoom; ++y) {
    for (int x = 0; x < kSide * zoom; ++x) {
      const int index = playfield::kTileTable[(y / zoom) * kSide + x / zoom];
      if (index == 0) continue;
      const unsigned c = console::kPalette[index];
      unsigned char* p = &rgba[(static_cast<std::size_t>(y + margin) * size + x + margin) * 4];
      p[0] = static_cast<unsigned char>(c >> 16);
      p[1] = static_cast<unsigned char>(c >> 8);
      p[2] = static_cast<unsigned char>(c);
      p[3] = 255;
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, argv[2], 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "kerbo2-make-icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
