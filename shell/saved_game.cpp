#include "shell/shell.h"

namespace shell {

std::string savedGamePath() { return {}; }
void saveGame(console::ConsoleDevice&, Game&) {}
void loadSavedGame(console::ConsoleDevice&, GameProgress&) {}

}  // namespace shell
