#include "console/live/live_backend.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "console/clock.h"

namespace console::live {

namespace {

constexpr double kNoEnd = std::numeric_limits<double>::infinity();
// A wait shorter than this returns at once: logical time may run that far ahead of the wall
// clock, which no player sees, rather than sleep for nothing.
constexpr double kMinWaitMs = 0.25;

}  // namespace

LiveBackend::LiveBackend(Platform& platform)
    : platform_(platform), startSecondOfDay_(localSecondOfDay()) {
  live_.anchor(platform_.wallMs(), 0);
}

void LiveBackend::replay(ScriptCommands commands, int startSecondOfDay) {
  if (startSecondOfDay >= 0) startSecondOfDay_ = startSecondOfDay;
  player_ = std::make_unique<ScriptPlayer>(std::move(commands));
}

void LiveBackend::anchorAtGame() { live_.anchor(platform_.wallMs(), nowMs()); }

double LiveBackend::logicalNowMs() const {
  std::lock_guard lock(mutex_);
  return live_.logicalOf(platform_.wallMs());
}

// ---- Game thread.

double LiveBackend::nextInputMs(double nowMs) {
  std::lock_guard lock(mutex_);
  double next = live_.next(nowMs);
  if (player_) next = std::min(next, player_->nextMs());
  return next;
}

bool LiveBackend::takeInput(double nowMs, Input& input) {
  if (player_ && player_->takeInput(nowMs, input, [this](const ScriptCommand& command) {
        if (command.kind == ScriptCommand::Kind::state) traceState();
      }))
    return true;
  std::lock_guard lock(mutex_);
  return live_.take(nowMs, input);
}

bool LiveBackend::waitUntil(double untilMs, double latestMs) {
  // New inputs (the end request among them) are stamped before anything else happens; what
  // they start is worth waking for often again (mutex_ held).
  const auto inputsArrived = [this] {
    if (live_.unstamped()) sinceSleep_ = true;
    return live_.unstamped();
  };
  for (;;) {
    platform_.gameTurn();
    std::unique_lock lock(mutex_);
    if (inputsArrived()) return false;
    if (live_.held()) {
      lock.unlock();
      publish();
      platform_.sleepUntil(kNoEnd);
      continue;
    }
    double target = live_.wallOf(untilMs);
    const double now = platform_.wallMs();
    if (target - now < kMinWaitMs) {
      lock.unlock();
      // Catching up: still show the screen about once a frame.
      if (now - lastPublishWallMs_ >= kFrameMs) publish();
      return true;
    }
    // The screen as the game leaves it for this wait is the one to show.
    lock.unlock();
    publish();
    wakeGridMs_ = sinceSleep_ ? kWakeGridMs : std::min(2 * wakeGridMs_, kStillWakeGridMs);
    sinceSleep_ = false;
    lock.lock();
    if (inputsArrived()) return false;
    // Passes that need not be met exactly share a wake-up on a grid of the wall clock, but the
    // wake-up never passes the moment a key or a key repeat is due.
    if (latestMs > untilMs)
      target = std::min(std::ceil(target / wakeGridMs_) * wakeGridMs_, live_.wallOf(latestMs));
    lock.unlock();
    platform_.sleepUntil(target);
  }
}

void LiveBackend::publish() {
  bool shown = false;
  // Drawing the same pixels again (the title prints its name every pass) shows nothing new.
  if (takeScreenChange() && (publishedSerial_ == 0 || screen().pixels != published_)) {
    std::lock_guard lock(screenMutex_);
    published_ = screen().pixels;
    ++publishedSerial_;
    shown = true;
  }
  bool held;
  {
    std::lock_guard lock(mutex_);
    held = live_.held();
  }
  // A held replay shows as paused, as a paused game does: logical time stands still in both.
  if (const bool pausedNow = paused() || held; pausedNow != showsPaused_.load()) {
    showsPaused_.store(pausedNow);
    shown = true;
  }
  lastPublishWallMs_ = platform_.wallMs();
  if (!shown) return;
  sinceSleep_ = true;
  platform_.show(*this);
}

bool LiveBackend::askContinue(const ErrorReport& report) {
  if (player_) return player_->takeAnswer();
  publish();
  char caption[64];
  char text[256];
  const int captionLength = formatErrorCaption(report, caption, sizeof caption);
  const int textLength = formatErrorText(report, text, sizeof text);
  {
    std::lock_guard lock(mutex_);
    question_.caption.assign(caption, static_cast<std::size_t>(captionLength));
    question_.text.assign(text, static_cast<std::size_t>(textLength));
    answered_ = false;
    questionOpen_ = true;
  }
  platform_.show(*this);
  // Inputs that arrive meanwhile wait for the game; only the answer or the end go on.
  for (;;) {
    platform_.gameTurn();
    {
      std::lock_guard lock(mutex_);
      if (answered_ || ending_.load()) break;
    }
    platform_.sleepUntil(kNoEnd);
  }
  bool yes;
  {
    std::lock_guard lock(mutex_);
    questionOpen_ = false;
    // Logical time stood still while the player read the question.
    anchorAtGame();
    // When the program is ending the game stops at once anyway; No says the same.
    yes = answered_ && answerYes_;
  }
  platform_.show(*this);
  return yes;
}

// ---- The player's side.

void LiveBackend::act(const Action& action) {
  switch (action.kind) {
    case Action::Kind::input:
      push(action.input);
      break;
    case Action::Kind::answer:
      answer(action.yes);
      break;
    case Action::Kind::holdReplay:
      hold(action.hold);
      break;
    case Action::Kind::close:
      requestEnd();
      break;
    case Action::Kind::shortcut:
      break;
  }
}

void LiveBackend::push(const Input& input) {
  {
    std::lock_guard lock(mutex_);
    if (ending_.load()) return;
    live_.push(input, platform_.wallMs());
  }
  platform_.wake();
}

void LiveBackend::requestEnd() {
  {
    std::lock_guard lock(mutex_);
    if (ending_.load()) return;
    Input close;
    close.kind = Input::Kind::close;
    live_.push(close, platform_.wallMs());
    ending_.store(true);
  }
  platform_.wake();
}

void LiveBackend::answer(bool yes) {
  {
    std::lock_guard lock(mutex_);
    if (!questionOpen_ || answered_) return;
    answered_ = true;
    answerYes_ = yes;
  }
  platform_.wake();
}

std::optional<Question> LiveBackend::question() const {
  std::lock_guard lock(mutex_);
  if (!questionOpen_ || answered_) return std::nullopt;
  return question_;
}

bool LiveBackend::questionOpen() const {
  std::lock_guard lock(mutex_);
  return questionOpen_ && !answered_;
}

void LiveBackend::hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    if (held == live_.held()) return;
    // Logical time stands still, or goes on, from where it stands now.
    const double now = platform_.wallMs();
    live_.anchor(now, live_.logicalOf(now));
    live_.hold(held);
  }
  platform_.wake();
}

void LiveBackend::setRate(double rate) {
  {
    std::lock_guard lock(mutex_);
    const double now = platform_.wallMs();
    live_.anchor(now, live_.logicalOf(now));
    live_.setRate(rate);
  }
  platform_.wake();
}

// ---- What there is to show.

bool LiveBackend::takeScreen(std::array<std::uint8_t, kScreenPixels>& out) {
  std::lock_guard lock(screenMutex_);
  if (publishedSerial_ == takenSerial_) return false;
  out = published_;
  takenSerial_ = publishedSerial_;
  return true;
}

bool LiveBackend::screenWaiting() const {
  std::lock_guard lock(screenMutex_);
  return publishedSerial_ != takenSerial_;
}

}  // namespace console::live
