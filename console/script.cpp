#include "console/script.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace console {

namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", Key::enter}, {"esc", Key::escape},
    {"tab", Key::tab},     {"backspace", Key::backspace},
    {"up", Key::up},       {"down", Key::down},
    {"left", Key::left},   {"right", Key::right},
    {"home", Key::home},   {"end", Key::end},
    {"pgup", Key::pageUp}, {"pgdn", Key::pageDown},
    {"ins", Key::insert},  {"del", Key::del},
    {"f1", Key::f1},       {"f2", Key::f2},
    {"f3", Key::f3},       {"f4", Key::f4},
    {"f5", Key::f5},       {"f6", Key::f6},
    {"f7", Key::f7},       {"f8", Key::f8},
    {"f9", Key::f9},       {"f10", Key::f10},
    {"f11", Key::f11},     {"f12", Key::f12},
    {"pause", Key::pause},
};

bool consumePrefix(std::string_view& name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  return true;
}

// A wait in milliseconds (fractions allowed) as whole microseconds, at most one day.
bool parseWait(const std::string& text, std::int64_t& us) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double ms = std::strtod(text.c_str(), &end);
  if (!end || *end != '\0' || !std::isfinite(ms) || ms < 0.0) return false;
  if (ms > static_cast<double>(kMaxWaitUs) / 1000.0) return false;
  us = std::llround(ms * 1000.0);
  return true;
}

// A whole number of milliseconds from `low` to `high`.
bool parseWholeMs(const std::string& text, int low, int high, int& ms) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno != 0 || value < low || value > high)
    return false;
  ms = static_cast<int>(value);
  return true;
}

bool parseSpeed(const std::string& text, double& speed) {
  char* end = nullptr;
  speed = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && speed >= 0.01 && speed <= 100.0;
}

}  // namespace

bool parseKeyName(std::string_view name, KeyDown& out) {
  out = KeyDown{};
  for (bool more = true; more;) {
    more = false;
    if (consumePrefix(name, "shift+")) more = out.shift = true;
    if (consumePrefix(name, "ctrl+")) more = out.ctrl = true;
    if (consumePrefix(name, "alt+")) more = out.alt = true;
  }
  if (name.size() == 1) {
    const char c = name[0];
    if (c < 33 || c > 126) return false;
    out.key = Key::character;
    out.character = out.shift ? shiftedCharacter(c) : c;
    return true;
  }
  if (name == "space") {
    out.key = Key::character;
    out.character = ' ';
    return true;
  }
  if (name == "shift" || name == "ctrl" || name == "alt") {
    out.key = Key::modifier;
    (name == "shift" ? out.shift : name == "ctrl" ? out.ctrl : out.alt) = true;
    return true;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (name == named.name) {
      out.key = named.key;
      return true;
    }
  }
  return false;
}

std::string keyName(const KeyDown& key) {
  if (key.key == Key::modifier) return key.ctrl ? "ctrl" : key.alt ? "alt" : "shift";
  std::string name;
  if (key.ctrl) name += "ctrl+";
  if (key.alt) name += "alt+";
  if (key.key == Key::character) {
    // Shift only ever changes which character a key gives, so the name says the character.
    const char c = key.character;
    const char plain = unshiftedCharacter(c);
    if (c == ' ') return name + "space";
    if (key.shift && plain != c && shiftedCharacter(plain) == c) return name + "shift+" + plain;
    return name + c;
  }
  if (key.shift) name = "shift+" + name;
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key.key) return name + std::string(named.name);
  }
  return name + "shift";
}

Input repeatInput(const RepeatTiming& timing) {
  Input input;
  input.kind = Input::Kind::repeat;
  input.repeat = timing;
  return input;
}

bool parseTimeOfDay(std::string_view text, int& seconds) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  int parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    const char a = text[3 * i], b = text[3 * i + 1];
    if (!std::isdigit(static_cast<unsigned char>(a)) ||
        !std::isdigit(static_cast<unsigned char>(b)))
      return false;
    parts[i] = (a - '0') * 10 + (b - '0');
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
  seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
  return true;
}

bool parseScript(std::istream& in, Script& script, std::string& error) {
  script = Script{};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb) || verb[0] == '#') continue;
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    ScriptCommand command;
    bool ok = true;
    using Kind = ScriptCommand::Kind;
    if (verb == "key" || verb == "press" || verb == "release") {
      command.kind = Kind::input;
      command.input.kind = verb == "key"     ? Input::Kind::keyDown
                           : verb == "press" ? Input::Kind::press
                                             : Input::Kind::release;
      ok = !args.empty();
      std::vector<ScriptCommand> keys;
      for (const std::string& name : args) {
        ok = ok && parseKeyName(name, command.input.key);
        keys.push_back(command);
      }
      if (ok) script.commands.insert(script.commands.end(), keys.begin(), keys.end());
    } else {
      if (verb == "wait") {
        command.kind = Kind::wait;
        ok = args.size() == 1 && parseWait(args[0], command.waitUs);
      } else if (verb == "shot" || verb == "dump") {
        command.kind = verb == "shot" ? Kind::shot : Kind::dump;
        ok = args.size() == 1;
        if (ok) command.path = args[0];
      } else if (verb == "answer") {
        command.kind = Kind::answer;
        ok = args.size() == 1 && (args[0] == "yes" || args[0] == "no");
        command.yes = ok && args[0] == "yes";
      } else if (verb == "state") {
        command.kind = Kind::state;
        ok = args.empty();
      } else if (verb == "close") {
        command.kind = Kind::input;
        command.input.kind = Input::Kind::close;
        ok = args.empty();
      } else if (verb == "speed") {
        command.kind = Kind::input;
        command.input.kind = Input::Kind::speed;
        ok = args.size() == 1 && parseSpeed(args[0], command.input.speed);
      } else if (verb == "repeat") {
        command.kind = Kind::input;
        command.input.kind = Input::Kind::repeat;
        RepeatTiming& t = command.input.repeat;
        ok = args.size() == 2 &&
             parseWholeMs(args[0], kMinRepeatDelayMs, kMaxRepeatDelayMs, t.delayMs) &&
             parseWholeMs(args[1], kMinRepeatIntervalMs, kMaxRepeatIntervalMs, t.intervalMs);
      } else if (verb == "start-time") {
        // The time of day at program start; it belongs before everything else.
        ok = args.size() == 1 && script.commands.empty() && script.startSecondOfDay < 0 &&
             parseTimeOfDay(args[0], script.startSecondOfDay);
      } else {
        ok = false;
      }
      if (ok && verb != "start-time") script.commands.push_back(std::move(command));
    }
    if (!ok) {
      error = "script line " + std::to_string(number) + " not understood: " + line;
      return false;
    }
  }
  return true;
}

