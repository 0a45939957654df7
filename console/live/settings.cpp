#include "console/live/settings.h"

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
#include <optional>
#include <string_view>
#include <vector>

#include "console/files/file_replacement.h"
#include "console/files/line_file.h"

namespace console::live {

namespace {

// One key of the file, in the order the file is written: a whole number in a range (in steps),
// yes or no, or a play speed.
struct SettingKey {
  std::string_view name;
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

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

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
    if (length < 0 || static_cast<std::size_t>(length) >= whySize) break;
    length += std::snprintf(why + length, whySize - static_cast<std::size_t>(length), " %g", known);
  }
  return false;
}

// The key of a `key = value` line (empty for a comment, a blank line or a line without one).
std::string_view keyOf(std::string_view line) {
  line = trim(line);
  const auto equals = line.find('=');
  if (line.empty() || line[0] == '#' || equals == std::string_view::npos) return {};
  return trim(line.substr(0, equals));
}

const SettingKey* knownKey(std::string_view name) {
  for (const SettingKey& key : kKeys) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

enum class LineRead { applied, refused, unknownKey };

// Applies one `key = value` line; refused, with why in `why`, when it is not one or its value
// is not valid. A key the game does not know is kept in the file but not used.
LineRead applyLine(std::string_view line, Settings& settings, char* why, std::size_t whySize) {
  const auto equals = line.find('=');
  const std::string_view name = trim(line.substr(0, equals));
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : trim(line.substr(equals + 1));
  if (name.empty() || value.empty()) {
    std::snprintf(why, whySize, "not a \"key = value\" line");
    return LineRead::refused;
  }
  const SettingKey* key = knownKey(name);
  if (!key) {
    std::snprintf(why, whySize, "unknown key %s", printableText(name, 40).c_str());
    return LineRead::unknownKey;
  }
  return readValue(*key, value, settings, why, whySize) ? LineRead::applied : LineRead::refused;
}

// A byte-order mark some editors put first; it is no part of the first key, and is kept.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The lines of the file's text, each with the end it had (LF, CR LF, a lone CR, or none at
// the end of the file).
struct TextLine {
  std::string_view text, end;
};
std::vector<TextLine> splitLines(std::string_view text) {
  std::vector<TextLine> lines;
  while (!text.empty()) {
    const std::size_t at = std::min(text.find_first_of("\r\n"), text.size());
    std::size_t endLength = at == text.size() ? 0 : 1;
    if (endLength && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
      endLength = 2;
    lines.push_back({text.substr(0, at), text.substr(at, endLength)});
    text.remove_prefix(at + endLength);
  }
  return lines;
}

// Whether every line of `text` is a blank line, a comment or a `key = value` line.
bool isSettingsText(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  for (const TextLine& line : splitLines(text)) {
    const std::string_view shown = trim(line.text);
    if (!shown.empty() && shown[0] != '#' && keyOf(shown).empty()) return false;
  }
  return true;
}

// The text of a value as the file holds it.
std::string valueText(const SettingKey& key, const Settings& settings) {
  char value[32];
  if (key.whole) {
    std::snprintf(value, sizeof value, "%d", settings.*key.whole);
  } else if (key.yesNo) {
    std::snprintf(value, sizeof value, "%s", settings.*key.yesNo ? "yes" : "no");
  } else {
    *std::to_chars(value, value + sizeof value - 1, settings.*key.speed).ptr = '\0';
  }
  return value;
}

bool sameValue(const SettingKey& key, const Settings& a, const Settings& b) {
  if (key.whole) return a.*key.whole == b.*key.whole;
  if (key.yesNo) return a.*key.yesNo == b.*key.yesNo;
  return a.*key.speed == b.*key.speed;
}

// Reads the whole file into `buffer` (at most kSettingsFileLimit bytes); returns why it could not,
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
    while (size <= kSettingsFileLimit) {
      const ssize_t n = ::read(fd, buffer + size, kSettingsFileLimit + 1 - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      size += static_cast<std::size_t>(n);
    }
    if (!why && size > kSettingsFileLimit) why = "too large";
  }
  ::close(fd);
  return why;
}

}  // namespace

double nextPlaySpeed(double current, bool faster) {
  constexpr int count = static_cast<int>(std::size(kPlaySpeeds));
  int nearest = 0;
  for (int i = 1; i < count; ++i) {
    if (std::fabs(kPlaySpeeds[i] - current) < std::fabs(kPlaySpeeds[nearest] - current))
      nearest = i;
  }
  const int next = faster ? nearest + 1 : nearest - 1;
  return kPlaySpeeds[std::clamp(next, 0, count - 1)];
}

LoadedSettings loadSettings(const std::string& path, const char* programName) {
  if (path.empty()) return {};
  char buffer[kSettingsFileLimit + 1];
  std::size_t size = 0;
  bool missing = false;
  if (const char* why = readFile(path, buffer, size, missing)) {
    if (missing) return {};
    return unreadableSettings(path, why, programName);
  }
  return settingsOfText({buffer, size}, path, programName);
}

LoadedSettings unreadableSettings(const std::string& path, const char* why,
                                  const char* programName) {
  std::fprintf(stderr, "%s: settings file %s: %s; using the defaults and leaving it as it is\n",
               programName, path.c_str(), why);
  return {Settings{}, false};
}

LoadedSettings settingsOfText(std::string_view text, const std::string& path,
                              const char* programName) {
  if (text.size() > kSettingsFileLimit) return unreadableSettings(path, "too large", programName);
  LoadedSettings loaded;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Bad lines make one line on standard error, and so do keys the game does not know.
  struct Report {
    int count = 0;
    int firstLine = 0;
    char firstWhy[128] = "";
  } refused, unknown;
  int lineNumber = 0;
  for (const TextLine& textLine : splitLines(text)) {
    const std::string_view line = trim(textLine.text);
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    char why[128];
    const LineRead read = applyLine(line, loaded.settings, why, sizeof why);
    if (read == LineRead::applied) continue;
    Report& report = read == LineRead::refused ? refused : unknown;
    if (report.count++ == 0) {
      report.firstLine = lineNumber;
      std::memcpy(report.firstWhy, why, sizeof why);
    }
  }
  if (refused.count == 1) {
    std::fprintf(stderr, "%s: settings file %s line %d: %s; the line is skipped\n", programName,
                 path.c_str(), refused.firstLine, refused.firstWhy);
  } else if (refused.count > 1) {
    std::fprintf(stderr, "%s: settings file %s line %d: %s; it and %d more bad lines are skipped\n",
                 programName, path.c_str(), refused.firstLine, refused.firstWhy, refused.count - 1);
  }
  if (unknown.count == 1) {
    std::fprintf(stderr, "%s: settings file %s line %d: %s; it is kept but not used\n", programName,
                 path.c_str(), unknown.firstLine, unknown.firstWhy);
  } else if (unknown.count > 1) {
    std::fprintf(stderr,
                 "%s: settings file %s line %d: %s; it and %d more unknown keys are kept but not "
                 "used\n",
                 programName, path.c_str(), unknown.firstLine, unknown.firstWhy, unknown.count - 1);
  }
  return loaded;
}

bool saveSettings(const std::string& path, const Settings& settings, const char* programName,
                  const Settings* known) {
  const auto fail = [&](const char* why) {
    std::fprintf(stderr, "%s: cannot save the settings to %s: %s\n", programName, path.c_str(),
                 why);
    return false;
  };
  const auto leave = [&](const char* why) {
    std::fprintf(stderr, "%s: cannot save the settings to %s: %s; it is left as it is\n",
                 programName, path.c_str(), why);
    return false;
  };
  if (path.empty() || path.find('/') == std::string::npos) {
    std::fprintf(stderr, "%s: cannot save the settings: no home folder\n", programName);
    return false;
  }
  // Values that end where they were touch nothing, not even a missing folder.
  if (known && settings == *known) return true;
  // A linked settings file (a player's dotfiles) is rewritten where it is, and the link kept,
  // where that is safe (see keptFilePlace).
  const KeptFilePlace place = keptFilePlace(path);
  if (place.refusal != LinkRefusal::none) return leave(linkRefusalText(place.refusal));

  // Replaced whole, as the saved game is: a kill or a full disk keeps the old settings. The
  // folder is locked before the file is read again, so that what another program wrote
  // meanwhile is kept, and two programs' rewrites take turns.
  FileReplacement file;
  if (const int error = file.open(place.path)) return fail(std::strerror(error));
  char buffer[kSettingsFileLimit + 1];
  std::size_t size = 0;
  bool missing = false;
  if (const char* why = readFile(place.path, buffer, size, missing); why && !missing)
    return place.linked ? leave(why) : fail(why);
  // What a link leads to is rewritten only when it is a settings file.
  if (place.linked && !missing && !isSettingsText({buffer, size}))
    return leave("it links to a file that is not a settings file");
  std::string text;
  if (const char* why = rewriteSettingsText(
          missing ? std::nullopt : std::optional<std::string_view>({buffer, size}), settings, known,
          text))
    return fail(why);
  if (text.empty()) return true;
  int error = file.write(text.data(), text.size());
  if (!error) error = file.commit();
  if (error) return fail(std::strerror(error));
  return true;
}

const char* rewriteSettingsText(std::optional<std::string_view> file, const Settings& settings,
                                const Settings* known, std::string& text) {
  text.clear();
  const std::string_view old = file.value_or(std::string_view());
  if (old.size() > kSettingsFileLimit) return "too large";
  // Values that end where they were (a zoom key at the largest zoom) write nothing at all.
  if (known && settings == *known) return nullptr;

  // Only the lines of the values this program changed are rewritten, or added where the file
  // lacks them (without `known`: every value that differs, and every key the file lacks);
  // everything else, keys this version does not know and comments among them, stays as it was.
  std::string_view body = old;
  if (body.starts_with(kByteOrderMark)) {
    text = kByteOrderMark;
    body.remove_prefix(kByteOrderMark.size());
  }
  std::vector<TextLine> lines = splitLines(body);
  if (lines.empty()) text += "# kerbo2 settings, rewritten when they change\n";
  const std::string_view lineEnd = lines.empty() || lines[0].end.empty() ? "\n" : lines[0].end;
  std::vector<std::string> rewritten(lines.size());
  std::string added;
  for (const SettingKey& key : kKeys) {
    const std::string value = valueText(key, settings);
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (keyOf(lines[i].text) == key.name) last = i;
    }
    const std::string line = std::string(key.name) + " = " + value;
    if (known && sameValue(key, settings, *known)) continue;
    if (last == lines.size()) {
      added += line;
      added += lineEnd;
      continue;
    }
    const std::string_view current = trim(lines[last].text.substr(lines[last].text.find('=') + 1));
    if (known || current != value) rewritten[last] = line;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += rewritten[i].empty() ? lines[i].text : rewritten[i];
    // The last line gets an end when keys follow it.
    text +=
        lines[i].end.empty() && i + 1 == lines.size() && !added.empty() ? lineEnd : lines[i].end;
  }
  text += added;
  if (file && text == old) {
    text.clear();
    return nullptr;
  }
  if (text.size() > kSettingsFileLimit) {
    text.clear();
    return "it would be larger than 4 KiB";
  }
  return nullptr;
}

}  // namespace console::live
