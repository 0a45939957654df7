// The tone stream's way out through OpenAL Soft: one source, four rotating buffers of up to
// 4,096 stereo 16-bit frames at 44,100 Hz, each holding one block at its real length, fed by a
// thread of its own that sleeps until the game has readied a block or, while blocks wait for a
// buffer, until the playing buffer ends. Silence costs no wake-ups: the source stops when it
// has played everything and the next block starts it again.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "console/tones.h"

namespace console::window {

class AudioOut {
 public:
  static constexpr int kBuffers = 4;

  AudioOut() = default;
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;
  ~AudioOut() { stop(); }

  // Takes the next tone block for a device that plays it now; false when none is ready.
  using TakeBlock = std::function<bool(ToneBlock& out)>;

  // Starts the thread: it opens the default device (on failure one line on stderr, and the
  // blocks are then taken and dropped) and feeds it with the tone blocks `take` hands out.
  void start(TakeBlock take, const char* programName);
  // New blocks are ready (any thread).
  void wake();
  // The gain of the sound, 0 to 1 (any thread).
  void setGain(double gain);
  // Drops what the device holds and has not played yet: a replay taken to another moment
  // (any thread).
  void cut();
  // Stops the sound at once and closes the device (writing the wave driver's file); joins the
  // thread. Idempotent.
  void stop();

 private:
  void run(const char* programName);
  bool open(const char* programName);
  // Hands ready blocks to free buffers; returns how long until a buffer frees up when blocks
  // are still waiting for one, or a negative value when nothing needs a wake-up.
  double feed();
  void close();
  // The place of an OpenAL buffer name in buffers_.
  int indexOf(unsigned buffer) const;

  TakeBlock take_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  std::atomic<double> gain_{1.0};
  std::atomic<bool> cut_{false};
  double appliedGain_ = -1.0;

  // OpenAL state, touched only by the thread.
  void* device_ = nullptr;   // ALCdevice*
  void* context_ = nullptr;  // ALCcontext*
  unsigned source_ = 0;
  std::array<unsigned, kBuffers> buffers_{};
  std::array<unsigned, kBuffers> free_{};
  std::array<int, kBuffers> framesIn_{};  // frames in each of buffers_
  int freeCount_ = 0;
  ToneBlock block_{};
  bool blockHeld_ = false;  // block_ was taken from the stream but found no free buffer
  // The player has been told the sound is off: a device that still fails when a fresh game
  // starts it again (after a replay) is not said twice. Touched only by the thread, each
  // thread started after the one before has been joined.
  bool saidSilent_ = false;
};

}  // namespace console::window
