// The playfield: the level catalogue, the map window with its scrolling, and level start with
// the status line.
#pragma once

#include <array>
#include <string_view>

#include "console/console.h"
#include "playfield/records.h"
#include "playfield/sprites.h"

namespace playfield {

inline constexpr int kRowStoreSize = 38;
inline constexpr int kScrollBufferCapacity = 45602;
inline constexpr int kBannerBackdropCapacity = 20402;

// The loaded level: rows 1..12 of the store hold the map, the others stay empty.
struct LevelMap {
  std::array<std::string_view, kRowStoreSize> rows{};
  std::string_view levelName;

  // The map character at 1-based (row, column); a space beyond a row's ends.
  char cell(int row, int column) const {
    if (row < 0 || row >= kRowStoreSize || column < 1) return ' ';
    const std::string_view r = rows[row];
    return column <= static_cast<int>(r.size()) ? r[column - 1] : ' ';
  }
};

// What the map window needs: the sprites, the loaded map and the buffers of the scroll step
// and the banner.
struct Playfield {
  TileSpriteBank sprites;
  LevelMap map;
  console::SpriteBlock scrollBuffer{kScrollBufferCapacity};
  console::SpriteBlock bannerBackdrop{kBannerBackdropCapacity};
};

// Loads the level `progress.levelNumber` rounds to: 1..12 load, 0 or above 12 keep the last
// map, a negative number is error 5. Applies the level's extra to `play` or `progress`.
void loadLevel(console::ConsoleDevice& con, Playfield& field, GameProgress& progress,
               PlayState& play);

// Clears the screen and draws window columns 1..32; puts the player at the "P" cell.
void drawLevelWindow(console::ConsoleDevice& con, Playfield& field, PlayState& play);
// Moves the strip one cell left and draws map column `nextColumn` at the right edge.
void scrollRight(console::ConsoleDevice& con, Playfield& field, PlayState& play);
// Moves the strip one cell right and draws the column left of the window (no coins, no "P").
void scrollLeft(console::ConsoleDevice& con, Playfield& field, PlayState& play);

enum class LevelStartOutcome { play, gameOver };
// Loads and draws the level, resets the values of a new life, draws the status line, and
// either shows the banner and waits for the space bar or reports the game over (no lives).
LevelStartOutcome startLevel(console::ConsoleDevice& con, Playfield& field, GameProgress& progress,
                             PlayState& play);
// Prints "TIME:" with `timeLeft`, then lowers it by 1.
void showTime(console::ConsoleDevice& con, PlayState& play);

}  // namespace playfield
