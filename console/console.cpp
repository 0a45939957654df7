#include "console/console.h"

#include <algorithm>
#include <cmath>

namespace console {

namespace {

// How often a changed screen is handed to the presenter at most.
constexpr double kPublishIntervalMs = 8.0;
// Pacing starts afresh when a loop falls this far behind, instead of rushing to catch up.
constexpr double kMaxPaceLagMs = 100.0;

}  // namespace

// ---- Screen, drawing and text.

void ConsoleDevice::setGraphicsScreen() {
  if (blocked()) return;
  screen_.fill(0);
  text_ = TextState{};
}

void ConsoleDevice::clearScreen() {
  if (blocked()) return;
  screen_.fill(static_cast<std::uint8_t>(text_.backgroundColour));
  text_.cursorRow = TextState::scrollTop;
  text_.cursorColumn = 1;
  text_.pendingLineBreak = false;
}

void ConsoleDevice::setPixel(float x, float y, float colour) {
  if (blocked()) return;
  screen_.setPixel(x, y, colour);
}

void ConsoleDevice::drawBox(float x1, float y1, float x2, float y2, float colour, BoxStyle style) {
  if (blocked()) return;
  screen_.drawBox(x1, y1, x2, y2, colour, style);
}

void ConsoleDevice::captureBlock(float x1, float y1, float x2, float y2, SpriteBlock& block) {
  if (blocked()) return;
  if (!console::captureBlock(screen_, x1, y1, x2, y2, block)) {
    raiseError(ErrorCode::illegalFunctionCall);
  }
}

void ConsoleDevice::placeBlock(float x, float y, const SpriteBlock& block, PlaceAction action) {
  if (blocked()) return;
  if (!console::placeBlock(screen_, x, y, block, action))
    raiseError(ErrorCode::illegalFunctionCall);
}

void ConsoleDevice::setTextColour(float colour) {
  if (blocked()) return;
  const int c = roundHalfEven(colour);
  if (c < 0 || c > 255) {
    raiseError(ErrorCode::illegalFunctionCall);
    return;
  }
  text_.foregroundColour = c;
}

void ConsoleDevice::setCursor(float row, float column) {
  if (blocked()) return;
  const int r = roundHalfEven(row), c = roundHalfEven(column);
  if (r < 1 || r > kTextRows || c < 1 || c > kTextColumns) {
    raiseError(ErrorCode::illegalFunctionCall);
    return;
  }
  text_.cursorRow = r;
  text_.cursorColumn = c;
  text_.pendingLineBreak = false;
}

void ConsoleDevice::printText(std::string_view item) {
  if (blocked()) return;
  console::printText(screen_, text_, item);
}

void ConsoleDevice::printNumber(float value) {
  if (blocked()) return;
  NumberText number = numberText(value);
  number.chars[number.length++] = ' ';
  console::printText(screen_, text_, number.view());
}

void ConsoleDevice::endLine() {
  if (blocked()) return;
  console::endLine(screen_, text_);
}

// ---- Errors and steps.

void ConsoleDevice::raiseError(ErrorCode code) {
  if (blocked()) return;
  pendingError_ = static_cast<int>(code);
}

void ConsoleDevice::endStep() {
  if (pendingError_ != 0) {
    const ErrorReport report{pendingError_, currentLine_, errorMessage(pendingError_)};
    pendingError_ = 0;
    if (screen_.changed) {
      backend_.publishFrame(screen_);
      screen_.changed = false;
    }
    if (!backend_.askContinue(report)) stop(0);
  }
  if (stopRequested()) stop(0);
}

void ConsoleDevice::step(int line) {
  endStep();
  currentLine_ = line;
}

void ConsoleDevice::checkpoint() {
  endStep();
  const double now = backend_.elapsedMs();
  if (screen_.changed && now - lastPublishMs_ >= kPublishIntervalMs) {
    backend_.publishFrame(screen_);
    screen_.changed = false;
    lastPublishMs_ = now;
  }
  while (paused_.load()) {
    backend_.sleepUntil(backend_.elapsedMs() + 9.0);
    if (stopRequested()) stop(0);
  }
}

void ConsoleDevice::sleepUntil(double untilMs) {
  checkpoint();
  backend_.sleepUntil(untilMs);
  if (stopRequested()) stop(0);
}

void ConsoleDevice::stop(int exitStatus) {
  requestStop();
  throw ProgramStopped{exitStatus};
}

// ---- Keys, waits and pacing.

KeyCode ConsoleDevice::readKeyCode() {
  if (stopRequested()) stop(0);
  backend_.yield();
  if (blocked()) return {};
  const auto slot = keys_.pop();
  return slot ? keyCodeOf(*slot) : KeyCode{};
}

void ConsoleDevice::waitForKey() {
  checkpoint();
  const std::uint64_t start = keyDowns_.load();
  while (keyDowns_.load() == start) sleepUntil(backend_.elapsedMs() + 9.0);
}

void ConsoleDevice::pauseSeconds(float seconds) {
  checkpoint();
  const std::uint64_t start = keyDowns_.load();
  const double end = backend_.elapsedMs() + 1000.0 * static_cast<double>(seconds);
  while (keyDowns_.load() == start) {
    const double remaining = end - backend_.elapsedMs();
    if (remaining <= 0.0) return;
    if (remaining < 10.0) {
      sleepUntil(end);
      return;
    }
    sleepUntil(backend_.elapsedMs() + 9.0);
  }
}

void ConsoleDevice::pace(double passesPerSecond) {
  const double interval = 1000.0 / passesPerSecond;
  const double now = backend_.elapsedMs();
  if (interval != paceInterval_ || now > nextPassMs_ + kMaxPaceLagMs) {
    paceInterval_ = interval;
    nextPassMs_ = now;
  }
  nextPassMs_ += interval;
  sleepUntil(nextPassMs_);
}

void ConsoleDevice::pacePlay(double defaultRate) {
  const double fixed = playRate_.load();
  pace(fixed > 0.0 ? fixed : defaultRate * playSpeedFactor_.load());
}

float ConsoleDevice::clockSeconds() {
  return console::clockSeconds(backend_.startSecondOfDay(), wholeElapsedMs());
}

float ConsoleDevice::steadyClockSeconds() {
  return console::steadyClockSeconds(backend_.startSecondOfDay(), wholeElapsedMs());
}

void ConsoleDevice::keyDown(const KeyDown& key) {
  const bool breakKey = key.key == Key::breakKey || (key.key == Key::pause && key.ctrl);
  if (breakKey || (key.key == Key::f4 && key.alt)) {
    requestStop();
    keyDowns_.fetch_add(1);
    return;
  }
  // Pause and the key that resumes from it queue nothing, but like every key-down they end a
  // key wait or pause in progress.
  if (paused_.load()) {
    paused_.store(false);
  } else if (key.key == Key::pause) {
    paused_.store(true);
  } else if (const auto slot = keySlotFor(key)) {
    keys_.push(*slot);
  }
  keyDowns_.fetch_add(1);
}

// ---- Tones.

void ConsoleDevice::playTone(float frequency, float ticks) {
  if (blocked()) return;
  if ((frequency < 37.0f && frequency != 0.0f) || frequency > 32767.0f || ticks < 0.0f ||
      ticks > 65535.0f || std::isnan(frequency) || std::isnan(ticks)) {
    raiseError(ErrorCode::illegalFunctionCall);
    return;
  }
  if (ticks == 0.0f) return;
  const ToneShape shape = shapeOfTone(frequency, ticks);
  backend_.toneStarted(frequency, ticks, shape.frames);
  const double startMs = backend_.elapsedMs();
  const std::int64_t queuedBefore =
      tones_.readyFrames() +
      static_cast<std::int64_t>(std::max(0.0, deviceBusy_.load() - startMs) * kSampleRate / 1000.0);

  // Silence in front when the stream was idle, then the tone, in scratch-sized pieces; a
  // full ready ring waits for the device to take blocks.
  int silence = tones_.startTone(shape.untrimmedFrames);
  TriangleWave wave(frequency);
  int toneLeft = shape.frames;
  while (silence > 0 || toneLeft > 0) {
    int count = 0;
    if (silence > 0) {
      count = std::min(silence, kBlockFrames);
      std::fill_n(toneScratch_.begin(), count, std::int16_t{0});
    } else {
      count = std::min(toneLeft, kBlockFrames);
      for (int i = 0; i < count; ++i) toneScratch_[i] = wave.next();
    }
    int done = 0;
    while (done < count) {
      done += tones_.appendSamples(toneScratch_.data() + done, count - done, backend_.elapsedMs());
      if (done < count) sleepUntil(backend_.elapsedMs() + 5.0);
    }
    (silence > 0 ? silence : toneLeft) -= count;
  }

  const int waitMs = toneWaitMs(shape.frames, queuedBefore);
  if (waitMs > 0) sleepUntil(startMs + waitMs);
}

bool ConsoleDevice::takeToneBlock(ToneBlock& out, double nowMs) {
  if (!tones_.takeBlock(out)) return false;
  const double blockMs = 1000.0 * kBlockFrames / kSampleRate;
  deviceBusy_.store(std::max(deviceBusy_.load(), nowMs) + blockMs);
  return true;
}

// ---- End of the program.

void ConsoleDevice::endProgram() {
  endStep();
  screen_.fillRows(192, 199, static_cast<std::uint8_t>(text_.backgroundColour));
  text_.cursorRow = kTextRows;
  text_.cursorColumn = 1;
  text_.pendingLineBreak = false;
  console::printText(screen_, text_, "Press any key to continue");
  while (!readKeyCode().empty()) {
  }
  for (;;) {
    sleepUntil(backend_.elapsedMs() + 100.0);
    if (!readKeyCode().empty()) stop(0);
  }
}

}  // namespace console
