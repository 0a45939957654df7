// What the console core needs from a platform: time and waiting, frames out, the Yes/No
// question of an error report. Key-downs come in through ConsoleDevice::keyDown and tone
// blocks go out through ConsoleDevice::takeToneBlock, both called by the back end.
#pragma once

#include "console/errors.h"
#include "console/screen.h"

namespace console {

class Backend {
 public:
  virtual ~Backend() = default;
  // Returns milliseconds since program start (real or virtual).
  virtual double elapsedMs() = 0;
  // Returns the local time of day at program start, in whole seconds.
  virtual int startSecondOfDay() = 0;
  // Returns once elapsedMs() has reached `untilMs`; virtual time advances here when headless.
  virtual void sleepUntil(double untilMs) = 0;
  // Gives the processor away once (a zero-length sleep).
  virtual void yield() = 0;
  // Takes a copy of a changed screen for presentation; called on the game thread.
  virtual void publishFrame(const Screen& screen) = 0;
  // Asks the Yes/No question of an error report; true for Yes. Blocks the game thread only.
  virtual bool askContinue(const ErrorReport& report) = 0;
  // Notes a tone the game started, for traces.
  virtual void toneStarted(double /*frequency*/, double /*ticks*/, int /*frames*/) {}
};

}  // namespace console
