// A session's inputs written down as a runner script while it runs: a recording.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/line_file.h"
#include "console/script.h"

namespace console {

// Writes the inputs a session receives as a runner script, one line at a time straight to the
// file, so that a program ended from outside keeps all but its last moment. A write that fails
// ends the file at its last whole moment (see LineFile), and so does reaching kMaxScriptBytes,
// so that every recording replays.
class Recorder {
 public:
  // Starts the file with what replay needs besides the inputs: the time of day at program
  // start, the play speed and the key repeat's timing. False, with errno set, when it cannot
  // be opened for writing.
  bool open(const std::string& path, int startSecondOfDay, double speed,
            const RepeatTiming& repeat);
  bool isOpen() const { return file_.isOpen(); }
  // A FIFO that had no reader at the open is waited for here (see LineFile::waitForReader).
  void waitForReader() { file_.waitForReader(); }
  // True once the file could not be written whole, or while it still waits for its reader
  // (any thread may ask).
  bool failed() const { return file_.failed() || file_.waiting(); }
  void input(double nowMs, const Input& input);
  void answer(double nowMs, bool yes);
  void state(double nowMs);
  // What the saved game holds, told at or before `nowMs` (a load at `nowMs` finds it), and a
  // failed step of the save begun at `nowMs`.
  void savedGame(double nowMs, const SavedGameFound& found);
  void saveFailure(double nowMs, int step, ErrorCode code);
  // Ends and closes the file just after `nowMs`, when the game ended by itself: a replay
  // reaches that end too before its script runs out.
  void end(double nowMs);

 private:
  void line(double nowMs, std::string_view text);
  // The microsecond at or before `nowMs`, never before the last line.
  double atOrBefore(double nowMs) const;
  void note(double nowMs, const SavedGameNote& note);

  LineFile file_;
  std::int64_t lastUs_ = 0;
};

}  // namespace console
