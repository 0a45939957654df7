#include "console/live/key_frames.h"

#include <algorithm>

namespace console::live {

void KeyFrames::clear() {
  frames_.clear();
  intervalMs_ = kFirstIntervalMs;
}

KeyFrame& KeyFrames::add() {
  if (frames_.size() == kMaxFrames) {
    // Every second key frame goes (never the start), and they come half as often from now on.
    std::size_t kept = 1;
    for (std::size_t i = 2; i < frames_.size(); i += 2) frames_[kept++] = std::move(frames_[i]);
    frames_.resize(kept);
    intervalMs_ *= 2;
  }
  return *frames_.emplace_back(std::make_unique<KeyFrame>());
}

const KeyFrame& KeyFrames::atOrBefore(double ms) const {
  const auto after = std::upper_bound(
      frames_.begin(), frames_.end(), ms,
      [](double at, const std::unique_ptr<KeyFrame>& frame) { return at < frame->ms; });
  return after == frames_.begin() ? *frames_.front() : **(after - 1);
}

}  // namespace console::live
