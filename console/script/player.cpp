/*
 * Steps through a script on a clock that adds up its waits. Each takeInput call hands out at most
 * one input, so a caller repeats it until false; output commands run on the way, and answers queue
 * up for takeAnswer. Progress lives in `at_`, and the due time nextMs caches holds only until that
 * moves.
 */
#include "console/script/player.h"

#include <limits>

namespace console {

double ScriptPlayer::nextMs() const {
  if (dueKnown_) return dueMs_;
  dueKnown_ = true;
  if (at_.closed) return dueMs_ = std::numeric_limits<double>::infinity();
  // Summed in whole microseconds and divided once, so fractions do not drift: waits of 0.5 and
  // 1.25 ms give 1750, due at 1.75.
  std::int64_t at = at_.clockUs;
  for (std::size_t i = at_.next; i < commands_.size() && commands_.isWait(i); ++i)
    at += commands_.waitUs(i);
  return dueMs_ = static_cast<double>(at) / 1000.0;
}

double ScriptPlayer::lengthMs() const {
  std::int64_t us = 0;
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    if (commands_.isWait(i)) us += commands_.waitUs(i);
  }
  return static_cast<double>(us) / 1000.0;
}

bool ScriptPlayer::takeInput(double nowMs, Input& input, const OutputHandler& output) {
  // The console asks at every turn of its waits; mostly nothing is due yet.
  if (nowMs < nextMs()) return false;
  dueKnown_ = false;
  while (!at_.closed) {
    if (at_.next < commands_.size() && commands_.isWait(at_.next)) {
      const std::int64_t at = at_.clockUs + commands_.waitUs(at_.next);
      if (static_cast<double>(at) / 1000.0 > nowMs) return false;
      at_.clockUs = at;
      ++at_.next;
      continue;
    }
    if (static_cast<double>(at_.clockUs) / 1000.0 > nowMs) return false;
    if (at_.next == commands_.size()) {
      // The end of the script closes the program like the window's close button.
      at_.closed = true;
      input = Input{};
      input.kind = Input::Kind::close;
      return true;
    }
    const ScriptCommand command = commands_[at_.next++];
    switch (command.kind) {
      case ScriptCommand::Kind::input:
        input = command.input;
        // Without this the script's end would hand out a second close.
        if (input.kind == Input::Kind::close) at_.closed = true;
        return true;
      case ScriptCommand::Kind::answer:
        at_.answers.push_back(command.yes);
        break;
      default:
        if (output) output(command);
        break;
    }
  }
  return false;
}

bool ScriptPlayer::takeAnswer() {
  // With none queued the last answer stands: after one `answer no`, later calls keep returning
  // false.
  if (!at_.answers.empty()) {
    at_.standingAnswer = at_.answers.front();
    at_.answers.pop_front();
  }
  return at_.standingAnswer;
}

}  // namespace console
