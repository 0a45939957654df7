// The runner script: one command a line, checked whole before anything runs; played back at
// logical times by the headless runner and by a replay (console/script/player.h), and written
// by a recording (console/script/recorder.h). The same game given the same script behaves the same,
// byte for byte. Reading is script_reader.cpp, storing script_commands.cpp, key names
// key_names.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/saved_game_store.h"
#include "console/input.h"

namespace console {

// The longest `wait` a script may ask for: one day of logical time.
inline constexpr std::int64_t kMaxWaitUs = 86'400'000'000;
// The most a script may hold, and its longest line: the reader refuses more before anything
// runs, having read no more than that. An hour of busy play (three key presses a second)
// records about 0.6 MB; a line holds one command, and a path as long as Linux allows fits.
inline constexpr std::int64_t kMaxScriptBytes = std::int64_t{64} << 20;
inline constexpr std::size_t kMaxScriptLineBytes = 8192;  // besides its end, LF or CR LF

struct ScriptCommand {
  enum class Kind : std::uint8_t { input, wait, answer, shot, dump, state };
  Kind kind = Kind::wait;
  Input input;              // input
  std::int64_t waitUs = 0;  // wait, in whole microseconds
  bool yes = true;          // answer
  std::string_view path;    // shot, dump: valid as long as the commands that hold it
};

// A script's commands, eight bytes each (paths and speeds kept beside them), with consecutive
// waits kept as one: a script costs about its own size in memory, and a long run of waits is
// crossed in one step.
class ScriptCommands {
 public:
  ScriptCommands() = default;
  ScriptCommands(std::initializer_list<ScriptCommand> commands) {
    for (const ScriptCommand& command : commands) push_back(command);
  }
  // Waits add up to at most kMaxStoredWaitUs a command; paths hold at most 65,535 bytes.
  void push_back(const ScriptCommand& command);
  // The saved-game note of the last command, when it is one (a line that continues it).
  SavedGameNote* lastSavedGameNote();
  std::size_t size() const { return packed_.size(); }
  bool empty() const { return packed_.empty(); }
  ScriptCommand operator[](std::size_t i) const;
  bool isWait(std::size_t i) const { return kindOf(packed_[i]) == ScriptCommand::Kind::wait; }
  // The microseconds of wait `i` (isWait), without decoding the whole command.
  std::int64_t waitUs(std::size_t i) const {
    return static_cast<std::int64_t>(packed_[i] >> kValueShift);
  }

  static constexpr std::int64_t kMaxStoredWaitUs = (std::int64_t{1} << 56) - 1;
  // A command's value sits above the kind in the low byte of its eight.
  static constexpr int kValueShift = 8;

 private:
  static ScriptCommand::Kind kindOf(std::uint64_t packed) {
    return static_cast<ScriptCommand::Kind>(packed & 0xFF);
  }

  std::deque<std::uint64_t> packed_;  // the kind in the low byte, its value above
  std::string paths_;
  std::vector<double> speeds_;
  std::vector<SavedGameNote> savedGames_;
};

struct Script {
  ScriptCommands commands;
  int startSecondOfDay = -1;  // from a `start-time` line, or -1
  // The script has `saved-game` lines (every recording does): it plays against a copy of the
  // saved game in memory, never the player's file.
  bool savedGameLines = false;
  // What the saved game held when the session began: the last `saved-game` before the first
  // wait, as a recording's start tells it.
  std::optional<SavedGameFound> savedGameAtStart;
  // One line for the player about a script that was read (its last line, without its line
  // end, may be cut short and was left out), or empty.
  std::string warning;
};

// Turns one key name ("a", "space", "ctrl+left", "shift+a") into the key-down a window would
// deliver; false for an unknown name.
bool parseKeyName(std::string_view name, KeyDown& out);
// The name parseKeyName turns back into the same key-down.
std::string keyName(const KeyDown& key);
// The input that sets the key repeat's timing.
Input repeatInput(const RepeatTiming& timing);
// Reads "HH:MM:SS" into seconds since midnight; false when it is not a time of day.
bool parseTimeOfDay(std::string_view text, int& seconds);

// Reads a whole script, checking every line. On the first bad line, or a script or line over
// its limit, returns false and sets `error` to one line naming the line number and showing
// the start of its text (see printableText). A last line without its line end may be cut
// short (a torn copy: "wait 1" of "wait 100.000"): when it holds a command it is left out, and
// the script's warning says so.
bool parseScript(std::istream& in, Script& script, std::string& error);
// The same through `read`, which fills a buffer of the size given and returns the count, 0 at
// the end, or -1 with errno set; `name` names the script in messages, as readScriptFile does.
bool readScript(const std::function<long(char*, std::size_t)>& read, std::string_view name,
                Script& script, std::string& error);
// Turns a link into the script it carries, or sets `error` to one line. The native programs
// pass console::deflate::scriptOfLink; the page's build has no zlib.
using LinkReader = bool (*)(std::string_view link, std::string& script, std::string& error);

// The same for the script at `path`, or standard input for "-"; a script that cannot be read
// (a missing file, a folder) gives "cannot read PATH: REASON". A file whose only word holds
// `#run=` is a link: the script it carries is read through `readLink` (without one, or when
// it is no good, one line says so). `text`, when given, gets the script's bytes. The script's
// warning, if any, goes to standard error.
bool readScriptFile(const std::string& path, Script& script, std::string& error,
                    LinkReader readLink = nullptr, std::string* text = nullptr);

}  // namespace console
