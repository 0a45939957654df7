// The console device: the one screen with its text, the key queue, the clock, the random
// generator and the tone stream, as the game sees them. Game code runs on one thread and
// calls only this. The device owns logical time: it moves on only where the game waits, and
// every input, key repeat and tone flush happens at a logical moment, so that a window session
// and its replay by the runner are the same game.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/blocks.h"
#include "console/clock.h"
#include "console/errors.h"
#include "console/files/saved_game_session.h"
#include "console/files/saved_game_store.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/script/recorder.h"
#include "console/script/script.h"
#include "console/text.h"
#include "console/tones.h"
#include "console/trace.h"

namespace console {

inline constexpr double kForever = std::numeric_limits<double>::infinity();
// Logical time a yield of the processor costs, so that a loop that only yields still lets
// inputs arrive.
inline constexpr double kYieldMs = 0.001;

// Thrown on the game thread when the program ends, to unwind to `runGame`; game code never
// catches it.
struct ProgramStopped {
  int exitStatus = 0;
};

// Everything of the device that decides what the game meets from a moment on: copied out at a
// resume point into a replay's key frame, and put back to take the game to that moment again.
struct DeviceState {
  Screen screen;
  TextState text;
  KeyQueue keys;
  KeyRepeat repeat;
  RandomGenerator random;
  SavedGameCopy savedGame;
  KeyBindings bindings;
  double nowMs = 0.0;
  int currentLine = 0;
  double nextPassMs = 0.0;
  double paceInterval = 0.0;
  std::uint64_t keyDowns = 0;
  double playRate = 0.0;
  bool paused = false;
  double playSpeedFactor = 1.0;
  std::int64_t deviceEndFrame = 0;
};

class ConsoleDevice {
 public:
  // Binds `backend` to this device for the device's life.
  explicit ConsoleDevice(Backend& backend) : backend_(backend) { backend.device_ = this; }
  ConsoleDevice(const ConsoleDevice&) = delete;
  ConsoleDevice& operator=(const ConsoleDevice&) = delete;

  // Runs the game on the calling thread until it ends; returns the game's exit status, which
  // the trace's last line gives too.
  template <class GameMain>
  int runGame(GameMain&& gameMain) {
    int status = 0;
    try {
      // An output FIFO that no program read at its open is waited for here, on the game's
      // thread, so that a window shows and can be closed meanwhile.
      trace_.waitForReader();
      recorder_.waitForReader();
      savedGame_.begin(now_);
      gameMain();
    } catch (const ProgramStopped& stopped) {
      status = stopped.exitStatus;
    }
    // A save the program ended in the middle of leaves the old saved game as it was.
    savedGame_.close(false);
    char line[32];
    std::snprintf(line, sizeof line, "exit %d", status);
    trace_.line(now_, line);
    trace_.close();
    recorder_.end(now_);
    return status;
  }

  // ---- Screen, drawing and text (game thread). While an error of the current step is
  // pending, these do nothing.
  void setGraphicsScreen();
  void clearScreen();
  void setPixel(float x, float y, float colour);
  // Returns the palette index at the rounded point, or -1 off the screen.
  int readPixel(float x, float y) const { return screen_.readPixel(x, y); }
  void drawBox(float x1, float y1, float x2, float y2, float colour, BoxStyle style);
  void captureBlock(float x1, float y1, float x2, float y2, SpriteBlock& block);
  void placeBlock(float x, float y, const SpriteBlock& block,
                  PlaceAction action = PlaceAction::exclusiveOr);
  void setTextColour(float colour);
  void setCursor(float row, float column);
  void printText(std::string_view item);
  // Prints the number text of `value` followed by one space, as one item.
  void printNumber(float value);
  void endLine();

  // ---- Errors and steps (game thread).
  // Raises a numbered error: the rest of the current step does nothing and the report comes
  // when the step ends.
  void raiseError(ErrorCode code);
  // Ends the current step (reporting its error, if any) and starts step number `line`: the
  // number the error report's box shows as the line of a step that fails ("Line: 281").
  void step(int line);
  // Ends the current step; waits and pacing do this themselves.
  void endStep();

