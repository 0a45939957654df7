// The trace of a session: one line per event, each starting "t=MS " in logical milliseconds
// with three decimals. Written the same way by the window and the headless runner, so that a
// session and its replay can be compared line by line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/files/line_file.h"

namespace console {

// The game values a state line shows; the program fills them from the game's records.
struct StateLine {
  float level = 0, lives = 0, score = 0, life = 0, time = 0, x = 0, y = 0, scroll = 0;
};

class Trace {
 public:
  Trace() = default;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Starts writing to `path`; false, with errno set, when it cannot be opened for writing. A
  // write that fails ends the file at its last whole line (see LineFile).
  bool open(const std::string& path) { return file_.open(path); }
  // A FIFO that had no reader at the open is waited for here (see LineFile::waitForReader).
  void waitForReader() { file_.waitForReader(); }
  // Hands every line to `observer` as well (tests read the trace this way).
  void observe(std::function<void(double nowMs, std::string_view text)> observer) {
    observer_ = std::move(observer);
  }
  bool isOpen() const { return file_.isOpen() || observer_ != nullptr; }
  // True once the file could not be written whole, or while it still waits for its reader
  // (any thread may ask).
  bool failed() const { return file_.failed() || file_.waiting(); }
  // Writes "t=MS TEXT" (nothing when no trace is open).
  void line(double nowMs, std::string_view text);
  void state(double nowMs, const StateLine& s);
  void close() { file_.close(); }

 private:
  LineFile file_;
  std::function<void(double, std::string_view)> observer_;
};

}  // namespace console
