#include "console/window/window_backend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace console::window {

namespace {

// A wait shorter than this returns at once: logical time may run that far ahead of the wall
// clock, which no player sees, rather than sleep for nothing.
constexpr double kMinWaitMs = 0.25;

int localSecondOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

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

double WindowBackend::wallOfLogical(double logicalMs) const {
  return anchorWallMs_ + (logicalMs - anchorLogicalMs_) / rate_;
}

double WindowBackend::logicalNowMs() const {
  std::lock_guard lock(mutex_);
  if (held_) return anchorLogicalMs_;
  return anchorLogicalMs_ + (wallMs() - anchorWallMs_) * rate_;
}

void WindowBackend::reanchor() {
  anchorWallMs_ = wallMs();
  anchorLogicalMs_ = device_ ? device_->nowMs() : 0.0;
}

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
  if (unstamped_) {
    // Each input takes the logical moment it arrived at, never one the game has already
    // passed, and never one before an earlier input's.
    const auto nowUs = static_cast<std::int64_t>(std::floor(nowMs * 1000.0));
    const auto lastUs = static_cast<std::int64_t>(std::llround(lastStampMs_ * 1000.0));
    for (Live& live : live_) {
      if (live.stampMs >= 0) continue;
      const double arrival = held_
                                 ? anchorLogicalMs_
                                 : anchorLogicalMs_ + (live.arrivalWallMs - anchorWallMs_) * rate_;
      std::int64_t us = static_cast<std::int64_t>(std::ceil(arrival * 1000.0));
      us = std::max({us, nowUs + 1, lastUs});
      while (static_cast<double>(us) / 1000.0 <= nowMs) ++us;
      live.stampMs = static_cast<double>(us) / 1000.0;
      lastStampMs_ = live.stampMs;
    }
    unstamped_ = false;
  }
  double next = live_.empty() ? std::numeric_limits<double>::infinity() : live_.front().stampMs;
  if (player_) next = std::min(next, player_->nextMs());
  return next;
}

bool WindowBackend::takeInput(double nowMs, Input& input) {
  if (player_ && player_->takeInput(nowMs, input, [this](const ScriptCommand& command) {
        if (command.kind == ScriptCommand::Kind::state && device_) device_->traceState();
      }))
    return true;
  std::lock_guard lock(mutex_);
  if (live_.empty() || live_.front().stampMs < 0 || live_.front().stampMs > nowMs) return false;
  input = live_.front().input;
  live_.pop_front();
  return true;
}

bool WindowBackend::waitUntil(double untilMs, double latestMs) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // New inputs (the end request among them) are stamped before anything else happens.
    if (unstamped_) return false;
    if (rateChanged_) {
      reanchor();
      rateChanged_ = false;
    }
    if (held_) {
      lock.unlock();
      publishScreen();
      lock.lock();
      changed_.wait(lock, [this] { return !held_ || unstamped_ || ending_.load(); });
      reanchor();
      continue;
    }
    double target = wallOfLogical(untilMs);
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
      target = std::min(std::ceil(target / kWakeGridMs) * kWakeGridMs, wallOfLogical(latestMs));
    // The screen as the game leaves it for this wait is the one to show.
    lock.unlock();
    publishScreen();
    lock.lock();
    if (unstamped_) return false;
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
    live_.push_back({input, wallMs(), -1});
    unstamped_ = true;
  }
  changed_.notify_all();
}

void WindowBackend::requestEnd() {
  {
    std::lock_guard lock(mutex_);
    if (ending_.load()) return;
    Input close;
    close.kind = Input::Kind::close;
    live_.push_back({close, wallMs(), -1});
    unstamped_ = true;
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
    held_ = hold;
  }
  changed_.notify_all();
}

void WindowBackend::setClockRate(double rate) {
  {
    std::lock_guard lock(mutex_);
    rate_ = rate;
    rateChanged_ = true;
  }
  changed_.notify_all();
}

}  // namespace console::window
