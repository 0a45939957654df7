#include "console/clock.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace console {

namespace {

float ticksOf(std::int64_t ms) {
  const double s = static_cast<double>(ms) / 1000.0;
  return static_cast<float>(std::nearbyint(s * 18.2) / 18.2);
}

}  // namespace

float clockSeconds(int startSecondOfDay, std::int64_t elapsedMs) {
  return ticksOf((static_cast<std::int64_t>(startSecondOfDay) * 1000 + elapsedMs) %
                 kMillisecondsPerDay);
}

float steadyClockSeconds(int startSecondOfDay, std::int64_t elapsedMs) {
  return ticksOf(static_cast<std::int64_t>(startSecondOfDay) * 1000 + elapsedMs);
}

int localSecondOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

void RandomGenerator::seed(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  auto h = static_cast<std::uint32_t>(bits >> 32);
  h ^= h >> 16;
  state = ((h & 65535u) << 8) | (state & 255u);
}

float RandomGenerator::next() {
  state = (state * 16598013u + 12820163u) & 16777215u;
  return static_cast<float>(state) / 16777216.0f;
}

}  // namespace console
