// Plays a script's commands back at their logical times, for the headless runner and a replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "console/script/script.h"

namespace console {

// Hands a script's inputs to the console at their logical times. Waits move the script's own
// clock on; its end is a close request.
class ScriptPlayer {
 public:
  // Called for `shot`, `dump` and `state` commands when they are due.
  using OutputHandler = std::function<void(const ScriptCommand&)>;

  explicit ScriptPlayer(ScriptCommands commands) : commands_(std::move(commands)) {}
  // The logical time of the next command, or infinity after the closing one.
  double nextMs() const;
  // The logical time the script ends at: all its waits.
  double lengthMs() const;
  // Runs the commands due by `nowMs` up to the next input, which it returns; false when none
  // is due.
  bool takeInput(double nowMs, Input& input, const OutputHandler& output);
  // The answer to the next error report: answers given before it, oldest first, then the
  // last one taken (yes at first).
  bool takeAnswer();

  // Where the player stands in its script: kept in a replay's key frame, and put back.
  struct Position {
    std::size_t next = 0;
    std::int64_t clockUs = 0;
    bool closed = false;
    std::deque<bool> answers;
    bool standingAnswer = true;
  };
  const Position& position() const { return at_; }
  void setPosition(const Position& position) {
    at_ = position;
    dueKnown_ = false;
  }

 private:
  ScriptCommands commands_;
  Position at_;
  // The time of the next command, once worked out for the position it stands at.
  mutable bool dueKnown_ = false;
  mutable double dueMs_ = 0.0;
};

}  // namespace console
