#include "console/window/platform.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>

namespace console::window {

WindowPlatform::WindowPlatform(AudioOut& audio)
    : audio_(audio),
      start_(std::chrono::steady_clock::now()),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WindowPlatform::~WindowPlatform() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

double WindowPlatform::wallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
      .count();
}

void WindowPlatform::sleepUntil(double wallMs) {
  std::unique_lock lock(mutex_);
  if (!std::isfinite(wallMs)) {
    woken_.wait(lock, [this] { return wakeUp_; });
  } else {
    woken_.wait_until(lock,
                      start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double, std::milli>(wallMs)),
                      [this] { return wakeUp_; });
  }
  wakeUp_ = false;
}

void WindowPlatform::wake() {
  {
    std::lock_guard lock(mutex_);
    wakeUp_ = true;
  }
  woken_.notify_all();
}

void WindowPlatform::wakeMain() {
  if (mainWoken_.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void WindowPlatform::clearWake() {
  mainWoken_.store(false);
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
}

}  // namespace console::window
