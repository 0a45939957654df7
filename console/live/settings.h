// The player's settings, kept between runs in a small text file of `key = value` lines: zoom,
// full screen, play speed, volume, mute and the key repeat. Every back end with a player keeps the
// same file; what the shortcuts do to the values is console/live/shortcut_controller.h's, what fits
// the screen each back end's own. The key bindings are not among them: they reset at every start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/files/kept_paths.h"
#include "console/keys.h"

namespace console::live {

// The play speeds the speed keys step through.
inline constexpr double kPlaySpeeds[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};
// The next speed down (`faster` false) or up from `current`, held at the ends.
double nextPlaySpeed(double current, bool faster);

// The volume keys' steps, in percent.
inline constexpr int kVolumeStep = 10;
// The gain of the sound at a volume in percent: a square, so that the steps sound even.
inline double gainOfVolume(int volume, bool muted) {
  return muted ? 0.0 : (volume / 100.0) * (volume / 100.0);
}

inline constexpr int kMaxZoom = 16;

// A settings file is a handful of short lines; a larger one is not one of ours.
inline constexpr std::size_t kSettingsFileLimit = 4096;

struct Settings {
  // Whole-factor zoom of the 320x200 picture, 1 to kMaxZoom (a back end shows no more than
  // fits its screen).
  int zoom = 1;
  bool fullScreen = false;
  // One of kPlaySpeeds.
  double speed = 1.0;
  // Percent in steps of kVolumeStep, 0 to 100.
  int volume = 100;
  bool muted = false;
  // The key repeat: the first repeat after a press, and the full pace, in milliseconds.
  int repeatDelayMs = RepeatTiming{}.delayMs;
  int repeatIntervalMs = RepeatTiming{}.intervalMs;

  RepeatTiming repeatTiming() const { return {repeatDelayMs, repeatIntervalMs}; }
  bool operator==(const Settings&) const = default;
};

struct LoadedSettings {
  Settings settings;
  // False when a file is there that could not be read (no permission, not a regular file, too
  // large): it may hold what the player wants kept, so it is not replaced.
  bool replaceable = true;
};

// Reads the settings file. A missing file gives the defaults silently. A line that does not
// parse or holds a value out of range is skipped and the others are kept, with one line on
// standard error for all such lines; a file that cannot be read gives the defaults and one
// line. A key it does not know (a later version's) is not used, with one line on standard
// error for all of them, and is kept at the next rewrite. Lines end in LF, CR LF or CR, and a
// byte-order mark before the first key is no part of it.
LoadedSettings loadSettings(const std::string& path, const char* programName);
// The same for a file's text read elsewhere (`path` names it in the lines): what loadSettings
// makes of a file holding `text`.
LoadedSettings settingsOfText(std::string_view text, const std::string& path,
                              const char* programName);
// A file that is there but cannot be read, and why: the defaults, one line, not replaceable.
LoadedSettings unreadableSettings(const std::string& path, const char* why,
                                  const char* programName);

// Rewrites the settings file, read again as it is now: only the lines of the values that
// changed since `known` (the values last read or written) are rewritten, or added where the
// file lacks them, and nothing at all is written when none changed; without `known`, every
// value the file holds otherwise is rewritten and every key it lacks added. Comments, keys this
// version does not know and another program's change to another key stay. A symbolic link is
// kept and the file it leads to rewritten where console::keptFilePlace allows, when it holds
// only settings lines; otherwise it is left as it is. The file is replaced whole, as
// console::FileReplacement does (the folder created 0700 when missing, the mode and owner of
// the file kept). On failure the old file stays as it was, no new file is left, one line goes
// to standard error and the result is false.
bool saveSettings(const std::string& path, const Settings& settings, const char* programName,
                  const Settings* known = nullptr);

// What saveSettings writes over a file holding `file` (none when there is no file): `text`, or
// empty when the file stays as it is. Returns why it cannot be rewritten (the file, or what it
// would become, is too large), or null.
const char* rewriteSettingsText(std::optional<std::string_view> file, const Settings& settings,
                                const Settings* known, std::string& text);

}  // namespace console::live
