// The window's own settings, kept between runs in a small text file: zoom, full screen, play
// speed, volume and mute. The key bindings are not among them: they reset at every start.
#pragma once

#include <string>

namespace console::window {

struct WindowSettings {
  // Whole-factor zoom of the 320x200 picture in a window, 1 to 16.
  int zoom = 1;
  bool fullScreen = false;
  // One of kPlaySpeeds.
  double speed = 1.0;
  // Percent in steps of 10, 0 to 100; the sound's gain is (volume / 100) squared.
  int volume = 100;
  bool muted = false;

  bool operator==(const WindowSettings&) const = default;
};

// $XDG_CONFIG_HOME/kerbo2/settings.conf when XDG_CONFIG_HOME is an absolute path, otherwise
// ~/.config/kerbo2/settings.conf; empty when there is no home folder either.
std::string settingsPath();

// Reads the settings file. A missing file gives the defaults silently; a file that cannot be
// read, is not a regular file, is too large or holds a line that does not parse or a value out
// of range gives the defaults and one line on standard error. Keys it does not know are
// skipped, so a later version's file still loads.
WindowSettings loadSettings(const std::string& path, const char* programName);

// Writes the settings file whole, as console::FileReplacement does (the folder created 0700
// when missing). On failure the old file stays as it was, no new file is left, one line goes
// to standard error and the result is false.
bool saveSettings(const std::string& path, const WindowSettings& settings, const char* programName);

}  // namespace console::window
