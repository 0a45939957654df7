#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace console {

namespace {

// Pacing starts afresh when a loop falls this far behind in logical time (after a long wait of
// its own, like the save's pause), instead of rushing through the passes it missed.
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
  // Once the end is requested nothing more is asked: the game stops here.
  if (stopRequested()) stop(0);
  if (pendingError_ != 0) {
    // The question holds the game: what it played before is heard now, not after the answer.
    handOverTones();
    const ErrorReport report{pendingError_, currentLine_, errorMessage(pendingError_)};
    pendingError_ = 0;
    const bool yes = backend_.askContinue(report);
    recorder_.answer(now_, yes);
    char line[256];
    std::snprintf(line, sizeof line, "error %d line %d: %.*s -> %s", report.code, report.line,
                  static_cast<int>(report.message.size()), report.message.data(),
                  yes ? "yes" : "no");
    trace_.line(now_, line);
    if (!yes) stop(0);
  }
  if (stopRequested()) stop(0);
}

void ConsoleDevice::step(int line) {
  endStep();
  currentLine_ = line;
}

void ConsoleDevice::checkpoint() {
  endStep();
  while (paused_.load()) {
    advance(kForever, true);
    if (stopRequested()) stop(0);
  }
}

void ConsoleDevice::sleepUntil(double untilMs, bool wakeOnKeyDown) {
  checkpoint();
  advance(untilMs, wakeOnKeyDown);
  if (stopRequested()) stop(0);
}

void ConsoleDevice::advance(double untilMs, bool wakeOnKeyDown) {
  const std::uint64_t keyDownsBefore = keyDowns_;
  for (;;) {
    runDue();
    if (stopRequested() || (wakeOnKeyDown && keyDowns_ != keyDownsBefore) || now_ >= untilMs)
      return;
    // The next moment something happens. Inputs and key repeats are met exactly, and so is
    // the next pass while a key waits to be read, so that keys and the sound of what they do
    // are answered at once; other waits may end a little late, but never after an input or a
    // repeat is due.
    const double keyMs = std::min(backend_.nextInputMs(now_), repeat_.nextDueMs());
    const double next = std::min(untilMs, keyMs);
    if (!backend_.waitUntil(next, keys_.empty() ? keyMs : next)) continue;
    // A back end that lets an endless wait pass will never bring an input again.
    if (std::isinf(next)) {
      requestStop();
      return;
    }
    now_ = std::max(now_, next);
  }
}

void ConsoleDevice::runDue() {
  // Whatever the game played before it waits goes to the device now, at its real length.
  handOverTones();
  Input input;
  while (backend_.takeInput(now_, input)) applyInput(input);
  KeyDown key;
  while (repeat_.takeDue(now_, key)) {
    // A key held from before a pause must not end it; only a new press does.
    if (!paused_.load()) keyDown(key);
  }
}

void ConsoleDevice::handOverTones() {
  if (tones_.flush()) backend_.tonesReady();
}

void ConsoleDevice::stop(int exitStatus) {
  requestStop();
  throw ProgramStopped{exitStatus};
}

// ---- Inputs.

void ConsoleDevice::applyInput(const Input& input) {
  switch (input.kind) {
    case Input::Kind::press:
      keyPress(input.key);
      break;
    case Input::Kind::release:
      keyRelease(input.key);
      break;
    case Input::Kind::keyDown:
      keyDown(input.key);
      break;
    case Input::Kind::pause:
      // Idempotent, unlike the Pause key, which resumes a paused game.
      if (paused_.load()) return;
      keyDown(input.key);
      break;
    case Input::Kind::close:
      requestStop();
      break;
    case Input::Kind::speed:
      setPlaySpeedFactor(input.speed);
      break;
    case Input::Kind::repeat:
      repeat_.setTiming(input.repeat);
      break;
    case Input::Kind::savedGame:
      // A recording tells of the saved game where a load finds it, not where a script said it.
      if (input.savedGame) applySavedGameNote(*input.savedGame);
      return;
  }
  recorder_.input(now_, input);
  if (input.kind == Input::Kind::press || input.kind == Input::Kind::keyDown) {
    if (recorder_.isOpen()) {
      // Each key is followed by the game's values, so that a replay can be checked key by key.
      recorder_.state(now_);
      traceState();
    }
  }
}

void ConsoleDevice::keyPress(const KeyDown& key) {
  keyDown(key);
  repeat_.press(key, now_);
}

void ConsoleDevice::keyRelease(const KeyDown& key) { repeat_.release(key); }

bool ConsoleDevice::startRecording(const std::string& path) {
  return recorder_.open(path, backend_.startSecondOfDay(), playSpeedFactor_.load(),
                        repeat_.timing());
}

void ConsoleDevice::traceState() {
  if (trace_.isOpen()) trace_.state(now_, stateSource_ ? stateSource_() : StateLine{});
}

// ---- The saved game.

void ConsoleDevice::beginSession() {
  // An output FIFO that no program read at its open is waited for here, on the game's thread,
  // so that a window shows and can be closed meanwhile.
  trace_.waitForReader();
  recorder_.waitForReader();
  if (!recorder_.isOpen()) return;
  // A recording starts with what the saved game holds, so that its replay finds the same.
  savedGame_->read(savedGameExpected_);
  recorder_.savedGame(now_, savedGameExpected_);
}

void ConsoleDevice::applySavedGameNote(const SavedGameNote& note) {
  // Only a replay's copy takes a script's word; the player's file is never changed by one.
  if (savedGame_ != &savedGameCopy_) return;
  if (note.kind == SavedGameNote::Kind::found) {
    savedGameCopy_.set(note.found);
  } else {
    savedGameCopy_.failSaveStep(note.step, note.code);
  }
}

