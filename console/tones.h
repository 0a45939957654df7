// The tone stream: triangle-wave tones appended in order and handed out in blocks of up to
// 4,096 stereo frames of 16-bit samples at 44,100 frames per second. Nothing is added that no
// tone asked for: a block that is not full is handed over, at its real length, the moment the
// game next waits, so every tone is heard when it is played.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace console {

inline constexpr int kSampleRate = 44100;
inline constexpr int kBlockFrames = 4096;
inline constexpr double kTicksPerSecond = 18.2;

// One block as the audio device plays it: left and right sample of each of its `frames`
// frames in turn, and the frame of the stream's timeline at which a device that plays every
// block as soon as it gets it (or right after the one before) starts it.
struct ToneBlock {
  std::array<std::int16_t, 2 * kBlockFrames> samples{};
  int frames = 0;
  std::int64_t startFrame = 0;
};

// The frame of the timeline at logical time `ms`: 44,100 frames a logical second, counted from
// whole microseconds so that the same moment always gives the same frame.
std::int64_t timelineFrameAt(double ms);

// What a tone becomes once synthesised: how many frames the call produced before and after
// the trim at the last rising zero crossing.
struct ToneShape {
  int untrimmedFrames = 0;
  int frames = 0;
};

// Returns the frame counts of a tone of `frequency` Hz lasting `ticks` clock ticks.
ToneShape shapeOfTone(double frequency, double ticks);
// The triangle wave of full amplitude, walked frame by frame.
class TriangleWave {
 public:
  explicit TriangleWave(double frequency) : step_(4.0 * frequency / kSampleRate) {}
  // Returns the current sample and moves the wave on by one frame.
  std::int16_t next();

 private:
  double step_;
  double w_ = 0.0;
  bool rising_ = true;
};

// Returns how long `playTone` waits, in ms, for a tone of `frames` frames when `queuedFrames`
// frames are still queued before it (the block being filled not counted).
int toneWaitMs(int frames, std::int64_t queuedFrames);

// Frames appended by the game thread and collected into blocks for the audio device. The
// block being filled and the ready ring are shared with the audio device's thread under a
// lock.
class ToneStream {
 public:
  static constexpr int kReadyBlocks = 32;

  ToneStream();

  // Appends mono samples (played on both channels); `samples` null appends `count` frames
  // whose samples are left as they were (a soundless stream). A block completed while the
  // ready ring is full pushes out the oldest ready block.
  void appendSamples(const std::int16_t* samples, int count);
  // Readies the block being filled, at its real length; false when it holds no frames.
  bool flush();
  // How many blocks have been readied since the stream was made.
  std::uint64_t blocksReadied() const;
  // Takes the oldest ready block into `out` (its samples and frame count); false when none is
  // ready.
  bool takeBlock(ToneBlock& out);
  // Frames in the ready blocks not yet taken by the device.
  std::int64_t readyFrames() const;
  // Drops every frame not yet taken, ready or being filled (a replay taken to another moment).
  void clear();

 private:
  void finishBlock();

  mutable std::mutex mutex_;
  std::unique_ptr<ToneBlock[]> ring_;
  int readyHead_ = 0;
  int readyCount_ = 0;
  std::int64_t readyFrames_ = 0;
  ToneBlock filling_{};
  std::uint64_t blocksReadied_ = 0;
};

}  // namespace console
