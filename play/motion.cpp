// The player's steps, falls and jumps, decided by reading single screen pixels around it.
#include "play/play_pass.h"

namespace play {

namespace {

using playfield::Sprite;

constexpr float kCell = 10;
constexpr float kLeftScrollX = 20;
constexpr float kRightScrollX = 150;
constexpr std::int16_t kLastScrollOffset = 83;  // the window then ends with the map's last column
constexpr float kFallPasses = 175;

// Exclusive-or shows the sprite's own colours only where the screen holds colour 0; copy mode
// overwrites whatever is there.
void drawPlayer(console::ConsoleDevice& con, const playfield::Playfield& field,
                const PlayState& play, Sprite sprite,
                console::PlaceAction action = console::PlaceAction::exclusiveOr) {
  con.placeBlock(play.playerX, play.playerY, field.sprites[sprite], action);
}

void playStepTone(console::ConsoleDevice& con, const PlayState& play) {
  // A step that ice pushed the player into is silent.
  if (play.slideStep == 0) con.playTone(200, 0.4f);
}

}  // namespace

void erasePlayerCell(console::ConsoleDevice& con, const playfield::Playfield& field,
                     const PlayState& play) {
  drawPlayer(con, field, play, playfield::blankSprite, console::PlaceAction::copy);
}

void stepLeft(console::ConsoleDevice& con, playfield::Playfield& field, PlayState& play) {
  // Only colour 0 is free to enter. The -1 read off the screen blocks the step too, as at playerX
  // 0, where the probe falls on x = -3.
  if (probe(con, play, -3, 3) != 0) return;
  playStepTone(con, play);
  erasePlayerCell(con, field, play);
  // At x = 20 the map moves instead of the player: playerX becomes 30 and the step below brings it
  // back to 20. The erase must come first, or the player's image would shift along with the strip.
  if (play.playerX == kLeftScrollX && play.scrollOffset > 0) {
    playfield::scrollLeft(con, field, play);
    play.playerX = kLeftScrollX + kCell;
  }
  play.playerX -= kCell;
  // The first step after a turn shows the plain sprite; further steps the same way show the facing
  // one.
  drawPlayer(
      con, field, play,
      play.lastDirection == kDirectionLeft ? playfield::playerLeftSprite : playfield::playerSprite);
  play.lastDirection = kDirectionLeft;
  play.slideStep = 0;
}

void stepRight(console::ConsoleDevice& con, playfield::Playfield& field, PlayState& play) {
  if (probe(con, play, 13, 3) != 0) return;
  playStepTone(con, play);
  erasePlayerCell(con, field, play);
  if (play.playerX >= kRightScrollX && play.scrollOffset != kLastScrollOffset) {
    playfield::scrollRight(con, field, play);
    play.playerX = kRightScrollX - kCell;
    // scrollRight() leaves the offset to its caller, whereas scrollLeft() lowers it itself.
    play.scrollOffset += 1;
  }
  play.playerX += kCell;
  drawPlayer(con, field, play,
             play.lastDirection == kDirectionRight ? playfield::playerRightSprite
                                                   : playfield::playerSprite);
  play.lastDirection = kDirectionRight;
  play.slideStep = 0;
}

void applyGravity(console::ConsoleDevice& con, const playfield::Playfield& field, PlayState& play) {
  if (probe(con, play, 3, 15) != 0) return;
  play.fallCounter += 1;
  // Passes over a free cell add up, and passes on ground leave the count as it is. The 175th drops
  // the player one cell, 0.35 s at 500 passes a second.
  if (play.fallCounter != kFallPasses) return;
  erasePlayerCell(con, field, play);
  play.playerY += kCell;
  drawPlayer(con, field, play, playfield::playerSprite);
  play.fallCounter = 0;
  if (probe(con, play, 3, 15) != 0) con.playTone(100, 1);
}

void jump(console::ConsoleDevice& con, const playfield::Playfield& field, PlayState& play) {
  // A ceiling two cells up with a free cell between lifts the player by one cell only.
  if (probe(con, play, 3, -15) != 0 && probe(con, play, 3, -5) == 0) {
    erasePlayerCell(con, field, play);
    play.playerY -= kCell;
    drawPlayer(con, field, play, playfield::playerSprite);
  }
  if (probe(con, play, 3, -15) != 0) return;
  // After a one-cell lift this probe reads the ceiling pixel that was at -15 before, so the lift
  // never runs on into a full jump.
  if (probe(con, play, 3, -5) != 0) return;
  if (probe(con, play, 3, 13) == 0) return;
  erasePlayerCell(con, field, play);
  play.playerY -= 2 * kCell;
  drawPlayer(con, field, play, playfield::playerSprite, console::PlaceAction::copy);
  con.playTone(400, 0.3f);
}

}  // namespace play
