// The records the playfield, play and the shell share: the progress kept from level to level
// and the values of play that live for the whole run.
#pragma once

#include <cstdint>

#include "console/keys.h"

namespace playfield {

// The only values that pass from level to level and into the saved game.
struct GameProgress {
  float levelNumber = 0;
  float lives = 0;
  float score = 0;
};

// The values of play that live for the whole run; level start and level drawing set some.
struct PlayState {
  console::KeyCode currentKey;  // the key this pass handles
  float timeTickArmed = 0;
  float timeTickDue = 0;  // clock reading at which the next TIME tick is due
  float playerX = 0;      // top-left pixel of the player's cell
  float playerY = 0;
  float lastDirection = 0;  // 0 none, 1 left, 2 right
  float slideStep = 0;      // the key of this pass was injected by ice
  float fallCounter = 0;
  float hurtCounter = 0;
  float springCounter = 0;
  float slideLeftCounter = 0;
  float slideRightCounter = 0;
  std::int16_t invincible = 0;
  std::int16_t cheatUsed = 0;
  float life = 0;
  float lifeBarEnd = 0;
  float timeLeft = 0;
  std::int16_t scrollOffset = 0;  // window offset in map columns
  float nextColumn = 0;           // the map column just right of the window
};

}  // namespace playfield
