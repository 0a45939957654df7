// Feeds arbitrary bytes to the saved game reader: it must never crash or hang, only read the
// values the file holds or report an error; and every line the game writes reads back as
// a value whose line is the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/save_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto values = shell::readSaveValues(data, size);
  for (const shell::SaveRead& read : values) {
    if (!std::isfinite(read.value)) std::abort();
    if (read.error) {
      const auto code = *read.error;
      if (read.value != 0) std::abort();
      if (code != console::ErrorCode::overflow && code != console::ErrorCode::inputPastEndOfFile)
        std::abort();
    }
  }

  if (size >= 4) {
    float value;
    std::memcpy(&value, data, sizeof value);
    if (std::isfinite(value)) {
      const shell::SaveLine line = shell::saveFileLine(value);
      const auto back = shell::readSaveValues(reinterpret_cast<const unsigned char*>(line.chars),
                                              static_cast<std::size_t>(line.length));
      if (back[0].error || shell::saveFileLine(back[0].value).view() != line.view()) std::abort();
    }
  }
  return 0;
}
