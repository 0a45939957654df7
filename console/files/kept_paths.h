// Where the files a player owns are kept: the saved game in the data folder, the settings in
// the configuration folder (the XDG base folders, or their defaults under the home folder).
#pragma once

#include <string>

namespace console {

// $XDG_DATA_HOME/kerbo2/SAVED.BAS when XDG_DATA_HOME is an absolute path, otherwise
// ~/.local/share/kerbo2/SAVED.BAS; empty when there is no home folder either.
std::string savedGamePath();
// $XDG_CONFIG_HOME/kerbo2/settings.conf when XDG_CONFIG_HOME is an absolute path, otherwise
// ~/.config/kerbo2/settings.conf; empty when there is no home folder either.
std::string settingsPath();

}  // namespace console
