#include "play/play.h"

namespace play {

PlayExit runPlayLoop(console::ConsoleDevice& con, playfield::Playfield&, shell::GameProgress&,
                     const shell::KeySettings&, PlayState&) {
  for (;;) {
    if (con.readKeyCode() == console::KeyCode::ordinary(27)) {
      con.clearScreen();
      return PlayExit::quitToTitle;
    }
    con.pacePlay(kPassesPerSecond);
  }
}

}  // namespace play
