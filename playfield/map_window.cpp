/*
 * Draws the map as a window of 32 columns, 10 pixels each, and scrolls it by shifting the pixels
 * already on screen and drawing just the column that enters. drawLevelWindow() paints the first
 * window and places the player; the scroll functions then rely on `nextColumn`, which startLevel()
 * sets to 33 and which stays the map column just right of the window. Because the screen itself is
 * copied, pickups already taken stay gone while in view.
 */
#include "playfield/level_table.h"
#include "playfield/playfield.h"

namespace playfield {

namespace {

constexpr int kWindowColumns = 32;
constexpr int kWindowTop = 9;
constexpr int kEnteringX = 310;

// The sprite a map character stands for; false for a space or an unknown character.
bool spriteFor(char c, Sprite& sprite) {
  switch (c) {
    case 'A':
      sprite = stoneSprite;
      return true;
    case 'G':
      sprite = grassSprite;
      return true;
    case 'I':
      sprite = iceSprite;
      return true;
    case 'L':
      sprite = lavaSprite;
      return true;
    case 'S':
      sprite = spikesSprite;
      return true;
    case 'W':
      sprite = waterSprite;
      return true;
    case '2':
      sprite = deepWaterSprite;
      return true;
    case 'C':
      sprite = coinSprite;
      return true;
    case 'H':
      sprite = heartSprite;
      return true;
    case 'F':
      sprite = fruitSprite;
      return true;
    case 'B':
      sprite = springSprite;
      return true;
    case 'P':
      sprite = playerSprite;
      return true;
    // `sprite` stays unset here, so callers must test the result before using it.
    default:
      return false;
  }
}

float rowY(int row) { return static_cast<float>(kWindowTop + 10 * (row - 1)); }

// Clears the entering column at `x` and draws map column `column` into it; `fromLeft` leaves
// out coins and the start cell, which never come back from the left.
void drawEnteringColumn(console::ConsoleDevice& con, const Playfield& field, float x, int column,
                        bool fromLeft) {
  for (int row = 1; row <= kMapRows; ++row) {
    con.placeBlock(x, rowY(row), field.sprites[blankSprite], console::PlaceAction::copy);
  }
  for (int row = 1; row <= kMapRows; ++row) {
    const char c = field.map.cell(row, column);
    if (fromLeft && (c == 'C' || c == 'P')) continue;
    Sprite sprite;
    if (spriteFor(c, sprite)) con.placeBlock(x, rowY(row), field.sprites[sprite]);
  }
}

}  // namespace

void drawLevelWindow(console::ConsoleDevice& con, Playfield& field, PlayState& play) {
  con.clearScreen();
  for (int row = 1; row <= kMapRows; ++row) {
    for (int column = 1; column <= kWindowColumns; ++column) {
      const char c = field.map.cell(row, column);
      Sprite sprite;
      if (!spriteFor(c, sprite)) continue;
      const auto x = static_cast<float>(10 * (column - 1));
      // The start cell sets the player's position; without one the old position stays, and with
      // several the last one drawn counts.
      if (c == 'P') {
        play.playerX = x;
        play.playerY = rowY(row);
      }
      con.placeBlock(x, rowY(row), field.sprites[sprite]);
    }
  }
}

void scrollRight(console::ConsoleDevice& con, Playfield& field, PlayState& play) {
  con.captureBlock(10, 9, 319, 130, field.scrollBuffer);
  con.placeBlock(0, 9, field.scrollBuffer, console::PlaceAction::copy);
  // The shifted copy covers x = 0 to 309 and leaves the old pixels at 310 to 319, which is why the
  // entering column is blanked before it is drawn.
  drawEnteringColumn(con, field, kEnteringX, console::roundHalfEven(play.nextColumn), false);
  play.nextColumn += 1;
}

void scrollLeft(console::ConsoleDevice& con, Playfield& field, PlayState& play) {
  con.captureBlock(0, 9, 309, 130, field.scrollBuffer);
  con.placeBlock(10, 9, field.scrollBuffer, console::PlaceAction::copy);
  // The window is 32 columns wide, so the column to its left is `nextColumn` - 33: after one
  // scroll right, 34 - 33 gives column 1.
  drawEnteringColumn(con, field, 0, console::roundHalfEven(play.nextColumn) - 33, true);
  play.scrollOffset -= 1;
  play.nextColumn -= 1;
}

}  // namespace playfield
