// Writes one size of the program icon (programs/icon.h) as a square RGBA PNG. Run at build
// time for each hicolor size of the icon "kerbo2".
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "playfield/tile_table.h"
#include "programs/icon.h"

int main(int argc, char** argv) {
  constexpr int kSide = playfield::kTileSide;
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < kSide || size > 1024) {
    std::fprintf(stderr, "usage: kerbo2-make-icon SIZE OUT.png (SIZE from %d to 1024)\n", kSide);
    return 2;
  }
  const std::vector<std::uint32_t> argb = programs::drawIcon(size);
  std::vector<unsigned char> rgba(argb.size() * 4);
  for (std::size_t i = 0; i < argb.size(); ++i) {
    rgba[i * 4 + 0] = static_cast<unsigned char>(argb[i] >> 16);
    rgba[i * 4 + 1] = static_cast<unsigned char>(argb[i] >> 8);
    rgba[i * 4 + 2] = static_cast<unsigned char>(argb[i]);
    rgba[i * 4 + 3] = static_cast<unsigned char>(argb[i] >> 24);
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
