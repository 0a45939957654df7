// What the tiles under and over the player do: hazards, pickups, water, springs and ice, each
// recognised by the colour of one pixel of the neighbouring cell.
#include "play/play_pass.h"

namespace play {

namespace {

constexpr float kCell = 10;

// Colours of the probe pixels that name a tile.
constexpr int kHeartColour = 40;   // also lava's pixel under the player's foot
constexpr int kSpikesColour = 15;  // also ice's pixel one row higher
constexpr int kFruitColour = 41;
constexpr int kCoinColour = 44;
constexpr int kWaterColour = 56;
constexpr int kSpringColour = 1;
constexpr int kIceColour = 15;

constexpr float kHurtPasses = 67;
constexpr float kSpringPasses = 100;
constexpr float kSlidePasses = 200;
constexpr float kMaxLifeForFruit = 93;  // fruit never lifts life above 103
constexpr float kCoinPoints = 100;

// The life bar's rows and colours.
constexpr float kBarTop = 144, kBarBottom = 150;
constexpr float kBarColour = 2, kLostBarColour = 7;

// Where the status line's numbers are reprinted.
constexpr float kLivesRow = 21, kScoreRow = 23, kNumberColumn = 13;
constexpr float kLivesColour = 40, kScoreColour = 44;

void printStatusNumber(console::ConsoleDevice& con, float row, float colour, float value) {
  con.setCursor(row, kNumberColumn);
  con.setTextColour(colour);
  con.printNumber(value);
  con.endLine();
}

void addCoin(console::ConsoleDevice& con, GameProgress& progress) {
  progress.score += kCoinPoints;
  printStatusNumber(con, kScoreRow, kScoreColour, progress.score);
  con.playTone(500, 0.3f);
}

// The three tones that follow the coin's cell being cleared.
void playCoinJingle(console::ConsoleDevice& con) {
  con.playTone(2000, 0.2f);
  con.playTone(100, 0.1f);
  con.playTone(500, 0.2f);
}

void addHeart(console::ConsoleDevice& con, GameProgress& progress) {
  con.playTone(300, 0.3f);
  progress.lives += 1;
  printStatusNumber(con, kLivesRow, kLivesColour, progress.lives);
}

void playFruitTones(console::ConsoleDevice& con) {
  con.playTone(300, 0.3f);
  con.playTone(200, 0.4f);
  con.playTone(100, 0.5f);
}

// Moves the player by `dy` into the cell of a pickup, drawn over it in copy mode.
void moveIntoCell(console::ConsoleDevice& con, const playfield::Playfield& field, PlayState& play,
                  float dy) {
  erasePlayerCell(con, field, play);
  play.playerY += dy;
  con.placeBlock(play.playerX, play.playerY, field.sprites[playfield::playerSprite],
                 console::PlaceAction::copy);
}

void clearCellBelow(console::ConsoleDevice& con, const playfield::Playfield& field,
                    const PlayState& play) {
  con.placeBlock(play.playerX, play.playerY + kCell, field.sprites[playfield::blankSprite],
                 console::PlaceAction::copy);
}

// Life points for fruit, unless life is already high: then the pass ends.
Flow eatFruit(console::ConsoleDevice& con, PlayState& play) {
  if (play.life > kMaxLifeForFruit) return Flow::endPass;
  addLifePoints(con, play);
  return Flow::goOn;
}

}  // namespace

void loseLifePoint(console::ConsoleDevice& con, PlayState& play) {
  con.drawBox(play.lifeBarEnd, kBarTop, play.lifeBarEnd, kBarBottom, kLostBarColour,
              console::BoxStyle::filled);
  play.life -= 1;
  play.lifeBarEnd -= 1;
}

void addLifePoints(console::ConsoleDevice& con, PlayState& play) {
  con.drawBox(play.lifeBarEnd, kBarTop, play.lifeBarEnd + 10, kBarBottom, kBarColour,
              console::BoxStyle::filled);
  play.life += 10;
  play.lifeBarEnd += 10;
}

void applyHazard(console::ConsoleDevice& con, PlayState& play) {
  const int below = probe(con, play, 3, 15);
  if (below == kHeartColour || below == kSpikesColour) play.hurtCounter += 1;
  // The counter restarts also while invincible, so hazards hurt again once that ends.
  if (play.hurtCounter == kHurtPasses) {
    if (play.invincible != 1) {
      con.playTone(170, 0.1f);
      loseLifePoint(con, play);
    }
    play.hurtCounter = 0;
  }
}

Flow takePickupsBelow(console::ConsoleDevice& con, const playfield::Playfield& field,
                      GameProgress& progress, PlayState& play) {
  if (probe(con, play, 6, 15) == kFruitColour) {
    playFruitTones(con);
    moveIntoCell(con, field, play, kCell);
    if (eatFruit(con, play) == Flow::endPass) return Flow::endPass;
  }
  if (probe(con, play, 6, 15) == kCoinColour) {
    addCoin(con, progress);
    clearCellBelow(con, field, play);
    playCoinJingle(con);
  }
  if (probe(con, play, 5, 15) == kHeartColour) {
    addHeart(con, progress);
    clearCellBelow(con, field, play);
  }
  return Flow::goOn;
}

void applyWater(const console::ConsoleDevice& con, PlayState& play) {
  // The short pause before the water takes the life has no effect of its own, so none is made.
  if (probe(con, play, 6, 13) == kWaterColour && play.invincible != 1) play.life = 0;
}

void applySpring(const console::ConsoleDevice& con, const KeySettings& keys, PlayState& play) {
  if (probe(con, play, 3, 11) != kSpringColour) return;
  play.springCounter += 1;
  if (play.springCounter == kSpringPasses) {
    play.currentKey = keys.jumpBinding;
    play.springCounter = 0;
  }
}

void applyIce(const console::ConsoleDevice& con, const KeySettings& keys, PlayState& play) {
  if (probe(con, play, 3, 13) != kIceColour || play.lastDirection == 0) return;
  if (play.lastDirection == kDirectionLeft) play.slideLeftCounter += 1;
  if (play.lastDirection == kDirectionRight) play.slideRightCounter += 1;
  if (play.slideLeftCounter == kSlidePasses) {
    play.currentKey = keys.leftBinding;
    play.slideStep = 1;
    play.slideLeftCounter = 0;
  }
  if (play.slideRightCounter == kSlidePasses) {
    play.currentKey = keys.rightBinding;
    play.slideStep = 1;
    play.slideRightCounter = 0;
  }
}

Flow takePickupsAbove(console::ConsoleDevice& con, const playfield::Playfield& field,
                      GameProgress& progress, PlayState& play) {
  if (probe(con, play, 6, -7) == kHeartColour) {
    addHeart(con, progress);
    moveIntoCell(con, field, play, -kCell);
  }
  if (probe(con, play, 6, -7) == kCoinColour) {
    addCoin(con, progress);
    moveIntoCell(con, field, play, -kCell);
    playCoinJingle(con);
  }
  if (probe(con, play, 4, -4) == kFruitColour) {
    playFruitTones(con);
    moveIntoCell(con, field, play, -kCell);
    return eatFruit(con, play);
  }
  return Flow::goOn;
}

}  // namespace play
