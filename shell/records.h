// The program-wide records every screen of the game shares.
#pragma once

#include "console/keys.h"

namespace shell {

// The three key codes play uses, upper-cased; arrows and space at every program start.
struct KeySettings {
  console::KeyCode rightBinding = console::KeyCode::extended('M');
  console::KeyCode leftBinding = console::KeyCode::extended('K');
  console::KeyCode jumpBinding = console::KeyCode::ordinary(' ');
};

// The only values that pass from level to level and into the saved game.
struct GameProgress {
  float levelNumber = 0;
  float lives = 0;
  float score = 0;
};

}  // namespace shell
