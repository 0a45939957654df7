#include "console/script/recorder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace console {

namespace {

// The shortest text that reads back as exactly `value`.
std::string exactNumberText(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The saved game's bytes as one word of a script line: printable ASCII as it is, CR and LF as
// \r and \n so that its lines stay readable, a backslash doubled, every other byte \xNN.
void escapeBytes(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte > 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
}

}  // namespace

bool Recorder::open(const std::string& path, int startSecondOfDay, double speed,
                    const RepeatTiming& repeat) {
  if (!file_.open(path)) return false;
  lastUs_ = 0;
  char startTime[48];
  std::snprintf(startTime, sizeof startTime, "start-time %02d:%02d:%02d", startSecondOfDay / 3600,
                startSecondOfDay / 60 % 60, startSecondOfDay % 60);
  line(0, "# kerbo2 recording: replay with kerbo2-headless FILE or kerbo2 --replay FILE");
  line(0, startTime);
  line(0, "speed " + exactNumberText(speed));
  input(0, repeatInput(repeat));
  return true;
}

bool Recorder::input(double nowMs, const Input& input) {
  if (!isOpen()) return false;
  switch (input.kind) {
    case Input::Kind::press:
      line(nowMs, "press " + keyName(input.key));
      line(nowMs, "state");
      return true;
    case Input::Kind::release:
      line(nowMs, "release " + keyName(input.key));
      break;
    case Input::Kind::keyDown:
      line(nowMs, "key " + keyName(input.key));
      line(nowMs, "state");
      return true;
    case Input::Kind::pause:
      line(nowMs, "key " + keyName(input.key));
      break;
    case Input::Kind::close:
      line(nowMs, "close");
      break;
    case Input::Kind::repeat:
      line(nowMs, "repeat " + std::to_string(input.repeat.delayMs) + " " +
                      std::to_string(input.repeat.intervalMs));
      break;
    case Input::Kind::speed:
      line(nowMs, "speed " + exactNumberText(input.speed));
      break;
    case Input::Kind::savedGame:
      if (input.savedGame) note(nowMs, *input.savedGame);
      break;
  }
  return false;
}

double Recorder::atOrBefore(double nowMs) const {
  std::int64_t us = std::llround(nowMs * 1000.0);
  if (static_cast<double>(us) / 1000.0 > nowMs) --us;
  return static_cast<double>(std::max(us, lastUs_)) / 1000.0;
}

void Recorder::answer(double nowMs, bool yes) {
  // An answer must not come later than its report.
  line(atOrBefore(nowMs), yes ? "answer yes" : "answer no");
}

void Recorder::savedGameAtStart(double nowMs, const SavedGameFound& found) {
  expected_ = found;
  SavedGameNote told;
  told.found = found;
  note(nowMs, told);
}

void Recorder::savedGameFound(double nowMs, const SavedGameFound& found) {
  if (!isOpen() || found == expected_) return;
  expected_ = found;
  // The replay's copy must hold it before the load that found it.
  SavedGameNote told;
  told.found = found;
  note(atOrBefore(nowMs), told);
}

void Recorder::saveFailure(double nowMs, int step, ErrorCode code) {
  SavedGameNote told;
  told.kind = SavedGameNote::Kind::saveFailure;
  told.step = step;
  told.code = code;
  note(atOrBefore(nowMs), told);
}

void Recorder::note(double nowMs, const SavedGameNote& told) {
  if (told.kind == SavedGameNote::Kind::saveFailure) {
    line(nowMs, "saved-game save-error " + std::to_string(told.step) + " " +
                    std::to_string(static_cast<int>(told.code)));
    return;
  }
  const SavedGameFound& found = told.found;
  if (found.openError) {
    line(nowMs, *found.openError == ErrorCode::fileNotFound
                    ? std::string("saved-game none")
                    : "saved-game error " + std::to_string(static_cast<int>(*found.openError)));
    return;
  }
  // Long content goes on over further lines, each well within a script line.
  constexpr std::size_t kLineText = 4096;
  std::string text = "saved-game file";
  bool wordBegun = false;
  for (std::size_t i = 0; i < found.bytes.size(); ++i) {
    if (text.size() >= kLineText) {
      line(nowMs, text);
      text = "saved-game more";
      wordBegun = false;
    }
    if (!wordBegun) text += ' ';
    wordBegun = true;
    escapeBytes(std::string_view(found.bytes).substr(i, 1), text);
  }
  line(nowMs, text);
  if (found.readFailed) line(nowMs, "saved-game read-failed");
}

void Recorder::end(double nowMs) {
  std::int64_t us = std::llround(nowMs * 1000.0);
  while (static_cast<double>(us) / 1000.0 <= nowMs) ++us;
  line(static_cast<double>(us) / 1000.0, "# the session ended here");
  file_.close();
}

void Recorder::line(double nowMs, std::string_view text) {
  if (!file_.isOpen() || file_.failed()) return;
  std::string waits;
  const std::int64_t us =
      std::max(lastUs_, static_cast<std::int64_t>(std::llround(nowMs * 1000.0)));
  // A session left alone for more than a day gets several waits, each one the runner takes.
  while (us > lastUs_) {
    const std::int64_t step = std::min(us - lastUs_, kMaxWaitUs);
    char wait[48];
    std::snprintf(wait, sizeof wait, "wait %lld.%03lld\n", static_cast<long long>(step / 1000),
                  static_cast<long long>(step % 1000));
    waits += wait;
    lastUs_ += step;
  }
  // A recording that grew past what a script may hold would not replay: it ends here instead.
  const auto length = static_cast<std::int64_t>(waits.size() + text.size() + 1);
  if (file_.size() + length > kMaxScriptBytes) {
    file_.fail("a script holds at most 64 MiB");
    return;
  }
  file_.write(waits, text);
}

}  // namespace console