const SavedGameFound& ConsoleDevice::readSavedGame() {
  savedGame_->read(savedGameFound_);
  if (recorder_.isOpen() && savedGameFound_ != savedGameExpected_) {
    // Another program changed the saved game meanwhile: the replay's copy changes too, just
    // before this load.
    recorder_.savedGame(now_, savedGameFound_);
    savedGameExpected_ = savedGameFound_;
  }
  return savedGameFound_;
}

std::optional<ErrorCode> ConsoleDevice::saveStep(std::optional<ErrorCode> error) {
  ++saveSteps_;
  // A replay's copy fails the same step the same way, and the game goes on as it went on here.
  if (error) recorder_.saveFailure(saveBeganMs_, saveSteps_, *error);
  return error;
}

std::optional<ErrorCode> ConsoleDevice::openSavedGameForWriting() {
  closeSavedGame(false);
  savedGameOpen_ = true;
  savedGameLineFailed_ = false;
  savedGameWritten_.clear();
  saveSteps_ = 0;
  saveBeganMs_ = now_;
  const std::optional<ErrorCode> error = saveStep(savedGame_->begin());
  savedGameBegun_ = !error;
  return error;
}

std::optional<ErrorCode> ConsoleDevice::writeSavedGame(std::string_view bytes) {
  if (!savedGameBegun_) return ErrorCode::badFileNameOrNumber;
  const std::optional<ErrorCode> error = saveStep(savedGame_->write(bytes));
  if (error) {
    savedGameLineFailed_ = true;
  } else {
    savedGameWritten_ += bytes;
  }
  return error;
}

std::optional<ErrorCode> ConsoleDevice::closeSavedGame(bool keep) {
  if (!std::exchange(savedGameOpen_, false)) return std::nullopt;
  const bool begun = std::exchange(savedGameBegun_, false);
  // A save with a failed step is no saved game: the old one stays.
  if (!keep || !begun || savedGameLineFailed_) {
    savedGame_->discard();
    return std::nullopt;
  }
  const std::optional<ErrorCode> error = saveStep(savedGame_->commit());
  if (!error) savedGameExpected_ = {std::nullopt, savedGameWritten_, false};
  return error;
}

// ---- Keys, waits and pacing.

KeyCode ConsoleDevice::readKeyCode() {
  if (stopRequested()) stop(0);
  advance(now_ + kYieldMs, false);
  if (blocked()) return {};
  const auto slot = keys_.pop();
  return slot ? keyCodeOf(*slot) : KeyCode{};
}

void ConsoleDevice::waitForKey() { sleepUntil(kForever, true); }

void ConsoleDevice::pauseSeconds(float seconds) {
  checkpoint();
  sleepUntil(now_ + 1000.0 * static_cast<double>(seconds), true);
}

void ConsoleDevice::pace(double passesPerSecond, bool wakeOnKeyDown) {
  const double interval = 1000.0 / passesPerSecond;
  if (interval != paceInterval_ || now_ > nextPassMs_ + kMaxPaceLagMs) {
    paceInterval_ = interval;
    nextPassMs_ = now_;
  }
  nextPassMs_ += interval;
  sleepUntil(nextPassMs_, wakeOnKeyDown);
}

void ConsoleDevice::pacePlay(double defaultRate) {
  pace(playRate_ > 0.0 ? playRate_ : defaultRate * playSpeedFactor_.load());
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
    ++keyDowns_;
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
  ++keyDowns_;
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
  char line[96];
  std::snprintf(line, sizeof line, "tone %g %g frames=%d", static_cast<double>(frequency),
                static_cast<double>(ticks), shape.frames);
  trace_.line(now_, line);
  const double startMs = now_;
  const std::int64_t queuedBefore =
      tones_.readyFrames() +
      std::max<std::int64_t>(0, deviceEndFrame_.load() - timelineFrameAt(startMs));

  // The tone in scratch-sized pieces; full blocks go to the device as they are made, so that a
  // long tone is not pushed out of the ready ring by its own end.
  TriangleWave wave(frequency);
  for (int left = shape.frames; left > 0;) {
    const int count = std::min(left, kBlockFrames);
    for (int i = 0; i < count; ++i) toneScratch_[i] = wave.next();
    const std::uint64_t before = tones_.blocksReadied();
    tones_.appendSamples(toneScratch_.data(), count);
    noteToneBlocks(before);
    left -= count;
  }

  const int waitMs = toneWaitMs(shape.frames, queuedBefore);
  if (waitMs > 0) sleepUntil(startMs + waitMs);
}

void ConsoleDevice::noteToneBlocks(std::uint64_t readiedBefore) {
  if (tones_.blocksReadied() != readiedBefore) backend_.tonesReady();
}

bool ConsoleDevice::takeToneBlock(ToneBlock& out, double nowMs) {
  if (!tones_.takeBlock(out)) return false;
  // A device starts a block when it gets it, or right after the one it is still playing.
  out.startFrame = std::max(deviceEndFrame_.load(), timelineFrameAt(nowMs));
  deviceEndFrame_.store(out.startFrame + out.frames);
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
  // The queue is read every 100 ms, and at once when a key goes down.
  for (;;) {
    sleepUntil(now_ + 100.0, true);
    if (!readKeyCode().empty()) stop(0);
  }
}

// ---- What a back end may call on its device.

double Backend::nowMs() const { return device_->nowMs(); }
const Screen& Backend::screen() const { return device_->screen(); }
bool Backend::takeScreenChange() { return device_->takeScreenChange(); }
bool Backend::paused() const { return device_->paused(); }
bool Backend::takeToneBlock(ToneBlock& out, double nowMs) {
  return device_->takeToneBlock(out, nowMs);
}
void Backend::traceState() { device_->traceState(); }

}  // namespace console
