#include <cmath>

#include "play/play.h"

namespace play {

namespace {

// The melt's step number: the line an error report's box names for a failed step.
constexpr int kMeltLine = 900;
constexpr int kMeltSquares = 3000;
// Squares a second: the 3,000 squares take about two seconds.
constexpr double kMeltSquaresPerSecond = 1500;
constexpr int kMeltSide = 49;
constexpr int kMeltXChoices = 271;
constexpr int kMeltYChoices = 150;

// A fresh random whole number from 0 to `choices` - 1, reseeded from the clock.
float clockRandom(console::ConsoleDevice& con, int choices) {
  con.seedRandom(con.clockSeconds());
  return static_cast<float>(std::floor(static_cast<double>(con.nextRandom()) * choices));
}

}  // namespace

void meltScreen(console::ConsoleDevice& con, console::SpriteBlock& meltBlock) {
  const console::KeyCode escape = console::KeyCode::ordinary(27);
  for (int square = 0; square < kMeltSquares; ++square) {
    con.step(kMeltLine);
    const float x = clockRandom(con, kMeltXChoices);
    const float y = clockRandom(con, kMeltYChoices);
    con.captureBlock(x, y, x + (kMeltSide - 1), y + (kMeltSide - 1), meltBlock);
    con.placeBlock(x, y + 1, meltBlock, console::PlaceAction::copy);
    if (con.readKeyCode() == escape) con.endProgram();
    con.pace(kMeltSquaresPerSecond);
  }
}

}  // namespace play
