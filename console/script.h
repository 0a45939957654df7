// The runner script: one command a line, checked whole before anything runs; played back at
// logical times by the headless runner and by the window's replay, and written by the window's
// recording. The same game given the same script behaves the same, byte for byte.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "console/input.h"

namespace console {

// The longest `wait` a script may ask for: one day of logical time.
inline constexpr std::int64_t kMaxWaitUs = 86'400'000'000;

struct ScriptCommand {
  enum class Kind { input, wait, answer, shot, dump, state };
  Kind kind = Kind::wait;
  Input input;              // input
  std::int64_t waitUs = 0;  // wait, in whole microseconds
  bool yes = true;          // answer
  std::string path;         // shot, dump
};

struct Script {
  std::vector<ScriptCommand> commands;
  int startSecondOfDay = -1;  // from a `start-time` line, or -1
};

// Turns one key name ("a", "space", "ctrl+left", "shift+a") into the key-down a window would
// deliver; false for an unknown name.
bool parseKeyName(std::string_view name, KeyDown& out);
// The name of a key-down that parseKeyName turns back into a key-down acting the same.
std::string keyName(const KeyDown& key);
// The input that sets the key repeat's timing.
Input repeatInput(const RepeatTiming& timing);
// Reads "HH:MM:SS" into seconds since midnight; false when it is not a time of day.
bool parseTimeOfDay(std::string_view text, int& seconds);

// Reads a whole script. On the first bad line returns false and sets `error` to a message
// naming the line number and text.
bool parseScript(std::istream& in, Script& script, std::string& error);

// Hands a script's inputs to the console at their logical times. Waits move the script's own
// clock on; its end is a close request.
class ScriptPlayer {
 public:
  // Called for `shot`, `dump` and `state` commands when they are due.
  using OutputHandler = std::function<void(const ScriptCommand&)>;

  explicit ScriptPlayer(std::vector<ScriptCommand> commands) : commands_(std::move(commands)) {}
  // The logical time of the next command, or infinity after the closing one.
  double nextMs() const;
  // Runs the commands due by `nowMs` up to the next input, which it returns; false when none
  // is due.
  bool takeInput(double nowMs, Input& input, const OutputHandler& output);
  // The answer to the next error report: answers given before it, oldest first, then the
  // last one taken (yes at first).
  bool takeAnswer();

 private:
  std::vector<ScriptCommand> commands_;
  std::size_t next_ = 0;
  std::int64_t clockUs_ = 0;
  bool closed_ = false;
  std::deque<bool> answers_;
  bool standingAnswer_ = true;
};

// Writes the inputs a session receives as a runner script, one line at a time straight to the
// file, so that a program ended from outside keeps all but its last moment.
class Recorder {
 public:
  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder();

  // Starts the file with what replay needs besides the inputs: the time of day at program
  // start, the play speed and the key repeat's timing. False when it cannot be written.
  bool open(const std::string& path, int startSecondOfDay, double speed,
            const RepeatTiming& repeat);
  bool isOpen() const { return fd_ >= 0; }
  void input(double nowMs, const Input& input);
  void answer(double nowMs, bool yes);
  void state(double nowMs);
  // Ends the file just after `nowMs`, when the game ended by itself: a replay reaches that
  // end too before its script runs out.
  void end(double nowMs);

 private:
  void line(double nowMs, const std::string& text);

  int fd_ = -1;
  std::int64_t lastUs_ = 0;
};

}  // namespace console
