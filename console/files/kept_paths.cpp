#include "console/files/kept_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace console {

namespace {

// The folder a variable names when it is an absolute path (a relative one counts as unset),
// otherwise `fallback` under the home folder; empty when there is no home folder either.
std::string baseFolder(const char* variable, const char* fallback) {
  const char* set = std::getenv(variable);
  if (set && set[0] == '/') return set;
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) {
    const passwd* user = ::getpwuid(::getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || !home[0]) return {};
  return std::string(home) + "/" + fallback;
}

}  // namespace

std::string savedGamePath() {
  const std::string base = baseFolder("XDG_DATA_HOME", ".local/share");
  return base.empty() ? base : base + "/kerbo2/SAVED.BAS";
}

std::string settingsPath() {
  const std::string base = baseFolder("XDG_CONFIG_HOME", ".config");
  return base.empty() ? base : base + "/kerbo2/settings.conf";
}

}  // namespace console