  // ---- The saved game (game thread): one file, open only inside a load or a save, kept in the
  // session's store. The results are the errors of the steps, as the game reports them.
  // Reads the whole saved game; `openError` is the error of the open step.
  const SavedGameFound& readSavedGame() { return savedGame_.read(now_); }
  // Opens a new saved game for writing.
  std::optional<ErrorCode> openSavedGameForWriting() { return savedGame_.open(now_); }
  // Writes one line's bytes; "Bad file name or number" when the open failed.
  std::optional<ErrorCode> writeSavedGame(std::string_view bytes) {
    return savedGame_.write(bytes);
  }
  // Closes the new saved game: it replaces the old one whole when `keep` and every line was
  // written, and is dropped otherwise. Closing what is not open does nothing.
  std::optional<ErrorCode> closeSavedGame(bool keep = true) { return savedGame_.close(keep); }

  // ---- Keys, time, random numbers, tones (game thread).
  // Takes the oldest waiting key's code, or the empty code; never waits beyond one yield.
  KeyCode readKeyCode();
  // Returns when a key goes down after the call began; the key stays queued.
  void waitForKey();
  // Like waitForKey, but returns after `seconds` at the latest.
  void pauseSeconds(float seconds);
  // Seconds since local midnight, in steps of 1/18.2 s.
  float clockSeconds();
  // The same clock without the restart at midnight.
  float steadyClockSeconds();
  void seedRandom(double seed) { random_.seed(seed); }
  float nextRandom() { return random_.next(); }
  // Appends a triangle-wave tone of `frequency` Hz lasting `ticks` clock ticks.
  void playTone(float frequency, float ticks);
  // Shows "Press any key to continue" on row 25, waits for a new key and ends the program.
  [[noreturn]] void endProgram();
  // Called once per pass of a loop: waits so that passes come `passesPerSecond` times a
  // second. With `wakeOnKeyDown` a key-down brings the next pass forward to that moment; the
  // one after it keeps its time, so the loop keeps its pace.
  void pace(double passesPerSecond, bool wakeOnKeyDown = false);
  // Paces the play loop: `defaultRate` scaled by the player's speed setting, or the rate a
  // runner fixed.
  void pacePlay(double defaultRate);
  // Lets logical time reach `untilMs`, handing over the tones played so far and handling the
  // inputs and key repeats due on the way; returns early once the end is requested or, with
  // `wakeOnKeyDown`, at the first key-down.
  void sleepUntil(double untilMs, bool wakeOnKeyDown = false);
  // Logical milliseconds since program start.
  double nowMs() const { return now_; }

  // ---- Replays taken to any moment (game thread).
  // The game stands where it can go on from its records and this device's state alone: between
  // two passes of a loop that keeps every value in the game's records. `point` names the place
  // for the program, which can enter the game there again (console/resumable_game.h).
  void resumePoint(int point) { backend_.atResumePoint(point); }
  // A moment worth a mark on a replay's timeline, with its text (a level's name) or empty.
  void mark(TimelineMark kind, std::string_view text = {}) { backend_.mark(kind, text); }
  // Tones keep their length and their place in the stream but make no sound: a replay played
  // ahead, unheard, costs less so.
  void setSoundless(bool soundless) { soundless_ = soundless; }
  // Copies the device's state out at a resume point, and puts one back: the game then goes on
  // from that moment. Putting a state back drops the tones not yet taken and any save in
  // progress, and neither the trace nor a recording hears of it.
  void saveState(DeviceState& out) const;
  void restoreState(const DeviceState& in);
  // Runs `gameMain` as runGame does, for a session whose trace and recording are already
  // complete: nothing is begun or written; returns the exit status the game ended with.
  template <class GameMain>
  int runAgain(GameMain&& gameMain) {
    try {
      gameMain();
    } catch (const ProgramStopped& stopped) {
      return stopped.exitStatus;
    }
    return 0;
  }

  // ---- Key bindings: the game says which keys walk and jump (game thread); a back end with
  // controls that stand for them reads them (any thread).
  void setKeyBindings(const KeyBindings& bindings) {
    std::lock_guard lock(bindingsMutex_);
    bindings_ = bindings;
  }
  KeyBindings keyBindings() const {
    std::lock_guard lock(bindingsMutex_);
    return bindings_;
  }

  // ---- Inputs (game thread, from the back end or a test).
  // A key-down: close shortcuts, Pause, the queue, the key-down signal of the waits.
  void keyDown(const KeyDown& key);
  // A key goes down and is held: one key-down now, then the core's own repeats.
  void keyPress(const KeyDown& key);
  void keyRelease(const KeyDown& key);
  void applyInput(const Input& input);

