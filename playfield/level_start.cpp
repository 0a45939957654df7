#include <algorithm>
#include <array>

#include "playfield/playfield.h"

namespace playfield {

namespace {

// A level start's step numbers: the line an error report's box names for a failed step.
constexpr int kStartLine = 300;
constexpr int kDrawWindowLine = 320;
constexpr int kStatusLine = 330;
constexpr int kLivesCheckLine = 340;
constexpr int kBannerLine = 350;
constexpr int kSpaceWaitLine = 360;
constexpr int kBannerEraseLine = 370;

constexpr float kFullLife = 103;
constexpr float kFullLifeBarEnd = 201;
constexpr float kTimeAllowance = 150;

constexpr int kBannerColumn = 14;
constexpr int kBannerNameRow = 8;
constexpr int kBannerPromptRow = 9;
constexpr float kBannerColour = 15;
constexpr float kBannerLeft = 100;
constexpr float kBannerTop = 55;
constexpr int kBannerRight = 250;
constexpr float kBannerBottom = 75;

// The level name between two double quotes, held inline.
struct QuotedName {
  std::array<char, 2 + 40> chars{};
  std::size_t length = 0;
  std::string_view view() const { return {chars.data(), length}; }
};

QuotedName quoted(std::string_view name) {
  QuotedName q;
  const std::size_t n = std::min(name.size(), q.chars.size() - 2);
  q.chars[0] = '"';
  std::copy_n(name.begin(), n, q.chars.begin() + 1);
  q.chars[n + 1] = '"';
  q.length = n + 2;
  return q;
}

void printAt(console::ConsoleDevice& con, int row, int column, float colour,
             std::string_view text) {
  con.setTextColour(colour);
  con.setCursor(static_cast<float>(row), static_cast<float>(column));
  con.printText(text);
  con.endLine();
}

void printLabelAndNumber(console::ConsoleDevice& con, int row, int column, float colour,
                         std::string_view label, float value) {
  con.setTextColour(colour);
  con.setCursor(static_cast<float>(row), static_cast<float>(column));
  con.printText(label);
  con.printNumber(value);
  con.endLine();
}

// Takes keys until the space bar; every other key is thrown away. Between keys the wait
// sleeps until the next key-down, so the first pass can follow the space bar at once.
void waitForSpaceBar(console::ConsoleDevice& con) {
  const console::KeyCode space = console::KeyCode::ordinary(' ');
  for (;;) {
    for (console::KeyCode key = con.readKeyCode(); !key.empty(); key = con.readKeyCode()) {
      if (key == space) return;
    }
    con.waitForKey();
  }
}

}  // namespace

LevelStartOutcome startLevel(console::ConsoleDevice& con, Playfield& field, GameProgress& progress,
                             PlayState& play) {
  con.step(kStartLine);
  play.timeLeft = 0;
  loadLevel(con, field, progress, play);

  con.step(kDrawWindowLine);
  play.nextColumn = 33;
  drawLevelWindow(con, field, play);
  play.scrollOffset = 0;
  play.life = kFullLife;
  play.lifeBarEnd = kFullLifeBarEnd;

  con.step(kStatusLine);
  printAt(con, 19, 3, 9, "LIFE LEFT:");
  printLabelAndNumber(con, 21, 2, 40, "LIVES LEFT:", progress.lives);
  printLabelAndNumber(con, 23, 3, 44, "    SCORE:", progress.score);
  con.drawBox(99, 144, kFullLifeBarEnd, 150, 2, console::BoxStyle::filled);

  con.step(kLivesCheckLine);
  // Below zero counts as none too: a saved game edited to hold negative lives would otherwise
  // never end.
  if (progress.lives <= 0) {
    con.mark(console::TimelineMark::gameOver);
    return LevelStartOutcome::gameOver;
  }
  con.mark(console::TimelineMark::levelStart, field.map.levelName);

  // The saved area reaches at least to the last pixel column of the quoted name, so that
  // restoring it leaves nothing of a long name behind.
  con.step(kBannerLine);
  const QuotedName name = quoted(field.map.levelName);
  const int nameRight = 8 * (kBannerColumn - 1) + 8 * static_cast<int>(name.length) - 1;
  const int right = std::min(std::max(kBannerRight, nameRight), console::kScreenWidth - 1);
  con.captureBlock(kBannerLeft, kBannerTop, static_cast<float>(right), kBannerBottom,
                   field.bannerBackdrop);
  play.timeLeft += kTimeAllowance;
  showTime(con, play);
  con.drawBox(220, 155, 314, 171, 55, console::BoxStyle::outline);
  con.drawBox(219, 154, 315, 172, 1, console::BoxStyle::outline);
  printAt(con, kBannerPromptRow, kBannerColumn, kBannerColour, "PRESS [SPACEBAR]");
  printAt(con, kBannerNameRow, kBannerColumn, kBannerColour, name.view());

  con.step(kSpaceWaitLine);
  waitForSpaceBar(con);

  con.step(kBannerEraseLine);
  constexpr std::string_view kBlankBannerLine = "                  ";
  printAt(con, kBannerPromptRow, kBannerColumn, kBannerColour, kBlankBannerLine);
  printAt(con, kBannerNameRow, kBannerColumn, kBannerColour, kBlankBannerLine);
  con.placeBlock(kBannerLeft, kBannerTop, field.bannerBackdrop, console::PlaceAction::copy);
  return LevelStartOutcome::play;
}

void showTime(console::ConsoleDevice& con, PlayState& play) {
  printLabelAndNumber(con, 21, 30, 5, "TIME:", play.timeLeft);
  play.timeLeft -= 1;
}

}  // namespace playfield
