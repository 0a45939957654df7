// The contract between the console core and a back end, in one table: what the core calls on a
// back end, and what a back end may call on the device it serves. A back end is bound to the one
// device made with it (`ConsoleDevice device{backend};`) for the device's whole life.
//
//   the core calls (game thread)       a back end may call on its device
//   startSecondOfDay()                 nowMs()                    game thread
//   nextInputMs(nowMs)                 screen()                   game thread
//   takeInput(nowMs, input)            takeScreenChange()         game thread
//   waitUntil(untilMs, latestMs)       paused()                   any thread
//   askContinue(report)                takeToneBlock(out, nowMs)  one thread at a time
//   tonesReady()                       traceState()               game thread
//   atResumePoint(point)   (optional)
//   mark(kind, text)       (optional)
//
// The core owns logical time; a back end only decides how long a wait lasts in the real world.
// Game code never sees a back end, and the core never calls game code.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/errors.h"
#include "console/input.h"
#include "console/screen.h"
#include "console/tones.h"

namespace console {

class ConsoleDevice;

// What a moment marked on a replay's timeline is.
enum class TimelineMark : std::uint8_t { levelStart, lifeLost, save, levelEnd, gameOver };

class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // ---- What the core calls (game thread).
  // The local time of day at program start, in whole seconds.
  virtual int startSecondOfDay() = 0;
  // The logical time of the next input, or infinity when none is known; a live back end stamps
  // the inputs that arrived, never at or before `nowMs`.
  virtual double nextInputMs(double nowMs) = 0;
  // Takes the oldest input stamped at or before `nowMs`; false when there is none.
  virtual bool takeInput(double nowMs, Input& input) = 0;
  // True once logical time may reach `untilMs` (at once when headless; live, when the wall clock
  // gets there, or up to `latestMs` later so that several passes share a wake-up), or false as
  // soon as a live input arrives first.
  virtual bool waitUntil(double untilMs, double latestMs) = 0;
  // The Yes/No question of an error report; true for Yes.
  virtual bool askContinue(const ErrorReport& report) = 0;
  // Tone blocks became ready for takeToneBlock.
  virtual void tonesReady() {}
  // The game stands at resume point `point`: it can go on from here with its records and the
  // device's state alone (see ConsoleDevice::resumePoint). A replay's viewer keeps key frames.
  virtual void atResumePoint(int point) { (void)point; }
  // A moment worth a mark on a replay's timeline, with its text (a level's name) or empty.
  virtual void mark(TimelineMark kind, std::string_view text) {
    (void)kind;
    (void)text;
  }

 protected:
  // ---- What a back end may call on its device.
  // Logical milliseconds since program start (game thread).
  double nowMs() const;
  // The screen as the game leaves it (game thread).
  const Screen& screen() const;
  // True once after the screen changed since the last call (game thread).
  bool takeScreenChange();
  // True while the game is paused until the next key (any thread).
  bool paused() const;
  // Takes the next ready tone block for the sound device at logical time `nowMs`, with the frame
  // at which a device that plays blocks as soon as it gets them starts it; false when none. One
  // thread at a time takes blocks.
  bool takeToneBlock(ToneBlock& out, double nowMs);
  // Writes a state line to the trace, as a script's `state` command asks (game thread).
  void traceState();

 private:
  friend class ConsoleDevice;
  ConsoleDevice* device_ = nullptr;
};

}  // namespace console
