// A text file written one whole line at a time, straight to the file, so that a program ended
// from outside keeps every line it wrote (the recording, the trace). When a write fails (a full
// disk, /dev/full) the file is cut back to the end of its last whole line, one line on standard
// error names it, and nothing more is written to it: a torn line is never left in a file (a
// pipe cannot be cut, and the warning then says that its last line is cut short), and lines
// written once space comes back are never glued onto one. The program's exit status then says
// that an output is missing. A FIFO that no program reads yet holds nothing up: its lines wait
// in memory until waitForReader, which says that it waits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

class LineFile {
 public:
  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  ~LineFile() { close(); }

  // Creates or empties `path`; false, with errno set, when it cannot be opened for writing.
  // A FIFO that no program reads yet is opened by waitForReader.
  bool open(const std::string& path);
  bool isOpen() const { return fd_ >= 0 || waiting_.load(); }
  // For a FIFO that had no reader at the open: one line on standard error says that the
  // program waits for one, the wait lasts until a program opens it for reading (a signal or
  // the end of the process ends it too), and the lines written meanwhile go first. Does
  // nothing otherwise.
  void waitForReader();
  // True while the FIFO waits for its reader: nothing has reached it (any thread may ask).
  bool waiting() const { return waiting_.load(); }
  // Writes `head`, `text` and a line end as one piece, or nothing at all.
  void write(std::string_view head, std::string_view text);
  // Stops writing: the file keeps its whole lines, and standard error hears why, once.
  void fail(std::string_view reason);
  // True once a line could not be written (any thread may ask).
  bool failed() const { return failed_.load(); }
  // The bytes of the whole lines written so far.
  std::int64_t size() const { return size_; }
  void close();

 private:
  void writeWhole(std::string_view head, std::string_view text, std::string_view end);

  int fd_ = -1;
  std::string path_;
  std::int64_t size_ = 0;
  std::atomic<bool> failed_{false};
  std::atomic<bool> waiting_{false};
  std::string early_;  // what was written while the FIFO waited for its reader
};

// Opens `path` for writing as an output does, created or emptied (0644), without waiting: the
// descriptor, or -1 with errno set when it cannot be opened, or -1 with `waitsForReader` set
// when it is a FIFO that no program reads yet.
int openOutput(const std::string& path, bool& waitsForReader);
// Opens the FIFO `path` for writing once a program reads it, having said on standard error that
// the program waits for one; -1 with errno set when it cannot.
int openWhenRead(const std::string& path);

// Lets a write to a pipe whose reader has gone, or past the largest file the process may
// write, fail with EPIPE or EFBIG where the program reports it (one line naming the output, or
// the save's error report), instead of the signal that would end the program without a word.
// Called once at the start of a program, before any thread.
void ignoreOutputSignals();

// Text from a file or a command line as it may be shown on a terminal: every byte outside
// printable ASCII (and the backslash) written as \xNN, and cut with "..." after `most`
// characters, so that a hostile name or line can neither flood standard error nor steer the
// terminal.
std::string printableText(std::string_view text, std::size_t most = 80);

// Writes "PROGRAM: cannot write PATH: REASON; OUTCOME" on standard error.
void reportWriteFailure(std::string_view path, std::string_view reason, std::string_view outcome);

}  // namespace console
