// A session's inputs written down as a runner script while it runs: a recording.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/files/line_file.h"
#include "console/script/script.h"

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
  // Writes an input; a key pressed or given is followed by a `state` line, so that a replay can
  // be checked key by key: true when one was written (the trace then gets its state line too).
  bool input(double nowMs, const Input& input);
  void answer(double nowMs, bool yes);
  // What the saved game holds as the session begins: the replay's copy starts so.
  void savedGameAtStart(double nowMs, const SavedGameFound& found);
  // What a load at `nowMs` found, told (at or before `nowMs`) only when the replay's copy would
  // hold something else: another program changed the saved game meanwhile.
  void savedGameFound(double nowMs, const SavedGameFound& found);
  // A save put `bytes` in place: the replay's copy holds them from now on too.
  void savedGameWritten(std::string_view bytes) { expected_ = {std::nullopt, std::string(bytes)}; }
  // A failed step of the save begun at `nowMs`.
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
  // What a replay's copy of the saved game would hold now.
  SavedGameFound expected_;
};

}  // namespace console
