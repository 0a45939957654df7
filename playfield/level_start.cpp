#include "playfield/playfield.h"

namespace playfield {

LevelStartOutcome startLevel(console::ConsoleDevice& con, Playfield& field,
                             shell::GameProgress& progress, play::PlayState& play) {
  loadLevel(con, field, progress, play);
  drawLevelWindow(con, field, play);
  return LevelStartOutcome::play;
}

void showTime(console::ConsoleDevice&, play::PlayState&) {}

}  // namespace playfield
