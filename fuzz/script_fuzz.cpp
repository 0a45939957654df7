// Feeds arbitrary bytes to the script reader: it must never crash or hang, a refusal is one
// short printable line, and every script it reads, once recorded, reads back to the same
// script (what a recording holds of it: inputs, a state line after each key, answers and what
// it says of the saved game, at their times).
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "console/script/recorder.h"
#include "console/script/script.h"

namespace {

bool sameCommand(const console::ScriptCommand& a, const console::ScriptCommand& b) {
  using Kind = console::ScriptCommand::Kind;
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::wait:
      return a.waitUs == b.waitUs;
    case Kind::input:
      if (a.input.kind == console::Input::Kind::savedGame) {
        const console::SavedGameNote &x = *a.input.savedGame, &y = *b.input.savedGame;
        return b.input.kind == a.input.kind && x.kind == y.kind && x.found == y.found &&
               x.step == y.step && x.code == y.code;
      }
      return a.input.kind == b.input.kind && a.input.key == b.input.key &&
             (a.input.kind != console::Input::Kind::speed || a.input.speed == b.input.speed);
    case Kind::answer:
      return a.yes == b.yes;
    case Kind::shot:
    case Kind::dump:
      return a.path == b.path;
    case Kind::state:
      return true;
  }
  return false;
}

// A file in memory that the recorder can open by name, as it opens any other.
const std::string& recordingPath() {
  static const std::string path =
      "/proc/self/fd/" + std::to_string(memfd_create("kerbo2-recording", 0));
  return path;
}

std::string recordingText() {
  const int fd = std::atoi(recordingPath().c_str() + 14);
  struct stat info {};
  if (fstat(fd, &info) != 0) std::abort();
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  if (pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) std::abort();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  console::Script script;
  std::string error;
  if (!console::parseScript(in, script, error)) {
    if (error.empty() || error.size() > 300) std::abort();
    for (const char c : error) {
      if (c < 0x20 || c >= 0x7F) std::abort();
    }
    return 0;
  }

  // Record the script as a session would and expect what the recording keeps: the header's
  // speed and key repeat, then each input, answer and state line after the time that led to
  // it.
  using Kind = console::ScriptCommand::Kind;
  const int start = script.startSecondOfDay >= 0 ? script.startSecondOfDay : 12 * 3600;
  console::Recorder recorder;
  if (!recorder.open(recordingPath(), start, 1.0, console::RepeatTiming{})) std::abort();
  console::ScriptCommands expected;
  console::ScriptCommand header;
  header.kind = Kind::input;
  header.input.kind = console::Input::Kind::speed;
  expected.push_back(header);
  header.input = console::repeatInput(console::RepeatTiming{});
  expected.push_back(header);
  std::int64_t nowUs = 0;
  console::ScriptCommand pending;  // the wait not yet recorded
  for (std::size_t i = 0; i < script.commands.size(); ++i) {
    const console::ScriptCommand command = script.commands[i];
    const double nowMs = static_cast<double>(nowUs) / 1000.0;
    bool stateAfter = false;
    switch (command.kind) {
      case Kind::wait:
        nowUs += command.waitUs;
        pending.waitUs += command.waitUs;
        continue;
      case Kind::input:
        stateAfter = recorder.input(nowMs, command.input);
        break;
      case Kind::answer:
        recorder.answer(nowMs, command.yes);
        break;
      case Kind::state:
        // A recording's state lines are its own, one after each key.
      case Kind::shot:
      case Kind::dump:
        continue;
    }
    expected.push_back(pending);
    pending.waitUs = 0;
    expected.push_back(command);
    if (stateAfter) {
      console::ScriptCommand state;
      state.kind = Kind::state;
      expected.push_back(state);
    }
  }
  if (recorder.failed()) std::abort();
  // Logical time, milliseconds in a double, keeps whole microseconds for 35 years and more;
  // a script that runs longer is not compared.
  if (nowUs > (std::int64_t{1} << 50)) return 0;

  std::istringstream recorded(recordingText());
  console::Script back;
  if (!console::parseScript(recorded, back, error)) std::abort();
  if (back.startSecondOfDay != start || back.commands.size() != expected.size()) std::abort();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!sameCommand(back.commands[i], expected[i])) std::abort();
  }
  return 0;
}
