/*
 * Finds, reads, checks and rewrites the small text file of the player's settings. One table of
 * keys drives both directions: loadSettings takes the file in whole and passes its lines, but for
 * blank ones and comments, to applyLine, which looks up the name and leaves the value to
 * readValue; saveSettings walks the same table to write every key. Bad lines are skipped and
 * reported in one message, and a file that cannot be read leaves the settings at their defaults.
 * nextPlaySpeed stands apart and steps through the list of speeds.
 */
#include "console/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console/file_replacement.h"

namespace console {

namespace {

// A settings file is a handful of short lines; anything larger is not one of ours.
constexpr std::size_t kMaxFileSize = 4096;

// One key of the file, in the order the file is written: a whole number in a range (in steps),
// yes or no, or a play speed.
struct SettingKey {
  std::string_view name;
  // Each entry sets exactly one of whole, yesNo and speed. readValue and saveSettings test whole,
  // then yesNo, and take anything else for a speed, so an entry with none set would go through a
  // null member pointer.
  int Settings::*whole = nullptr;
  int least = 0, most = 0, step = 1;
  bool Settings::*yesNo = nullptr;
  double Settings::*speed = nullptr;
};

constexpr SettingKey kKeys[] = {
    {.name = "zoom", .whole = &Settings::zoom, .least = 1, .most = kMaxZoom},
    {.name = "fullscreen", .yesNo = &Settings::fullScreen},
    {.name = "speed", .speed = &Settings::speed},
    {.name = "volume", .whole = &Settings::volume, .least = 0, .most = 100, .step = kVolumeStep},
    {.name = "mute", .yesNo = &Settings::muted},
    {.name = "repeat-delay",
     .whole = &Settings::repeatDelayMs,
     .least = kMinRepeatDelayMs,
     .most = kMaxRepeatDelayMs},
    {.name = "repeat-interval",
     .whole = &Settings::repeatIntervalMs,
     .least = kMinRepeatIntervalMs,
     .most = kMaxRepeatIntervalMs},
};

// Carriage return counts as space, so a file with CRLF line ends reads like one with LF.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The number has to use up the whole text: from_chars stops at the first character it cannot use,
// so "12x" is refused, as are an empty text, a leading plus sign and a number too large for the
// type.
template <typename Number>
bool parseWhole(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Reads `value` into the key's field; false, with why in `why`, when it is not a valid value.
bool readValue(const SettingKey& key, std::string_view value, Settings& settings, char* why,
               std::size_t whySize) {
  const int name = static_cast<int>(key.name.size());
  if (key.whole) {
    int number = 0;
    // Steps are counted from the least value, not from zero: in a range from 1 in steps of 4, 9
    // would pass (8 % 4 is 0) and 8 would not.
    if (parseWhole(value, number) && number >= key.least && number <= key.most &&
        (number - key.least) % key.step == 0) {
      settings.*key.whole = number;
      return true;
    }
    std::snprintf(why, whySize, "%.*s is not a whole number from %d to %d", name, key.name.data(),
                  key.least, key.most);
    if (key.step > 1) {
      const std::size_t length = std::strlen(why);
      std::snprintf(why + length, whySize - length, " in steps of %d", key.step);
    }
    return false;
  }
  if (key.yesNo) {
    if (value == "yes" || value == "no") {
      settings.*key.yesNo = value == "yes";
      return true;
    }
    std::snprintf(why, whySize, "%.*s is not yes or no", name, key.name.data());
    return false;
  }
  double speed = 0;
  // Compared as numbers, not as text, so "2" and "2.0" mean the same speed. Exact equality is
  // enough because saveSettings writes a form that parses back to the same double.
  if (parseWhole(value, speed)) {
    for (const double known : kPlaySpeeds) {
      if (speed == known) {
        settings.*key.speed = known;
        return true;
      }
    }
  }
  int length = std::snprintf(why, whySize, "%.*s is not one of", name, key.name.data());
  for (const double known : kPlaySpeeds) {
    // snprintf returns the length it wanted, not the length it wrote. Once that reaches whySize
    // the text has been cut, and going on would point past the end of the buffer.
    if (length < 0 || static_cast<std::size_t>(length) >= whySize) break;
    length += std::snprintf(why + length, whySize - static_cast<std::size_t>(length), " %g", known);
  }
  return false;
}

// Applies one `key = value` line; false, with why in `why`, when the line is refused.
bool applyLine(std::string_view line, Settings& settings, char* why, std::size_t whySize) {
  const auto equals = line.find('=');
  // Without an equals sign the position is npos and substr takes the whole line as the name; the
  // value is then empty and the line is refused below.
  const std::string_view name = trim(line.substr(0, equals));
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : trim(line.substr(equals + 1));
  if (name.empty() || value.empty()) {
    std::snprintf(why, whySize, "not a \"key = value\" line");
    return false;
  }
  for (const SettingKey& key : kKeys) {
    if (key.name == name) return readValue(key, value, settings, why, whySize);
  }
  // A name that is not in the table is accepted without a message. It is not kept anywhere, so the
  // next save writes the file without it.
  return true;
}

// Reads the whole file into `buffer` (at most kMaxFileSize bytes); returns why it could not,
// or nothing. A missing file sets `missing`.
const char* readFile(const std::string& path, char* buffer, std::size_t& size, bool& missing) {
  // Non-blocking, so that a pipe or device in the file's place cannot hold the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return std::strerror(errno);
  }
  const char* why = nullptr;
  struct stat info;
  // Asks about the open descriptor rather than the path, so the file checked is the very one read
  // below.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "not a regular file";
  } else {
    size = 0;
    while (size <= kMaxFileSize) {
      // Asks for one byte more than the limit, so the caller's buffer must hold kMaxFileSize + 1.
      // A file of 4096 bytes ends with a read of 0 and passes; a longer one brings size to 4097
      // and is called too large.
      const ssize_t n = ::read(fd, buffer + size, kMaxFileSize + 1 - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      size += static_cast<std::size_t>(n);
    }
    if (!why && size > kMaxFileSize) why = "too large";
  }
  ::close(fd);
  return why;
}

}  // namespace

double nextPlaySpeed(double current, bool faster) {
  constexpr int count = static_cast<int>(std::size(kPlaySpeeds));
  int nearest = 0;
  for (int i = 1; i < count; ++i) {
    // A tie keeps the earlier speed. The current speed need not be in the list: the step is taken
    // from its nearest neighbour, and at either end the clamp gives the end speed again.
    if (std::fabs(kPlaySpeeds[i] - current) < std::fabs(kPlaySpeeds[nearest] - current))
      nearest = i;
  }
  const int next = faster ? nearest + 1 : nearest - 1;
  return kPlaySpeeds[std::clamp(next, 0, count - 1)];
}

std::string settingsPath() {
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored like an unset one.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome && configHome[0] == '/') return std::string(configHome) + "/kerbo2/settings.conf";
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to the user database. If that has no folder either, the path
  // is empty: loadSettings then returns the defaults silently, and saveSettings reports that there
  // is no home folder.
  if (!home || !home[0]) {
    const passwd* user = ::getpwuid(::getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || !home[0]) return {};
  return std::string(home) + "/.config/kerbo2/settings.conf";
}

LoadedSettings loadSettings(const std::string& path, const char* programName) {
  LoadedSettings loaded;
  if (path.empty()) return loaded;
  char buffer[kMaxFileSize + 1];
  std::size_t size = 0;
  bool missing = false;
  if (const char* why = readFile(path, buffer, size, missing)) {
    // A missing file is the normal first start and says nothing. Only a file that is there but
    // cannot be read is reported and marked as not to be replaced.
    if (!missing) {
      std::fprintf(stderr, "%s: settings file %s: %s; using the defaults and leaving it as it is\n",
                   programName, path.c_str(), why);
      loaded.replaceable = false;
    }
    return loaded;
  }
  const std::string_view text(buffer, size);
  int lineNumber = 0;
  int firstBadLine = 0;
  int badLines = 0;
  char firstWhy[128] = "";
  for (std::size_t start = 0; start < text.size();) {
    // The last line may lack a newline: find then gives npos, which min turns into the text's end.
    // When the text does end in a newline, start lands on its size and no empty extra line is
    // counted.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    char why[128];
    if (applyLine(line, loaded.settings, why, sizeof why)) continue;
    if (badLines++ == 0) {
      firstBadLine = lineNumber;
      std::memcpy(firstWhy, why, sizeof why);
    }
  }
  if (badLines == 1) {
    std::fprintf(stderr, "%s: settings file %s line %d: %s; the line is skipped\n", programName,
                 path.c_str(), firstBadLine, firstWhy);
  } else if (badLines > 1) {
    std::fprintf(stderr, "%s: settings file %s line %d: %s; it and %d more bad lines are skipped\n",
                 programName, path.c_str(), firstBadLine, firstWhy, badLines - 1);
  }
  return loaded;
}

bool saveSettings(const std::string& path, const Settings& settings, const char* programName) {
  const auto fail = [&](int error) {
    std::fprintf(stderr, "%s: cannot save the settings to %s: %s\n", programName, path.c_str(),
                 std::strerror(error));
    return false;
  };
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) {
    std::fprintf(stderr, "%s: cannot save the settings: no home folder\n", programName);
    return false;
  }

