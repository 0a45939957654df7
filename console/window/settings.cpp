#include "console/window/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/file_replacement.h"
#include "console/window/key_map.h"

namespace console::window {

namespace {

// A settings file is a handful of short lines; anything larger is not one of ours.
constexpr std::size_t kMaxFileSize = 4096;
constexpr int kMaxZoom = 16;

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool parseWhole(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool parseYesNo(std::string_view text, bool& value) {
  if (text != "yes" && text != "no") return false;
  value = text == "yes";
  return true;
}

// Decimal text only, as from_chars reads it; strtod, because not every C++ library (the
// browser build's) has from_chars for floating point.
bool parseSpeed(std::string_view text, double& value) {
  char copy[32];
  if (text.empty() || text.size() >= sizeof copy || text[0] == '+' ||
      text.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
    return false;
  text.copy(copy, text.size());
  copy[text.size()] = '\0';
  char* end = nullptr;
  const double speed = std::strtod(copy, &end);
  if (end != copy + text.size()) return false;
  for (const double known : kPlaySpeeds) {
    if (speed == known) {
      value = known;
      return true;
    }
  }
  return false;
}

// Applies one `key = value` line; returns why the line is refused, or nothing.
const char* applyLine(std::string_view line, WindowSettings& settings) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return "not a \"key = value\" line";
  const std::string_view key = trim(line.substr(0, equals));
  const std::string_view value = trim(line.substr(equals + 1));
  if (key.empty() || value.empty()) return "not a \"key = value\" line";
  if (key == "zoom") {
    int zoom = 0;
    if (!parseWhole(value, zoom) || zoom < 1 || zoom > kMaxZoom) {
      return "zoom is not a whole number from 1 to 16";
    }
    settings.zoom = zoom;
  } else if (key == "fullscreen") {
    if (!parseYesNo(value, settings.fullScreen)) return "fullscreen is not yes or no";
  } else if (key == "speed") {
    if (!parseSpeed(value, settings.speed)) {
      return "speed is not one of 0.25 0.5 0.75 1 1.5 2 3 4";
    }
  } else if (key == "volume") {
    int volume = 0;
    if (!parseWhole(value, volume) || volume < 0 || volume > 100 || volume % 10 != 0) {
      return "volume is not 0 to 100 in steps of 10";
    }
    settings.volume = volume;
  } else if (key == "mute") {
    if (!parseYesNo(value, settings.muted)) return "mute is not yes or no";
  }
  return nullptr;
}

void reportUnreadable(const char* programName, const std::string& path, const char* why) {
  std::fprintf(stderr, "%s: settings file %s: %s; using the defaults\n", programName, path.c_str(),
               why);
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
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "not a regular file";
  } else {
    size = 0;
    while (size <= kMaxFileSize) {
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

std::string settingsPath() {
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored like an unset one.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome && configHome[0] == '/') return std::string(configHome) + "/kerbo2/settings.conf";
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) {
    const passwd* user = ::getpwuid(::getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || !home[0]) return {};
  return std::string(home) + "/.config/kerbo2/settings.conf";
}

WindowSettings loadSettings(const std::string& path, const char* programName) {
  if (path.empty()) return {};
  char buffer[kMaxFileSize + 1];
  std::size_t size = 0;
  bool missing = false;
  if (const char* why = readFile(path, buffer, size, missing)) {
    if (!missing) reportUnreadable(programName, path, why);
    return {};
  }
  WindowSettings settings;
  const std::string_view text(buffer, size);
  int lineNumber = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    if (const char* why = applyLine(line, settings)) {
      std::fprintf(stderr, "%s: settings file %s line %d: %s; using the defaults\n", programName,
                   path.c_str(), lineNumber, why);
      return {};
    }
  }
  return settings;
}

bool saveSettings(const std::string& path, const WindowSettings& settings,
                  const char* programName) {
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

  // The speeds are short decimals, which %g writes as to_chars would.
  char speed[32];
  std::snprintf(speed, sizeof speed, "%g", settings.speed);
  char text[256];
  const int length = std::snprintf(text, sizeof text,
                                   "# kerbo2 window settings, rewritten when they change\n"
                                   "zoom = %d\n"
                                   "fullscreen = %s\n"
                                   "speed = %s\n"
                                   "volume = %d\n"
                                   "mute = %s\n",
                                   settings.zoom, settings.fullScreen ? "yes" : "no", speed,
                                   settings.volume, settings.muted ? "yes" : "no");
  if (length < 0 || length >= static_cast<int>(sizeof text)) return fail(EOVERFLOW);

  // Replaced whole, as the saved game is: a kill or a full disk keeps the old settings.
  FileReplacement file;
  int error = file.open(path);
  if (!error) error = file.write(text, static_cast<std::size_t>(length));
  if (!error) error = file.commit();
  if (error) return fail(error);
  return true;
}

}  // namespace console::window
