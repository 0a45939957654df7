#include "console/tones.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace console {

std::int16_t TriangleWave::next() {
  const auto sample = static_cast<std::int16_t>(std::trunc(w_ * 32767.0));
  if (rising_) {
    w_ += step_;
    if (w_ >= 1.0) {
      w_ = 2.0 - w_;
      rising_ = false;
    }
  } else {
    w_ -= step_;
    if (w_ <= -1.0) {
      w_ = -2.0 - w_;
      rising_ = true;
    }
  }
  return sample;
}

ToneShape shapeOfTone(double frequency, double ticks) {
  ToneShape shape;
  const double seconds = ticks / kTicksPerSecond;
  shape.untrimmedFrames = std::max(1, static_cast<int>(kSampleRate * seconds));
  // The tone ends just before its last rising zero crossing; the frame before the first
  // counts as positive, so frame 0 is never a crossing.
  TriangleWave wave(frequency);
  int lastCrossing = -1;
  std::int16_t previous = 1;
  for (int i = 0; i < shape.untrimmedFrames; ++i) {
    const std::int16_t sample = wave.next();
    if (sample > 0 && previous <= 0) lastCrossing = i;
    previous = sample;
  }
  shape.frames = lastCrossing >= 0 ? lastCrossing : shape.untrimmedFrames;
  if (shape.frames == 0) shape.frames = 1;
  return shape;
}

int toneWaitMs(int frames, std::int64_t queuedFrames) {
  const auto toneMs = static_cast<std::int64_t>(frames) * 1000 / kSampleRate;
  const std::int64_t wholeBlocks = queuedFrames / kBlockFrames;
  std::int64_t queuedMs = wholeBlocks * kBlockFrames * 1000 / kSampleRate;
  if (queuedMs < 375) queuedMs = 0;
  const auto own = static_cast<std::int64_t>(std::floor(0.95 * static_cast<double>(toneMs))) - 250;
  if (own <= 0) return 0;
  const auto before =
      static_cast<std::int64_t>(std::floor(0.95 * static_cast<double>(queuedMs))) - 250;
  return static_cast<int>(std::max<std::int64_t>(0, before) + own);
}

ToneStream::ToneStream() : ring_(std::make_unique<ToneBlock[]>(kReadyBlocks)) {}

int ToneStream::startTone(int untrimmedFrames) {
  std::lock_guard lock(mutex_);
  const int silence = idle_ ? std::max(0, kBlockFrames - untrimmedFrames) : 0;
  idle_ = false;
  return silence;
}

void ToneStream::finishBlock() {
  // The game never waits for the sound: when the device is this far behind, the oldest block
  // gives way, so that what is heard stays within a few seconds of the game.
  if (readyCount_ == kReadyBlocks) {
    readyHead_ = (readyHead_ + 1) % kReadyBlocks;
    --readyCount_;
    ++blocksDropped_;
  }
  ring_[(readyHead_ + readyCount_) % kReadyBlocks] = filling_;
  ++readyCount_;
  ++blocksReadied_;
  fillingFrames_ = 0;
}

void ToneStream::appendSamples(const std::int16_t* samples, int count, double nowMs) {
  std::lock_guard lock(mutex_);
  int done = 0;
  while (done < count) {
    const int n = std::min(count - done, kBlockFrames - fillingFrames_);
    for (int i = 0; i < n; ++i) {
      filling_[2 * (fillingFrames_ + i)] = samples[done + i];
      filling_[2 * (fillingFrames_ + i) + 1] = samples[done + i];
    }
    fillingFrames_ += n;
    done += n;
    if (fillingFrames_ == kBlockFrames) finishBlock();
  }
  lastAppendMs_ = nowMs;
  idle_ = false;
}

void ToneStream::service(double nowMs) {
  std::lock_guard lock(mutex_);
  // The same sum as nextServiceMs, so that the moment it names is the moment this acts.
  if (nowMs < lastAppendMs_ + kToneIdleMs) return;
  if (fillingFrames_ > 0) {
    std::fill(filling_.begin() + 2 * fillingFrames_, filling_.end(), std::int16_t{0});
    finishBlock();
  }
  idle_ = true;
}

double ToneStream::nextServiceMs() const {
  std::lock_guard lock(mutex_);
  if (idle_ && fillingFrames_ == 0) return std::numeric_limits<double>::infinity();
  return lastAppendMs_ + kToneIdleMs;
}

std::uint64_t ToneStream::blocksDropped() const {
  std::lock_guard lock(mutex_);
  return blocksDropped_;
}

std::uint64_t ToneStream::blocksReadied() const {
  std::lock_guard lock(mutex_);
  return blocksReadied_;
}

bool ToneStream::takeBlock(ToneBlock& out) {
  std::lock_guard lock(mutex_);
  if (readyCount_ == 0) return false;
  out = ring_[readyHead_];
  readyHead_ = (readyHead_ + 1) % kReadyBlocks;
  --readyCount_;
  return true;
}

std::int64_t ToneStream::readyFrames() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int64_t>(readyCount_) * kBlockFrames;
}

}  // namespace console
