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

std::int64_t timelineFrameAt(double ms) {
  const std::int64_t us = std::llround(ms * 1000.0);
  return us * kSampleRate / 1'000'000;
}

ToneStream::ToneStream() : ring_(std::make_unique<ToneBlock[]>(kReadyBlocks)) {}

void ToneStream::finishBlock() {
  // The game never waits for the sound: when the device is this far behind, the oldest block
  // gives way, so that what is heard stays close to the game.
  if (readyCount_ == kReadyBlocks) {
    readyFrames_ -= ring_[readyHead_].frames;
    readyHead_ = (readyHead_ + 1) % kReadyBlocks;
    --readyCount_;
  }
  ToneBlock& slot = ring_[(readyHead_ + readyCount_) % kReadyBlocks];
  std::copy_n(filling_.samples.begin(), 2 * filling_.frames, slot.samples.begin());
  slot.frames = filling_.frames;
  readyFrames_ += filling_.frames;
  ++readyCount_;
  ++blocksReadied_;
  filling_.frames = 0;
}

void ToneStream::appendSamples(const std::int16_t* samples, int count) {
  std::lock_guard lock(mutex_);
  int done = 0;
  while (done < count) {
    const int n = std::min(count - done, kBlockFrames - filling_.frames);
    for (int i = 0; samples && i < n; ++i) {
      filling_.samples[2 * (filling_.frames + i)] = samples[done + i];
      filling_.samples[2 * (filling_.frames + i) + 1] = samples[done + i];
    }
    filling_.frames += n;
    done += n;
    if (filling_.frames == kBlockFrames) finishBlock();
  }
}

bool ToneStream::flush() {
  std::lock_guard lock(mutex_);
  if (filling_.frames == 0) return false;
  finishBlock();
  return true;
}

void ToneStream::clear() {
  std::lock_guard lock(mutex_);
  readyHead_ = 0;
  readyCount_ = 0;
  readyFrames_ = 0;
  filling_.frames = 0;
}

std::uint64_t ToneStream::blocksReadied() const {
  std::lock_guard lock(mutex_);
  return blocksReadied_;
}

bool ToneStream::takeBlock(ToneBlock& out) {
  std::lock_guard lock(mutex_);
  if (readyCount_ == 0) return false;
  const ToneBlock& block = ring_[readyHead_];
  std::copy_n(block.samples.begin(), 2 * block.frames, out.samples.begin());
  out.frames = block.frames;
  readyFrames_ -= block.frames;
  readyHead_ = (readyHead_ + 1) % kReadyBlocks;
  --readyCount_;
  return true;
}

std::int64_t ToneStream::readyFrames() const {
  std::lock_guard lock(mutex_);
  return readyFrames_;
}

}  // namespace console
