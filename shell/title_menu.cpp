#include "shell/shell.h"

namespace shell {

MenuChoice showTitleScreen(console::ConsoleDevice& con, Game&) {
  for (;;) {
    if (con.readKeyCode() == console::KeyCode::ordinary(13)) return MenuChoice::playGame;
    con.pace(60);
  }
}

void clearMenuPanel(console::ConsoleDevice&) {}

}  // namespace shell
