// The tone stream's way out through OpenAL Soft: one source, four rotating buffers of 4,096
// stereo 16-bit frames at 44,100 Hz. Opened and closed on the main thread; fed only from the
// housekeeping thread in between.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"

namespace console::window {

class AudioOut {
 public:
  static constexpr int kBuffers = 4;

  AudioOut() = default;
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;
  ~AudioOut() { close(); }

  // Opens the default device; on failure writes one line on stderr and stays silent.
  void open(const char* programName);
  bool silent() const { return device_ == nullptr; }
  // One housekeeping cycle: completes idle partial blocks, then hands ready blocks to free
  // buffers (silent: takes them and drops them) and restarts a stopped source.
  void feed(ConsoleDevice& con, double nowMs);
  // True while the source plays queued buffers.
  bool playing() const;
  // Stops the source and closes the device (writes the wave driver's header); idempotent.
  void close();

 private:
  void* device_ = nullptr;   // ALCdevice*
  void* context_ = nullptr;  // ALCcontext*
  unsigned source_ = 0;
  std::array<unsigned, kBuffers> buffers_{};
  std::array<unsigned, kBuffers> free_{};
  int freeCount_ = 0;
  ToneBlock block_{};
};

}  // namespace console::window
