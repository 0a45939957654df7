#include "console/trace.h"

#include <algorithm>
#include <cstdio>

#include "console/text.h"

namespace console {

void Trace::line(double nowMs, std::string_view text) {
  if (observer_) observer_(nowMs, text);
  if (!file_.isOpen()) return;
  char time[48];
  const int length = std::snprintf(time, sizeof time, "t=%.3f ", nowMs);
  file_.write({time, static_cast<std::size_t>(std::clamp(length, 0, 47))}, text);
}

void Trace::state(double nowMs, const StateLine& s) {
  if (!isOpen()) return;
  char text[256];
  std::snprintf(
      text, sizeof text, "state level=%s lives=%s score=%s life=%s time=%s x=%s y=%s scroll=%s",
      plainNumberText(s.level).chars, plainNumberText(s.lives).chars,
      plainNumberText(s.score).chars, plainNumberText(s.life).chars, plainNumberText(s.time).chars,
      plainNumberText(s.x).chars, plainNumberText(s.y).chars, plainNumberText(s.scroll).chars);
  line(nowMs, text);
}

}  // namespace console
