#include "console/window/window_backend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "console/clock.h"

namespace console::window {

namespace {

// A wait shorter than this returns at once: logical time may run that far ahead of the wall
// clock, which no player sees, rather than sleep for nothing.
constexpr double kMinWaitMs = 0.25;

}  // namespace

WindowBackend::WindowBackend()
    : start_(std::chrono::steady_clock::now()),
      startSecondOfDay_(localSecondOfDay()),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WindowBackend::~WindowBackend() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void WindowBackend::replay(Script script) {
  if (script.startSecondOfDay >= 0) startSecondOfDay_ = script.startSecondOfDay;
  player_ = std::make_unique<ScriptPlayer>(std::move(script.commands));
  replaying_ = true;
}

double WindowBackend::wallMs() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
      .count();
}

double WindowBackend::logicalNowMs() const {
  std::lock_guard lock(mutex_);
  return live_.logicalOf(wallMs());
}

void WindowBackend::reanchor() { live_.anchor(wallMs(), device_ ? device_->nowMs() : 0.0); }

void WindowBackend::wakeMain() {
  if (mainWoken_.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void WindowBackend::clearWake() {
  mainWoken_.store(false);
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
}

// ---- Game thread.

double WindowBackend::nextInputMs(double nowMs) {
  std::lock_guard lock(mutex_);
  double next = live_.next(nowMs);
  if (player_) next = std::min(next, player_->nextMs());
  return next;
}

bool WindowBackend::takeInput(double nowMs, Input& input) {
  if (player_ && player_->takeInput(nowMs, input, [this](const ScriptCommand& command) {
        if (command.kind == ScriptCommand::Kind::state && device_) device_->traceState();
      }))
    return true;
  std::lock_guard lock(mutex_);
  return live_.take(nowMs, input);
}

bool WindowBackend::waitUntil(double untilMs, double latestMs) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // New inputs (the end request among them) are stamped before anything else happens.
    if (live_.unstamped()) return false;
    if (rateChanged_) {
      reanchor();
      rateChanged_ = false;
    }
    if (live_.held()) {
      lock.unlock();
      publishScreen();
      lock.lock();
      changed_.wait(lock, [this] { return !live_.held() || live_.unstamped() || ending_.load(); });
      reanchor();
      continue;
    }
    double target = live_.wallOf(untilMs);
    const double now = wallMs();
    if (target - now < kMinWaitMs) {
      // Catching up: still show the screen about once a frame.
      if (now - lastPublishWallMs_ >= kFrameMs) {
        lock.unlock();
        publishScreen();
      }
      return true;
    }
    // Passes that need not be met exactly share a wake-up on a grid of the wall clock, but the
    // wake-up never passes the moment a key or a key repeat is due.
    if (latestMs > untilMs)
      target = std::min(std::ceil(target / kWakeGridMs) * kWakeGridMs, live_.wallOf(latestMs));
    // The screen as the game leaves it for this wait is the one to show.
    lock.unlock();
    publishScreen();
    lock.lock();
    if (live_.unstamped()) return false;
    // A wait for a key has no end of its own: only an input ends it.
    if (!std::isfinite(target)) {
      changed_.wait(lock);
      continue;
    }
    changed_.wait_until(lock,
                        start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double, std::milli>(target)));
  }
}

void WindowBackend::publishScreen() {
  if (!device_) return;
  bool wake = false;
  // Drawing the same pixels again (the title prints its name every pass) shows nothing new.
  if (device_->takeScreenChange() &&
      (publishedSerial_ == 0 || device_->screen().pixels != published_)) {
    std::lock_guard lock(screenMutex_);
    published_ = device_->screen().pixels;
    ++publishedSerial_;
    wake = true;
  }
  if (device_->paused() != pausedShown_) {
    pausedShown_ = device_->paused();
    wake = true;
  }
  lastPublishWallMs_ = wallMs();
  if (wake) wakeMain();
}

bool WindowBackend::askContinue(const ErrorReport& report) {
  if (player_) return player_->takeAnswer();
  publishScreen();
  char caption[64];
  char text[256];
  const int captionLength = formatErrorCaption(report, caption, sizeof caption);
  const int textLength = formatErrorText(report, text, sizeof text);
  std::unique_lock lock(mutex_);
  question_.caption.assign(caption, static_cast<std::size_t>(captionLength));
  question_.text.assign(text, static_cast<std::size_t>(textLength));
  answered_ = false;
  questionOpen_ = true;
  wakeMain();
  changed_.wait(lock, [this] { return answered_ || ending_.load(); });
  questionOpen_ = false;
  // Logical time stood still while the player read the question.
  reanchor();
  wakeMain();
  // When the program is ending the game stops at once anyway; No says the same.
  return answered_ && answerYes_;
}

// ---- Main thread.

void WindowBackend::pushInput(const Input& input) {
  {
    std::lock_guard lock(mutex_);
    if (ending_.load()) return;
    live_.push(input, wallMs());
  }
  changed_.notify_all();
}

void WindowBackend::requestEnd() {
  {
    std::lock_guard lock(mutex_);
    if (ending_.load()) return;
    Input close;
    close.kind = Input::Kind::close;
    live_.push(close, wallMs());
    ending_.store(true);
  }
  changed_.notify_all();
}

bool WindowBackend::takeScreen(std::array<std::uint8_t, kScreenPixels>& out) {
  std::lock_guard lock(screenMutex_);
  if (publishedSerial_ == takenSerial_) return false;
  out = published_;
  takenSerial_ = publishedSerial_;
  return true;
}

bool WindowBackend::screenWaiting() {
  std::lock_guard lock(screenMutex_);
  return publishedSerial_ != takenSerial_;
}

std::optional<Question> WindowBackend::question() {
  std::lock_guard lock(mutex_);
  if (!questionOpen_ || answered_) return std::nullopt;
  return question_;
}

void WindowBackend::answer(bool yes) {
  {
    std::lock_guard lock(mutex_);
    if (!questionOpen_ || answered_) return;
    answered_ = true;
    answerYes_ = yes;
  }
  changed_.notify_all();
}

void WindowBackend::holdClock(bool hold) {
  {
    std::lock_guard lock(mutex_);
    live_.hold(hold);
  }
  changed_.notify_all();
}

void WindowBackend::setClockRate(double rate) {
  {
    std::lock_guard lock(mutex_);
    live_.setRate(rate);
    rateChanged_ = true;
  }
  changed_.notify_all();
}

}  // namespace console::window
