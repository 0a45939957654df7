// The console device: the one screen with its text, the key queue, the clock, the random
// generator and the tone stream, as the game sees them. Game code runs on one thread and
// calls only this; back ends feed keys, take frames and tone blocks, and request the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "console/backend.h"
#include "console/blocks.h"
#include "console/clock.h"
#include "console/errors.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/text.h"
#include "console/tones.h"

namespace console {

// Thrown on the game thread when the program ends, to unwind to `runGame`; game code never
// catches it.
struct ProgramStopped {
  int exitStatus = 0;
};

class ConsoleDevice {
 public:
  explicit ConsoleDevice(Backend& backend) : backend_(backend) {}
  ConsoleDevice(const ConsoleDevice&) = delete;
  ConsoleDevice& operator=(const ConsoleDevice&) = delete;

  // Runs the game on the calling thread until it ends; returns the exit status.
  template <class GameMain>
  int runGame(GameMain&& gameMain) {
    try {
      gameMain();
    } catch (const ProgramStopped& stopped) {
      return stopped.exitStatus;
    }
    return 0;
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
  // Ends the current step (reporting its error, if any) and starts step number `line`.
  void step(int line);
  // Ends the current step; waits and pacing do this themselves.
  void endStep();
  bool errorPending() const { return pendingError_ != 0; }

  // ---- Keys, time, random numbers, tones (game thread).
  // Takes the oldest waiting key's code, or the empty code; never waits beyond one yield.
  KeyCode readKeyCode();
  // Returns when a key is pressed after the call began; the key stays queued.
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
  // Called once per pass of a loop: sleeps (or advances virtual time) so that passes come
  // `passesPerSecond` times a second.
  void pace(double passesPerSecond);
  // Paces the play loop: `defaultRate` scaled by the player's speed setting, or the rate a
  // runner fixed.
  void pacePlay(double defaultRate);

  // ---- Back-end side.
  // A key-down from the window or script (event thread): close shortcuts, Pause, the queue.
  void keyDown(const KeyDown& key);
  // Asks the program to end; the game stops at its next step (any thread).
  void requestStop() { stopRequested_.store(true); }
  bool stopRequested() const { return stopRequested_.load(); }
  // Housekeeping of the tone stream (presenter cycle).
  void serviceTones(double nowMs) { tones_.service(nowMs); }
  // Takes the next ready tone block for the audio device at `nowMs`; false when none.
  bool takeToneBlock(ToneBlock& out, double nowMs);
  // Play speed: a runner's exact rate (0 for none) and the player's speed factor.
  void setPlayRate(double passesPerSecond) { playRate_.store(passesPerSecond); }
  void setPlaySpeedFactor(double factor) { playSpeedFactor_.store(factor); }
  double playSpeedFactor() const { return playSpeedFactor_.load(); }
  const Screen& screen() const { return screen_; }
  const TextState& text() const { return text_; }
  Backend& backend() { return backend_; }

 private:
  bool blocked() const { return pendingError_ != 0; }
  // Reports a pending error, publishes a changed screen, honours Pause and the end request.
  void checkpoint();
  void sleepUntil(double untilMs);
  [[noreturn]] void stop(int exitStatus);
  std::int64_t wholeElapsedMs() { return static_cast<std::int64_t>(backend_.elapsedMs()); }

  Backend& backend_;
  Screen screen_;
  TextState text_;
  KeyQueue keys_;
  RandomGenerator random_;
  ToneStream tones_;
  std::array<std::int16_t, kBlockFrames> toneScratch_{};

  int pendingError_ = 0;
  int currentLine_ = 0;
  double lastPublishMs_ = -1.0e9;
  double nextPassMs_ = 0.0;
  double paceInterval_ = 0.0;

  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> paused_{false};
  std::atomic<std::uint64_t> keyDowns_{0};
  std::atomic<double> playRate_{0.0};
  std::atomic<double> playSpeedFactor_{1.0};
  std::atomic<double> deviceBusy_{0.0};  // modelled end of what the audio device holds, ms
};

}  // namespace console
