// Conversion of game numbers to whole pixel coordinates and colours.
#pragma once

#include <cmath>

namespace console {

// Rounds to the nearest integer, halves to the even neighbour; far-off and NaN values land
// well outside the screen so that callers treat them as off-screen.
inline int roundHalfEven(double value) {
  if (!(value > -1.0e9)) return -1000000000;
  if (value > 1.0e9) return 1000000000;
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace console
