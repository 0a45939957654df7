// The window's side of the pacer: the steady clock, the game thread's sleep and its wake-up, and
// the main thread's: an eventfd its event loop polls, written when there is something to show.
// The tones go to the audio thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "console/live/live_backend.h"
#include "console/window/audio_out.h"

namespace console::window {

class WindowPlatform final : public live::Platform {
 public:
  explicit WindowPlatform(AudioOut& audio);
  ~WindowPlatform() override;
  WindowPlatform(const WindowPlatform&) = delete;
  WindowPlatform& operator=(const WindowPlatform&) = delete;

  // ---- live::Platform.
  double wallMs() override;
  void sleepUntil(double wallMs) override;
  void wake() override;
  void show(live::LiveBackend&) override { wakeMain(); }
  void tonesReady(live::LiveBackend&) override { audio_.wake(); }
  void cutSound() override { audio_.cut(); }

  // ---- The main thread.
  // A descriptor that becomes readable when the main thread has something to look at.
  int wakeFd() const { return wakeFd_; }
  // Empties the wake descriptor.
  void clearWake();
  // Tells the main thread to look (the game ended, or something it shows changed; any thread).
  void wakeMain();

 private:
  AudioOut& audio_;
  const std::chrono::steady_clock::time_point start_;
  int wakeFd_ = -1;
  std::atomic<bool> mainWoken_{false};

  std::mutex mutex_;
  std::condition_variable woken_;
  bool wakeUp_ = false;
};

}  // namespace console::window
