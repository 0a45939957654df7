// Play: the play loop, the player's motion, the tile effects, lives and the closing melt.
#pragma once

#include "console/console.h"
#include "playfield/playfield.h"

namespace play {

using playfield::GameProgress;
using playfield::PlayState;

// The three key codes play uses, upper-cased; arrows and space at every program start.
struct KeySettings {
  console::KeyCode rightBinding = console::KeyCode::extended('M');
  console::KeyCode leftBinding = console::KeyCode::extended('K');
  console::KeyCode jumpBinding = console::KeyCode::ordinary(' ');
};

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

// The play loop's resume point: between two passes, the game can go on from its records alone.
inline constexpr int kPlayPassPoint = 2;

PlayExit runPlayLoop(console::ConsoleDevice& con, playfield::Playfield& field,
                     GameProgress& progress, const KeySettings& keys, PlayState& play);

// Smears the screen downwards with 3,000 random squares; Esc ends the program.
inline constexpr int kMeltBlockCapacity = 6002;
void meltScreen(console::ConsoleDevice& con, console::SpriteBlock& meltBlock);

}  // namespace play
