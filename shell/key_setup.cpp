#include "shell/shell.h"

namespace shell {

void runKeySetup(console::ConsoleDevice&, Game&) {}
void showInstructions(console::ConsoleDevice&, Game&) {}

}  // namespace shell