  // ---- Session (before the game starts; console/session.h sets it up for every program).
  // Where the game's saved game is kept: the player's file, a platform's store, a copy.
  SavedGameSession& savedGame() { return savedGame_; }
  // Writes the trace (tones, error reports, state lines, the exit) to `path`; false, with
  // errno set, when it cannot be opened for writing. A FIFO that no program reads yet is
  // waited for when the game starts, with a line on standard error (see LineFile).
  bool openTrace(const std::string& path) { return trace_.open(path); }
  Trace& trace() { return trace_; }
  // Writes every input from now on as a runner script; false, with errno set, when `path`
  // cannot be opened for writing. A FIFO is waited for as the trace's is.
  bool startRecording(const std::string& path);
  // True once the trace or the recording could not be written whole (any thread may ask): the
  // program then ends with status 1 rather than 0.
  bool outputFailed() const { return trace_.failed() || recorder_.failed(); }
  // Where state lines get the game's values.
  void setStateSource(std::function<StateLine()> source) { stateSource_ = std::move(source); }
  // Writes a state line to the trace.
  void traceState();

  // ---- Play speed and key repeat (before the game starts; inputs change them later).
  // Play speed: a runner's exact rate (0 for none) and the player's speed factor.
  void setPlayRate(double passesPerSecond) { playRate_ = passesPerSecond; }
  void setPlaySpeedFactor(double factor) { playSpeedFactor_.store(factor); }
  double playSpeedFactor() const { return playSpeedFactor_.load(); }
  // The key repeat's timing (a script's `repeat` line sets it later).
  void setRepeatTiming(const RepeatTiming& timing) { repeat_.setTiming(timing); }
  const RepeatTiming& repeatTiming() const { return repeat_.timing(); }

  // ---- What a program or a test may look at.
  // True once the program is ending (any thread).
  bool stopRequested() const { return stopRequested_.load(); }
  const Screen& screen() const { return screen_; }
  const TextState& text() const { return text_; }

 private:
  // What a back end may call (console/backend.h).
  friend class Backend;
  bool paused() const { return paused_.load(); }
  bool takeScreenChange() {
    const bool changed = screen_.changed;
    screen_.changed = false;
    return changed;
  }
  bool takeToneBlock(ToneBlock& out, double nowMs);

  // Asks the program to end; the game stops at its next step (game thread).
  void requestStop() { stopRequested_.store(true); }
  bool blocked() const { return pendingError_ != 0; }
  // Reports a pending error and holds the game while it is paused.
  void checkpoint();
  // Moves logical time on towards `untilMs` (see sleepUntil), without ending the program.
  void advance(double untilMs, bool wakeOnKeyDown);
  // Hands over the tones played so far, and the inputs and key repeats due at the current
  // logical time.
  void runDue();
  // Readies the tones played since the last hand-over and tells the back end.
  void handOverTones();
  void noteToneBlocks(std::uint64_t readiedBefore);
  ToneShape toneShape(float frequency, float ticks);
  [[noreturn]] void stop(int exitStatus);
  std::int64_t wholeElapsedMs() const { return static_cast<std::int64_t>(now_); }

  Backend& backend_;
  Screen screen_;
  TextState text_;
  KeyQueue keys_;
  KeyRepeat repeat_;
  RandomGenerator random_;
  ToneStream tones_;
  std::array<std::int16_t, kBlockFrames> toneScratch_{};
  // The shapes of the tones played last (ticks 0: none yet).
  struct KnownTone {
    float frequency = 0.0f;
    float ticks = 0.0f;
    ToneShape shape;
  };
  std::array<KnownTone, 8> knownTones_{};
  std::size_t nextKnownTone_ = 0;
  bool soundless_ = false;
  Trace trace_;
  Recorder recorder_;
  SavedGameSession savedGame_{recorder_};
  std::function<StateLine()> stateSource_;

  mutable std::mutex bindingsMutex_;
  KeyBindings bindings_;

  double now_ = 0.0;
  int pendingError_ = 0;
  int currentLine_ = 0;
  double nextPassMs_ = 0.0;
  double paceInterval_ = 0.0;
  std::uint64_t keyDowns_ = 0;
  double playRate_ = 0.0;

  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> paused_{false};
  std::atomic<double> playSpeedFactor_{1.0};
  // The timeline frame at which the modelled device ends what it holds.
  std::atomic<std::int64_t> deviceEndFrame_{0};
};

}  // namespace console