// ---- Playing.

double ScriptPlayer::nextMs() const {
  if (closed_) return std::numeric_limits<double>::infinity();
  std::int64_t at = clockUs_;
  for (std::size_t i = next_;
       i < commands_.size() && commands_[i].kind == ScriptCommand::Kind::wait; ++i)
    at += commands_[i].waitUs;
  return static_cast<double>(at) / 1000.0;
}

bool ScriptPlayer::takeInput(double nowMs, Input& input, const OutputHandler& output) {
  while (!closed_) {
    if (next_ < commands_.size() && commands_[next_].kind == ScriptCommand::Kind::wait) {
      const std::int64_t at = clockUs_ + commands_[next_].waitUs;
      if (static_cast<double>(at) / 1000.0 > nowMs) return false;
      clockUs_ = at;
      ++next_;
      continue;
    }
    if (static_cast<double>(clockUs_) / 1000.0 > nowMs) return false;
    if (next_ == commands_.size()) {
      // The end of the script closes the program like the window's close button.
      closed_ = true;
      input = Input{};
      input.kind = Input::Kind::close;
      return true;
    }
    const ScriptCommand& command = commands_[next_++];
    switch (command.kind) {
      case ScriptCommand::Kind::input:
        input = command.input;
        if (input.kind == Input::Kind::close) closed_ = true;
        return true;
      case ScriptCommand::Kind::answer:
        answers_.push_back(command.yes);
        break;
      default:
        if (output) output(command);
        break;
    }
  }
  return false;
}

bool ScriptPlayer::takeAnswer() {
  if (!answers_.empty()) {
    standingAnswer_ = answers_.front();
    answers_.pop_front();
  }
  return standingAnswer_;
}

// ---- Recording.

Recorder::~Recorder() {
  if (fd_ >= 0) ::close(fd_);
}

bool Recorder::open(const std::string& path, int startSecondOfDay, double speed,
                    const RepeatTiming& repeat) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  lastUs_ = 0;
  char header[128];
  std::snprintf(header, sizeof header, "start-time %02d:%02d:%02d", startSecondOfDay / 3600,
                startSecondOfDay / 60 % 60, startSecondOfDay % 60);
  line(0, "# kerbo2 recording: replay with kerbo2-headless FILE or kerbo2 --replay FILE");
  line(0, header);
  std::snprintf(header, sizeof header, "speed %g", speed);
  line(0, header);
  input(0, repeatInput(repeat));
  return true;
}

void Recorder::input(double nowMs, const Input& input) {
  switch (input.kind) {
    case Input::Kind::press:
      line(nowMs, "press " + keyName(input.key));
      break;
    case Input::Kind::release:
      line(nowMs, "release " + keyName(input.key));
      break;
    case Input::Kind::keyDown:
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
    case Input::Kind::speed: {
      char text[32];
      std::snprintf(text, sizeof text, "speed %g", input.speed);
      line(nowMs, text);
      break;
    }
  }
}

void Recorder::answer(double nowMs, bool yes) {
  // An answer must not come later than its report: the microsecond at or before it.
  std::int64_t us = std::llround(nowMs * 1000.0);
  if (static_cast<double>(us) / 1000.0 > nowMs) --us;
  line(static_cast<double>(std::max(us, lastUs_)) / 1000.0, yes ? "answer yes" : "answer no");
}

void Recorder::state(double nowMs) { line(nowMs, "state"); }

void Recorder::end(double nowMs) {
  std::int64_t us = std::llround(nowMs * 1000.0);
  while (static_cast<double>(us) / 1000.0 <= nowMs) ++us;
  line(static_cast<double>(us) / 1000.0, "# the session ended here");
}

void Recorder::line(double nowMs, const std::string& text) {
  if (fd_ < 0) return;
  std::string out;
  const std::int64_t us =
      std::max(lastUs_, static_cast<std::int64_t>(std::llround(nowMs * 1000.0)));
  // A session left alone for more than a day gets several waits, each one the runner takes.
  while (us > lastUs_) {
    const std::int64_t step = std::min(us - lastUs_, kMaxWaitUs);
    char wait[48];
    std::snprintf(wait, sizeof wait, "wait %lld.%03lld\n", static_cast<long long>(step / 1000),
                  static_cast<long long>(step % 1000));
    out += wait;
    lastUs_ += step;
  }
  out += text;
  out += '\n';
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace console
