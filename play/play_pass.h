// The steps of one play pass, shared by the files of play/ and by tests and benchmarks.
#pragma once

#include <optional>

#include "console/console.h"
#include "play/play.h"
#include "playfield/playfield.h"

namespace play {

// Values of `lastDirection` after a step.
inline constexpr float kDirectionLeft = 1;
inline constexpr float kDirectionRight = 2;

// Whether a step lets the pass go on to its next step.
enum class Flow { goOn, endPass };

// One pass of the play loop, unpaced: returns the exit it takes, or nothing when the pass
// ends with the player still in the level.
std::optional<PlayExit> playPass(console::ConsoleDevice& con, playfield::Playfield& field,
                                 GameProgress& progress, const KeySettings& keys, PlayState& play);

// Arms the TIME deadline 0.8 s ahead when none is pending, and shows TIME once it is due.
void tickTime(console::ConsoleDevice& con, PlayState& play);
// Takes at most one key from the queue, upper-cased, as the key of the pass.
void readKey(console::ConsoleDevice& con, PlayState& play);
// True when two key codes are equal character for character; an empty code matches only an
// empty one.
inline bool sameKey(const console::KeyCode& a, const console::KeyCode& b) {
  return a.view() == b.view();
}

// The palette index at (dx, dy) from the player's top-left pixel; -1 off the screen.
inline int probe(const console::ConsoleDevice& con, const PlayState& play, float dx, float dy) {
  return con.readPixel(play.playerX + dx, play.playerY + dy);
}

// ---- Motion.
void erasePlayerCell(console::ConsoleDevice& con, const playfield::Playfield& field,
                     const PlayState& play);
void stepLeft(console::ConsoleDevice& con, playfield::Playfield& field, PlayState& play);
void stepRight(console::ConsoleDevice& con, playfield::Playfield& field, PlayState& play);
void applyGravity(console::ConsoleDevice& con, const playfield::Playfield& field, PlayState& play);
void jump(console::ConsoleDevice& con, const playfield::Playfield& field, PlayState& play);

// ---- Tile effects.
void applyHazard(console::ConsoleDevice& con, PlayState& play);
Flow takePickupsBelow(console::ConsoleDevice& con, const playfield::Playfield& field,
                      GameProgress& progress, PlayState& play);
void applyWater(const console::ConsoleDevice& con, PlayState& play);
void applySpring(const console::ConsoleDevice& con, const KeySettings& keys, PlayState& play);
void applyIce(const console::ConsoleDevice& con, const KeySettings& keys, PlayState& play);
Flow takePickupsAbove(console::ConsoleDevice& con, const playfield::Playfield& field,
                      GameProgress& progress, PlayState& play);
void loseLifePoint(console::ConsoleDevice& con, PlayState& play);
void addLifePoints(console::ConsoleDevice& con, PlayState& play);

// ---- Lives and progression.
void checkTimeOut(PlayState& play);
bool checkLevelExit(console::ConsoleDevice& con, GameProgress& progress, const PlayState& play);
bool checkLifeLost(GameProgress& progress, const PlayState& play);

}  // namespace play
