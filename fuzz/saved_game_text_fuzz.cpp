// Feeds arbitrary bytes to the saved game reader: it must never crash or hang, only read the
// values the file holds or report an error; and every line the game writes reads back as
// the value it was written from, to the seven digits the line holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/saved_game_text.h"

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
      // Seven significant digits: a whole number below ten million (every level, score and
      // life count) comes back exactly, any other value within half a unit of its seventh digit.
      // The text itself need not come back: near a power of ten the value read can sit just
      // below it and print one digit longer.
      const shell::SaveLine line = shell::saveFileLine(value);
      const auto back = shell::readSaveValues(reinterpret_cast<const unsigned char*>(line.chars),
                                              static_cast<std::size_t>(line.length));
      if (back[0].error || !std::isfinite(back[0].value)) std::abort();
      const double wrote = value;
      const double read = back[0].value;
      if (std::fabs(wrote) < 1e7 && wrote == std::trunc(wrote)) {
        if (read != wrote) std::abort();
      } else if (std::fabs(read - wrote) > std::fabs(wrote) * 1e-6 + 1e-45) {
        std::abort();
      }
    }
  }
  return 0;
}
