// The tone stream: triangle-wave tones appended in order and handed out in blocks of 4,096
// stereo frames of 16-bit samples at 44,100 frames per second.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace console {

inline constexpr int kSampleRate = 44100;
inline constexpr int kBlockFrames = 4096;
inline constexpr double kTicksPerSecond = 18.2;
// A partial block is completed with silence after this long without frames.
inline constexpr double kToneIdleMs = 20.0;

// One block as the audio device plays it: left and right sample of each frame in turn.
using ToneBlock = std::array<std::int16_t, 2 * kBlockFrames>;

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
// block being filled and the ready ring are shared with the housekeeping cycle under a lock.
class ToneStream {
 public:
  static constexpr int kReadyBlocks = 32;

  ToneStream();

  // Starts a tone of `untrimmedFrames` frames: returns how many frames of silence go in front
  // of it (the rest of a block when the stream was idle, else 0) and ends the idle state.
  int startTone(int untrimmedFrames);
  // Appends mono samples (played on both channels). A block completed while the ready ring
  // is full pushes out the oldest ready block.
  void appendSamples(const std::int16_t* samples, int count, double nowMs);
  // Housekeeping: completes and readies a partial block after 20 ms without frames, after
  // which the stream counts as idle.
  void service(double nowMs);
  // The time of the next housekeeping that can change anything: 20 ms after the last frame,
  // while the stream is not idle; infinity while it is.
  double nextServiceMs() const;
  // How many blocks have been readied since the stream was made, and how many of them the
  // device never took because it fell more than the ready ring behind.
  std::uint64_t blocksReadied() const;
  std::uint64_t blocksDropped() const;
  // Takes the oldest ready block into `out`; false when none is ready.
  bool takeBlock(ToneBlock& out);
  // Frames in whole ready blocks not yet taken by the device.
  std::int64_t readyFrames() const;

 private:
  void finishBlock();

  mutable std::mutex mutex_;
  std::unique_ptr<ToneBlock[]> ring_;
  int readyHead_ = 0;
  int readyCount_ = 0;
  ToneBlock filling_{};
  int fillingFrames_ = 0;
  std::uint64_t blocksReadied_ = 0;
  std::uint64_t blocksDropped_ = 0;
  double lastAppendMs_ = 0.0;
  bool idle_ = true;
};

}  // namespace console
