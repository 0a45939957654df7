// The clock in seconds since midnight and the 24-bit random number generator.
#pragma once

#include <cstdint>

namespace console {

inline constexpr int kMillisecondsPerDay = 86'400'000;

// Returns seconds since local midnight in steps of 1/18.2 s, given the time of day at program
// start (whole seconds) and the whole milliseconds elapsed since then; restarts at midnight.
float clockSeconds(int startSecondOfDay, std::int64_t elapsedMs);
// The same reading without the restart at midnight, for timers that must keep counting.
float steadyClockSeconds(int startSecondOfDay, std::int64_t elapsedMs);
// The local time of day now, in whole seconds (0 when the system cannot tell).
int localSecondOfDay();

// The generator behind `nextRandom`: a linear congruential sequence modulo 2^24.
struct RandomGenerator {
  std::uint32_t state = 327680;

  // Reseeds from the upper half of the seed's double representation; bits 0..7 stay.
  void seed(double value);
  // Advances the state and returns it divided by 2^24, in [0, 1).
  float next();
};

}  // namespace console
