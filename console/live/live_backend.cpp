#include "console/live/live_backend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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
  // Played ahead or skipping, the replay's script alone counts; the player's inputs (an end
  // request) are taken once the replay is shown again.
  if (mode_ != Mode::live) return player_->nextMs();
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
  if (mode_ != Mode::live) return false;
  std::lock_guard lock(mutex_);
  return live_.take(nowMs, input);
}

bool LiveBackend::waitUntil(double untilMs, double latestMs) {
  // Played ahead, or skipping to a moment not reached yet: logical time runs as fast as it goes.
  // A skip arrives as soon as the game waits for its moment, before the game does what it does
  // there: the picture is the one the moment begins with, as the runner's shot at it shows.
  if (mode_ == Mode::scan) {
    // A long run takes a while: the platform gets a turn now and then (the page draws and takes
    // the player's clicks meanwhile), the run going on at once after it.
    if (++scanWaits_ % kScanWaitsALook == 0) {
      if (const double now = platform_.wallMs(); now >= nextScanTurnWallMs_) {
        nextScanTurnWallMs_ = now + kScanTurnMs;
        platform_.sleepUntil(now);
      }
    }
    return true;
  }
  if (mode_ == Mode::skip && untilMs < skipMs_) return true;
  if (mode_ == Mode::skip) arrive();
  // New inputs (the end request among them) are stamped before anything else happens; what
  // they start is worth waking for often again (mutex_ held).
  const auto inputsArrived = [this] {
    if (live_.unstamped()) sinceSleep_ = true;
    return live_.unstamped();
  };
  for (;;) {
    platform_.gameTurn();
    std::unique_lock lock(mutex_);
    checkMoment();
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

void LiveBackend::tonesReady() {
  sinceSleep_ = true;
  if (mode_ == Mode::live) {
    platform_.tonesReady(*this);
    return;
  }
  // Unheard, but taken at once as a device would take them, so that the device's timeline is
  // the one a replay shown at its pace has; the last few are kept for what still sounds where
  // a skip arrives.
  while (takeToneBlock(scratch_, nowMs())) {
    if (mode_ != Mode::skip) continue;
    std::lock_guard lock(tailMutex_);
    tails_[(tailNext_ + tailCount_) % tails_.size()] = scratch_;
    if (tailCount_ < tails_.size()) {
      ++tailCount_;
    } else {
      tailNext_ = (tailNext_ + 1) % tails_.size();
    }
  }
}

bool LiveBackend::takeToneBlockNow(ToneBlock& out) {
  {
    std::lock_guard lock(tailMutex_);
    if (tailCount_ > 0) {
      out = tails_[tailNext_];
      tailNext_ = (tailNext_ + 1) % tails_.size();
      --tailCount_;
      return true;
    }
  }
  return takeToneBlock(out, logicalNowMs());
}

// ---- A replay taken to any moment.

void LiveBackend::beginScan(Scanner& scanner) {
  scanner_ = &scanner;
  mode_ = Mode::scan;
  nextScanTurnWallMs_ = platform_.wallMs() + kFirstScanTurnMs;
}

void LiveBackend::endScan() {
  mode_ = Mode::live;
  scanner_ = nullptr;
}

void LiveBackend::skipTo(double ms, const ScriptPlayer::Position& position) {
  player_->setPosition(position);
  {
    std::lock_guard lock(tailMutex_);
    tailCount_ = 0;
  }
  atEnd_.store(false);
  skipping_.store(true);
  mode_ = Mode::skip;
  skipMs_ = ms;
  // What the device still holds of the moment left behind is not heard at the new one.
  platform_.cutSound();
}

void LiveBackend::arrive() {
  mode_ = Mode::live;
  skipping_.store(false);
  {
    // Only what still sounds at the moment reached is heard, from that frame on.
    std::lock_guard lock(tailMutex_);
    const std::int64_t from = timelineFrameAt(skipMs_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tailCount_; ++i) {
      ToneBlock& block = tails_[(tailNext_ + i) % tails_.size()];
      if (block.startFrame + block.frames <= from) continue;
      const auto cut = static_cast<int>(std::max<std::int64_t>(0, from - block.startFrame));
      std::copy(block.samples.begin() + 2 * cut, block.samples.begin() + 2 * block.frames,
                block.samples.begin());
      block.frames -= cut;
      block.startFrame += cut;
      std::swap(tails_[(tailNext_ + kept) % tails_.size()], block);
      ++kept;
    }
    tailCount_ = kept;
  }
  {
    std::lock_guard lock(mutex_);
    live_.anchor(platform_.wallMs(), skipMs_);
  }
  sinceSleep_ = true;
  arrived_ = true;
  if (tailCount_ > 0) platform_.tonesReady(*this);
}

std::optional<double> LiveBackend::waitAtEnd(double endMs) {
  if (mode_ == Mode::skip) {
    skipMs_ = endMs;
    arrive();
  }
  atEnd_.store(true);
  publish();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (ending_.load() || leaving_.load()) return std::nullopt;
      if (momentRequested_) {
        momentRequested_ = false;
        return momentMs_;
      }
    }
    platform_.sleepUntil(kNoEnd);
  }
}

void LiveBackend::requestMoment(double ms) {
  {
    std::lock_guard lock(mutex_);
    momentRequested_ = true;
    momentMs_ = ms;
  }
  platform_.wake();
}

void LiveBackend::requestLeave() {
  {
    std::lock_guard lock(mutex_);
    leaving_.store(true);
    momentRequested_ = true;
  }
  platform_.wake();
}

bool LiveBackend::movingToMoment() const {
  std::lock_guard lock(mutex_);
  return momentRequested_ || skipping_.load();
}

double LiveBackend::takeMomentRequest() {
  std::lock_guard lock(mutex_);
  momentRequested_ = false;
  return momentMs_;
}

void LiveBackend::checkMoment() const {
  if (momentRequested_) throw GoToMoment{};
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
  // The end of a run shown is no pause.
  if (const bool pausedNow = paused() || (held && !atEnd_.load());
      pausedNow != showsPaused_.load()) {
    showsPaused_.store(pausedNow);
    shown = true;
  }
  lastPublishWallMs_ = platform_.wallMs();
  // A moment a replay was taken to is shown even when its picture is the one shown before.
  if (!shown && !std::exchange(arrived_, false)) return;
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
    case Action::Kind::close:
      requestEnd();
      break;
    case Action::Kind::shortcut:
    case Action::Kind::viewer:
      break;
  }
}

void LiveBackend::push(const Input& input) {
  {
    std::lock_guard lock(mutex_);
    if (ending_.load()) return;
    live_.push(input, platform_.wallMs());
    playerInputs_.store(true);
  }
  platform_.wake();
}

void LiveBackend::requestEnd() {
  {
    std::lock_guard lock(mutex_);
    if (ending_.load()) return;
    // A held replay lets logical time go on again, so that the close is reached at once.
    const double now = platform_.wallMs();
    if (live_.held()) {
      live_.anchor(now, live_.logicalOf(now));
      live_.hold(false);
    }
    Input close;
    close.kind = Input::Kind::close;
    live_.push(close, now);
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
