#include "console/trace.h"

#include "console/text.h"

namespace console {

bool Trace::open(const std::string& path) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  // Line by line, so that a program ended from outside keeps all it traced.
  if (file_) std::setvbuf(file_, nullptr, _IOLBF, 1 << 12);
  return file_ != nullptr;
}

void Trace::line(double nowMs, std::string_view text) {
  if (observer_) observer_(nowMs, text);
  if (!file_) return;
  std::fprintf(file_, "t=%.3f %.*s\n", nowMs, static_cast<int>(text.size()), text.data());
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

void Trace::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace console
