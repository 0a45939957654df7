// Play: the play loop, the player's motion, the tile effects, lives and the closing melt.
#pragma once

#include "console/console.h"
#include "play/play_state.h"
#include "playfield/playfield.h"
#include "shell/records.h"

namespace play {

// Passes of the play loop per second at normal speed; the thresholds of play count passes.
inline constexpr double kPassesPerSecond = 500.0;

// How the play loop was left; the caller carries out what it names.
enum class PlayExit {
  levelCompleted,  // screen cleared, level number raised: start the next level
  lifeLost,        // lives lowered: start the same level again
  skipLevel,       // level number raised by the cheat key: start that level
  quitToTitle,     // Esc: screen cleared, back to the title screen
  saveRequested,   // S: save the game, then run the loop on from the next pass
};

PlayExit runPlayLoop(console::ConsoleDevice& con, playfield::Playfield& field,
                     shell::GameProgress& progress, const shell::KeySettings& keys,
                     PlayState& play);

// Smears the screen downwards with 3,000 random squares; Esc ends the program.
inline constexpr int kMeltBlockCapacity = 6002;
void meltScreen(console::ConsoleDevice& con, console::SpriteBlock& meltBlock);

}  // namespace play
