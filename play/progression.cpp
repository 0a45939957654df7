// The tests that end a life or a level: TIME run out, the exit at the right edge, no life left.
#include "play/play_pass.h"

namespace play {

namespace {

constexpr float kExitX = 310;

}  // namespace

void checkTimeOut(PlayState& play) {
  if (play.timeLeft == 0) play.life = 0;
}

bool checkLevelExit(console::ConsoleDevice& con, GameProgress& progress, const PlayState& play) {
  if (play.playerX < kExitX) return false;
  con.clearScreen();
  progress.levelNumber += 1;
  return true;
}

bool checkLifeLost(GameProgress& progress, const PlayState& play) {
  // Below 0 too: a hazard point taken after water or "*" must not leave the player alive.
  if (play.life > 0) return false;
  progress.lives -= 1;
  return true;
}

}  // namespace play
