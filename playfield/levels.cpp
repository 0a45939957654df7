#include "playfield/level_table.h"
#include "playfield/playfield.h"

namespace playfield {

namespace {

// The level load's step number: the line an error report's box names for a failed step.
constexpr int kLoadLevelLine = 310;
constexpr int kBonusRoom = 8;
constexpr int kTrapped = 10;
constexpr int kFlatRun = 12;

}  // namespace

void loadLevel(console::ConsoleDevice& con, Playfield& field, GameProgress& progress,
               PlayState& play) {
  con.step(kLoadLevelLine);
  const int n = console::roundHalfEven(progress.levelNumber);
  if (n < 0) {
    con.raiseError(console::ErrorCode::illegalFunctionCall);
    return;
  }
  if (n == 0 || n > kLevelCount) return;
  const LevelData& level = kLevels[n - 1];
  field.map.levelName = level.name;
  for (int row = 1; row <= kMapRows; ++row) field.map.rows[row] = level.rows[row - 1];
  // startLevel() adds 150 afterwards, so this level begins at 450 and the flat run at 40.
  if (n == kBonusRoom) play.timeLeft = 300;
  if (n == kTrapped && play.cheatUsed == 1) progress.lives = 1;
  if (n == kFlatRun) play.timeLeft = -110;
}

}  // namespace playfield
