// What the console core needs from a platform: the time of day, inputs stamped with logical
// time, a wall clock to pace logical time to, the Yes/No question of an error report, and a
// word when tone blocks are ready. The core owns logical time; a back end only decides how
// long a wait lasts in the real world.
#pragma once

#include "console/errors.h"
#include "console/input.h"

namespace console {

class Backend {
 public:
  virtual ~Backend() = default;
  // Returns the local time of day at program start, in whole seconds.
  virtual int startSecondOfDay() = 0;
  // Returns the logical time of the next input, or infinity when none is known; a live back
  // end stamps the inputs that arrived, never at or before `nowMs`.
  virtual double nextInputMs(double nowMs) = 0;
  // Takes the oldest input stamped at or before `nowMs`; false when there is none.
  virtual bool takeInput(double nowMs, Input& input) = 0;
  // Returns true once logical time may reach `untilMs` (at once when headless; in a window when
  // the wall clock gets there, or up to `latestMs` later so that several passes share a
  // wake-up), or false as soon as a live input arrives first.
  virtual bool waitUntil(double untilMs, double latestMs) = 0;
  // Asks the Yes/No question of an error report; true for Yes. Blocks the game thread only.
  virtual bool askContinue(const ErrorReport& report) = 0;
  // Tone blocks became ready for ConsoleDevice::takeToneBlock.
  virtual void tonesReady() {}
};

}  // namespace console
