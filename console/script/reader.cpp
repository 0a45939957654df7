// Reading a script: every line checked before anything runs, with the limits on a script's
// size and a line's length, from a file, a FIFO or standard input.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "console/files/line_file.h"
#include "console/script/link.h"
#include "console/script/script.h"

namespace console {

namespace {

// A wait in milliseconds (fractions allowed) as whole microseconds, at most one day.
bool parseWait(std::string_view text, std::int64_t& us) {
  double ms = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(ms) || ms < 0.0)
    return false;
  if (ms > static_cast<double>(kMaxWaitUs) / 1000.0) return false;
  us = std::llround(ms * 1000.0);
  return true;
}

bool parseSpeed(std::string_view text, double& speed) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), speed);
  return error == std::errc() && end == text.data() + text.size() && speed >= 0.01 &&
         speed <= 100.0;
}

// A whole number of milliseconds from `low` to `high`.
bool parseWholeMs(std::string_view text, int low, int high, int& ms) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  return error == std::errc() && end == text.data() + text.size() && ms >= low && ms <= high;
}

constexpr const char* kTooLarge = "script larger than 64 MiB, the most a script may hold";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Appends the bytes `word` stands for; false when it is not escaped as escapeBytes does.
bool unescapeBytes(std::string_view word, std::string& out) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '\\') {
      out += word[i];
      continue;
    }
    if (++i == word.size()) return false;
    switch (word[i]) {
      case '\\':
        out += '\\';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 'x': {
        const int high = i + 1 < word.size() ? hexDigit(word[i + 1]) : -1;
        const int low = i + 2 < word.size() ? hexDigit(word[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// An error number a saved-game line may name: one the game knows.
bool parseErrorCode(std::string_view text, ErrorCode& code) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  for (const ErrorCode known :
       {ErrorCode::illegalFunctionCall, ErrorCode::overflow, ErrorCode::badFileNameOrNumber,
        ErrorCode::fileNotFound, ErrorCode::inputPastEndOfFile, ErrorCode::badFileName,
        ErrorCode::permissionDenied, ErrorCode::pathFileAccessError, ErrorCode::pathNotFound}) {
    if (static_cast<int>(known) == number) {
      code = known;
      return true;
    }
  }
  return false;
}

// The most steps a save may have that a script tells of.
constexpr int kMaxSaveSteps = 1000;

constexpr std::string_view kSpaces = " \t\v\f\r";

// The words of a line, one at a time.
class Words {
 public:
  explicit Words(std::string_view line) : rest_(line) {}
  bool next(std::string_view& word) {
    const auto start = rest_.find_first_not_of(kSpaces);
    if (start == std::string_view::npos) return false;
    rest_.remove_prefix(start);
    word = rest_.substr(0, rest_.find_first_of(kSpaces));
    rest_.remove_prefix(word.size());
    return true;
  }

 private:
  std::string_view rest_;
};

// Turns lines into commands, counting them.
class LineReader {
 public:
  explicit LineReader(Script& script) : script_(script) {}
  int number() const { return number_; }
  // Reads the next line (without its end); false, with `error` set, when it is no command.
  bool line(std::string_view text, std::string& error) {
    ++number_;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (command(text)) return true;
    error = "script line " + std::to_string(number_) + " not understood: " + printableText(text);
    return false;
  }

 private:
  bool command(std::string_view text);
  bool savedGame(Words& words);

  Script& script_;
  int number_ = 0;
  bool begun_ = false;  // a command came before
};

bool LineReader::command(std::string_view text) {
  Words words(text);
  std::string_view verb;
  if (!words.next(verb) || verb[0] == '#') return true;
  const bool first = !begun_;
  begun_ = true;
  using Kind = ScriptCommand::Kind;
  ScriptCommand command;
  std::string_view word;
  if (verb == "key" || verb == "press" || verb == "release") {
    command.kind = Kind::input;
    command.input.kind = verb == "key"     ? Input::Kind::keyDown
                         : verb == "press" ? Input::Kind::press
                                           : Input::Kind::release;
    bool any = false;
    for (; words.next(word); any = true) {
      if (!parseKeyName(word, command.input.key)) return false;
      script_.commands.push_back(command);
    }
    return any;
  }
  if (verb == "repeat") {
    command.kind = Kind::input;
    command.input.kind = Input::Kind::repeat;
    RepeatTiming& t = command.input.repeat;
    std::string_view delay, interval;
    if (!words.next(delay) || !words.next(interval) || words.next(word) ||
        !parseWholeMs(delay, kMinRepeatDelayMs, kMaxRepeatDelayMs, t.delayMs) ||
        !parseWholeMs(interval, kMinRepeatIntervalMs, kMaxRepeatIntervalMs, t.intervalMs))
      return false;
    script_.commands.push_back(command);
    return true;
  }
  if (verb == "saved-game") return savedGame(words);
  // Every other command takes one word or none.
  std::string_view arg;
  const bool hasArg = words.next(arg);
  if (words.next(word)) return false;
  if (verb == "wait") {
    command.kind = Kind::wait;
    if (!hasArg || !parseWait(arg, command.waitUs)) return false;
  } else if (verb == "shot" || verb == "dump") {
    command.kind = verb == "shot" ? Kind::shot : Kind::dump;
    // No file name holds a zero byte.
    if (!hasArg || arg.find('\0') != std::string_view::npos) return false;
    command.path = arg;
  } else if (verb == "answer") {
    command.kind = Kind::answer;
    if (!hasArg || (arg != "yes" && arg != "no")) return false;
    command.yes = arg == "yes";
  } else if (verb == "state") {
    command.kind = Kind::state;
    if (hasArg) return false;
  } else if (verb == "close") {
    command.kind = Kind::input;
    command.input.kind = Input::Kind::close;
    if (hasArg) return false;
  } else if (verb == "speed") {
    command.kind = Kind::input;
    command.input.kind = Input::Kind::speed;
    if (!hasArg || !parseSpeed(arg, command.input.speed)) return false;
  } else if (verb == "start-time") {
    // The time of day at program start; it belongs before everything else.
    return hasArg && first && parseTimeOfDay(arg, script_.startSecondOfDay);
  } else {
    return false;
  }
  script_.commands.push_back(command);
  return true;
}

// `saved-game none | error N | file [BYTES] | save-error STEP N`, and the lines that continue a
// `file` line: `more BYTES` and `read-failed`.
bool LineReader::savedGame(Words& words) {
  script_.savedGameLines = true;
  std::string_view what, word, extra;
  if (!words.next(what)) return false;
  if (what == "more" || what == "read-failed") {
    SavedGameNote* last = script_.commands.lastSavedGameNote();
    if (!last || last->kind != SavedGameNote::Kind::found || last->found.openError ||
        last->found.readFailed)
      return false;
    if (what == "read-failed") {
      last->found.readFailed = true;
      return !words.next(extra);
    }
    return words.next(word) && !words.next(extra) && unescapeBytes(word, last->found.bytes) &&
           last->found.bytes.size() <= kSavedGameLimit;
  }
  SavedGameNote note;
  if (what == "none") {
    note.found.openError = ErrorCode::fileNotFound;
  } else if (what == "error") {
    ErrorCode code{};
    if (!words.next(word) || !parseErrorCode(word, code)) return false;
    note.found.openError = code;
  } else if (what == "file") {
    if (words.next(word) && !unescapeBytes(word, note.found.bytes)) return false;
    if (note.found.bytes.size() > kSavedGameLimit) return false;
  } else if (what == "save-error") {
    note.kind = SavedGameNote::Kind::saveFailure;
    std::string_view step;
    if (!words.next(step) || !parseWholeMs(step, 1, kMaxSaveSteps, note.step) ||
        !words.next(word) || !parseErrorCode(word, note.code))
      return false;
  } else {
    return false;
  }
  if (words.next(extra)) return false;
  ScriptCommand command;
  command.kind = ScriptCommand::Kind::input;
  command.input.kind = Input::Kind::savedGame;
  command.input.savedGame = &note;
  script_.commands.push_back(command);
  return true;
}

// What the saved game held at the start: the saved-game lines before the first wait.
void findSavedGameAtStart(Script& script) {
  const ScriptCommands& commands = script.commands;
  for (std::size_t i = 0; i < commands.size() && !commands.isWait(i); ++i) {
    const ScriptCommand command = commands[i];
    if (command.kind == ScriptCommand::Kind::input &&
        command.input.kind == Input::Kind::savedGame &&
        command.input.savedGame->kind == SavedGameNote::Kind::found)
      script.savedGameAtStart = command.input.savedGame->found;
  }
}

// Reads a script through `read` (which fills a buffer and returns the count, 0 at the end, or
// -1 with errno set), a line at a time, holding no more than the longest line. `name` names
// the file in messages, when there is one.
template <class Read>
bool readLines(Read&& read, std::string_view name, Script& script, std::string& error) {
  script = Script{};
  const std::string where = name.empty() ? "" : printableText(name, 4096) + ": ";
  LineReader lines(script);
  // The longest line, a CR and the LF that ends it.
  std::vector<char> buffer(kMaxScriptLineBytes + 2);
  std::size_t filled = 0;
  std::int64_t total = 0;
  // A line whose text (without its end) is over the limit is refused whatever ends it.
  auto take = [&](std::string_view text) {
    const bool crlf = !text.empty() && text.back() == '\r';
    if (text.size() - (crlf ? 1 : 0) > kMaxScriptLineBytes) {
      error = where + "script line " + std::to_string(lines.number() + 1) + " longer than " +
              std::to_string(kMaxScriptLineBytes) + " bytes: " + printableText(text);
      return false;
    }
    if (lines.line(text, error)) return true;
    error.insert(0, where);
    return false;
  };
  // A last line without its end may be cut short (a torn copy: "wait 1" of "wait 100.000"), and
  // is left out with one line on standard error when it holds a command.
  auto takeLast = [&](std::string_view text) {
    std::string_view verb;
    if (text.size() > kMaxScriptLineBytes || !Words(text).next(verb) || verb[0] == '#')
      return take(text);
    script.warning = where + "script line " + std::to_string(lines.number() + 1) +
                     " has no line end, so it may be cut short; it is left out";
    return true;
  };
  for (;;) {
    const long count = read(buffer.data() + filled, buffer.size() - filled);
    if (count < 0) {
      error = "cannot read " + (name.empty() ? "the script" : printableText(name, 4096)) + ": " +
              std::strerror(errno);
      return false;
    }
    total += count;
    if (total > kMaxScriptBytes) {
      error = where + kTooLarge;
      return false;
    }
    filled += static_cast<std::size_t>(count);
    std::size_t start = 0;
    while (const void* end = std::memchr(buffer.data() + start, '\n', filled - start)) {
      const std::size_t at =
          static_cast<std::size_t>(static_cast<const char*>(end) - buffer.data());
      if (!take({buffer.data() + start, at - start})) return false;
      start = at + 1;
    }
    std::memmove(buffer.data(), buffer.data() + start, filled - start);
    filled -= start;
    if (count == 0) {
      if (filled != 0 && !takeLast({buffer.data(), filled})) return false;
      findSavedGameAtStart(script);
      return true;
    }
    // A full buffer without a line end holds more than the longest line: take refuses it.
    if (filled == buffer.size()) {
      take({buffer.data(), filled});
      return false;
    }
  }
}

}  // namespace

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
  return readLines(
      [&in](char* bytes, std::size_t size) -> long {
        in.read(bytes, static_cast<std::streamsize>(size));
        if (in.bad()) {
          errno = EIO;
          return -1;
        }
        return static_cast<long>(in.gcount());
      },
      {}, script, error);
}

bool readScript(const std::function<long(char*, std::size_t)>& read, std::string_view name,
                Script& script, std::string& error) {
  return readLines(read, name, script, error);
}

namespace {

// A FIFO opened without waiting may have no writer yet, and a read would take that for an
// empty script: the player is told, and the reading waits for a writer to come. The bytes a
// writer already sent are kept in `early`.
void waitForAWriter(int fd, const std::string& name, std::string& early) {
  char chunk[4096];
  ssize_t count = 0;
  while ((count = ::read(fd, chunk, sizeof chunk)) < 0 && errno == EINTR) {
  }
  if (count > 0) {
    early.assign(chunk, static_cast<std::size_t>(count));
  } else if (count == 0) {
    std::fprintf(stderr, "%s: waiting for a program to write to %s\n",
                 program_invocation_short_name, printableText(name, 4096).c_str());
    pollfd writer{fd, POLLIN, 0};
    while (::poll(&writer, 1, -1) < 0 && errno == EINTR) {
    }
  }
  // Otherwise a writer is there and has sent nothing yet, or the read failed: the reading
  // that follows meets the same.
}

}  // namespace

namespace {

constexpr std::string_view kLinkSpaces = " \t\n\v\f\r";

enum class Start { script, link, linkTooLong, failed };

// Reads the start of a file into `head` as far as tells a script from a link, a file whose
// only word holds `#run=`: a script's first word ends without one, or a second word follows.
template <class Read>
Start readStart(Read& read, std::string& head, std::string_view& word) {
  std::size_t begin = std::string::npos, end = std::string::npos, searched = 0;
  bool marked = false;
  char chunk[1 << 16];
  for (;;) {
    const long count = read(chunk, sizeof chunk);
    if (count < 0) return Start::failed;
    if (count == 0) break;
    const std::size_t from = head.size();
    head.append(chunk, static_cast<std::size_t>(count));
    for (std::size_t i = from; i < head.size(); ++i) {
      const bool space = kLinkSpaces.find(head[i]) != std::string_view::npos;
      if (begin == std::string::npos) {
        if (!space) begin = i;
      } else if (end == std::string::npos) {
        if (space) end = i;
      } else if (!space) {
        return Start::script;
      }
    }
    const std::size_t wordEnd = end == std::string::npos ? head.size() : end;
    if (begin != std::string::npos && !marked) {
      searched = std::max(searched, begin);
      marked = looksLikeLink(std::string_view(head).substr(searched, wordEnd - searched));
      searched = wordEnd > 4 ? wordEnd - 4 : 0;
    }
    if (end != std::string::npos && !marked) return Start::script;
    // A link's file, the spaces around it included, holds no more than a link may be.
    if (head.size() > kMaxLinkBytes) return marked ? Start::linkTooLong : Start::script;
  }
  if (!marked) return Start::script;
  word =
      std::string_view(head).substr(begin, (end == std::string::npos ? head.size() : end) - begin);
  return Start::link;
}

// Reads a script through `read`, or the script a link carries when the file is one.
template <class Read>
bool readScriptOrLink(Read& read, const std::string& name, Script& script, std::string& error,
                      LinkReader readLink, std::string* text) {
  std::string head;
  std::string_view word;
  const Start start = readStart(read, head, word);
  const std::string shown = printableText(name, 4096);
  if (start == Start::failed) {
    error = "cannot read " + shown + ": " + std::strerror(errno);
    return false;
  }
  if (start == Start::linkTooLong) {
    error = shown + ": " + linkFaultMessage(LinkFault::tooLong);
    return false;
  }
  if (start == Start::link) {
    std::string carried;
    if (!readLink) {
      error = shown + ": a link, which this program does not read";
      return false;
    }
    if (!readLink(word, carried, error)) {
      error.insert(0, shown + ": ");
      return false;
    }
    if (text) *text = carried;
    std::size_t taken = 0;
    return readLines(
        [&carried, &taken](char* bytes, std::size_t size) -> long {
          const std::size_t count = std::min(size, carried.size() - taken);
          std::memcpy(bytes, carried.data() + taken, count);
          taken += count;
          return static_cast<long>(count);
        },
        name, script, error);
  }
  if (text) text->clear();
  std::size_t headTaken = 0;
  return readLines(
      [&](char* bytes, std::size_t size) -> long {
        long count = 0;
        if (headTaken < head.size()) {
          count = static_cast<long>(std::min(size, head.size() - headTaken));
          std::memcpy(bytes, head.data() + headTaken, static_cast<std::size_t>(count));
          headTaken += static_cast<std::size_t>(count);
        } else {
          count = read(bytes, size);
        }
        if (text && count > 0) text->append(bytes, static_cast<std::size_t>(count));
        return count;
      },
      name, script, error);
}

}  // namespace

bool readScriptFile(const std::string& path, Script& script, std::string& error,
                    LinkReader readLink, std::string* text) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : path;
  // Opened without waiting, so that a FIFO no program writes to cannot hold the open.
  const int fd =
      standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    error = "cannot read " + printableText(name, 4096) + ": " + std::strerror(errno);
    if (fd >= 0 && !standardInput) ::close(fd);
    return false;
  }
  std::string early;
  if (!standardInput) {
    if (S_ISFIFO(info.st_mode)) waitForAWriter(fd, name, early);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  bool ok = false;
  if (S_ISDIR(info.st_mode)) {
    error = "cannot read " + printableText(name, 4096) + ": " + std::strerror(EISDIR);
  } else if (S_ISREG(info.st_mode) && info.st_size > kMaxScriptBytes) {
    // Refused without reading it; other files are counted as they are read.
    error = printableText(name, 4096) + ": " + kTooLarge;
  } else {
    std::size_t earlyTaken = 0;
    auto readFile = [fd, &early, &earlyTaken](char* bytes, std::size_t size) -> long {
      if (earlyTaken < early.size()) {
        const std::size_t count = std::min(size, early.size() - earlyTaken);
        std::memcpy(bytes, early.data() + earlyTaken, count);
        earlyTaken += count;
        return static_cast<long>(count);
      }
      for (;;) {
        const ssize_t count = ::read(fd, bytes, size);
        if (count >= 0 || errno != EINTR) return static_cast<long>(count);
      }
    };
    ok = readScriptOrLink(readFile, name, script, error, readLink, text);
  }
  if (!standardInput) ::close(fd);
  if (ok && !script.warning.empty())
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, script.warning.c_str());
  return ok;
}

}  // namespace console