  char text[kMaxFileSize];
  int length = std::snprintf(text, sizeof text, "# kerbo2 settings, rewritten when they change\n");
  for (const SettingKey& key : kKeys) {
    // A speed is written by to_chars in the shortest form that reads back exactly. It adds no
    // terminator, so it is given one byte less than the array and the zero is put where it
    // stopped.
    char value[32];
    if (key.whole) {
      std::snprintf(value, sizeof value, "%d", settings.*key.whole);
    } else if (key.yesNo) {
      std::snprintf(value, sizeof value, "%s", settings.*key.yesNo ? "yes" : "no");
    } else {
      *std::to_chars(value, value + sizeof value - 1, settings.*key.speed).ptr = '\0';
    }
    length +=
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%.*s = %s\n",
                      static_cast<int>(key.name.size()), key.name.data(), value);
  }
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return fail(EOVERFLOW);

  // Replaced whole, as the saved game is: a kill or a full disk keeps the old settings.
  FileReplacement file;
  int error = file.open(path);
  // Each step runs only if the one before returned 0, so a failed write never reaches commit, and
  // the first error is the one reported.
  if (!error) error = file.write(text, static_cast<std::size_t>(length));
  if (!error) error = file.commit();
  if (error) return fail(error);
  return true;
}

}  // namespace console
