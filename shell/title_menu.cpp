#include <array>
#include <string_view>

#include "shell/shell.h"

namespace shell {

namespace {

// Passes a second of the menu loop: the presentation rate, so that the title's colour cycle
// takes a few seconds and the menu takes almost no processor.
constexpr double kTitlePassesPerSecond = 60;

// The title screen's step numbers: the line an error report's box names for a failed step.
constexpr int kBorderLine = 100;
constexpr int kPanelLine = 110;
constexpr int kMenuPassLine = 120;
constexpr int kPointerLine = 130;

struct MenuEntry {
  std::string_view text;
  float colour;
  int row;
};

constexpr std::array<MenuEntry, 5> kMenuEntries = {{
    {"   PLAY GAME", 40, 12},
    {"   LOAD GAME", 48, 13},
    {"   SET KEYS", 44, 14},
    {"   INSTRUCTIONS", 5, 15},
    {"   EXIT GAME", 1, 16},
}};
constexpr int kMenuColumn = 14;

// The stone frame's four bands, each filled column by column.
struct Band {
  int firstColumn, lastColumn, firstRow, lastRow;
};
constexpr std::array<Band, 4> kBorderBands = {{
    {1, 32, 1, 5},
    {1, 32, 15, 20},
    {1, 7, 6, 14},
    {26, 32, 6, 14},
}};

constexpr float kPointerX = 100;
constexpr float kFirstPointerY = 88;
constexpr float kLastPointerY = 120;
constexpr float kPointerStep = 8;

void drawTitleBorder(console::ConsoleDevice& con, const Game& game) {
  con.step(kBorderLine);
  for (const Band& band : kBorderBands) {
    for (int column = band.firstColumn; column <= band.lastColumn; ++column) {
      for (int row = band.firstRow; row <= band.lastRow; ++row) {
        con.placeBlock(static_cast<float>(10 * (column - 1)), static_cast<float>(10 * (row - 1)),
                       game.field.sprites[playfield::stoneSprite], console::PlaceAction::copy);
      }
    }
  }
}

void drawMenuPanel(console::ConsoleDevice& con, Game& game) {
  con.step(kPanelLine);
  for (const MenuEntry& entry : kMenuEntries) {
    con.setTextColour(entry.colour);
    con.setCursor(static_cast<float>(entry.row), kMenuColumn);
    con.printText(entry.text);
    con.endLine();
  }
  con.drawBox(90, 59, 220, 75, 1, console::BoxStyle::outline);
  con.drawBox(89, 58, 221, 76, 1, console::BoxStyle::outline);
  con.drawBox(70, 50, 250, 140, 2, console::BoxStyle::outline);
  con.placeBlock(95, 63, game.field.sprites[playfield::playerRightSprite]);
  con.placeBlock(208, 63, game.field.sprites[playfield::playerLeftSprite]);
  game.title.pointerY = kFirstPointerY;
  con.placeBlock(kPointerX, game.title.pointerY, game.field.sprites[playfield::pointerSprite]);
  game.title.menuSelection = 1;
}

// Erases the pointer, draws it at `newY`.
void movePointer(console::ConsoleDevice& con, Game& game, float newY) {
  con.placeBlock(kPointerX, game.title.pointerY, game.field.sprites[playfield::blankSprite],
                 console::PlaceAction::copy);
  game.title.pointerY = newY;
  con.placeBlock(kPointerX, game.title.pointerY, game.field.sprites[playfield::pointerSprite]);
}

// Cycles the title's colour one step and prints it.
void showTitle(console::ConsoleDevice& con, TitleMenu& title) {
  title.titleHue = title.titleHue + 0.1f;
  if (title.titleHue < 33) title.titleHue = 34;
  con.setTextColour(title.titleHue);
  con.setCursor(9, 17);
  con.printText("KERBO 2");
  con.endLine();
  if (title.titleHue > 55) title.titleHue = 33;
}

}  // namespace

MenuChoice runTitleMenu(console::ConsoleDevice& con, Game& game) {
  const console::KeyCode down = console::KeyCode::extended('P');
  const console::KeyCode up = console::KeyCode::extended('H');
  const console::KeyCode enter = console::KeyCode::ordinary(13);
  TitleMenu& title = game.title;
  for (;; con.pace(kTitlePassesPerSecond, true)) {
    con.resumePoint(kTitleMenuPoint);
    con.step(kMenuPassLine);
    showTitle(con, title);
    game.play.currentKey = con.readKeyCode().upperCased();
    const console::KeyCode& key = game.play.currentKey;
    if (key == down || key == up) {
      con.playTone(400, 0.4f);
      movePointer(con, game, title.pointerY + (key == down ? kPointerStep : -kPointerStep));
      title.menuSelection += key == down ? 1 : -1;
    } else if (key == enter) {
      switch (static_cast<int>(title.menuSelection)) {
        case 1:
          return MenuChoice::playGame;
        case 2:
          return MenuChoice::loadGame;
        case 3:
          runKeySetup(con, game);
          drawMenuPanel(con, game);
          continue;
        case 4:
          showInstructions(con, game);
          drawMenuPanel(con, game);
          continue;
        case 5:
          return MenuChoice::exitGame;
        default:
          break;
      }
    }
    con.step(kPointerLine);
    if (title.menuSelection == 0) {
      movePointer(con, game, kLastPointerY);
      title.menuSelection = 5;
    }
    if (title.menuSelection == 6) {
      movePointer(con, game, kFirstPointerY);
      title.menuSelection = 1;
    }
  }
}

MenuChoice showTitleScreen(console::ConsoleDevice& con, Game& game) {
  game.play.invincible = 0;
  drawTitleBorder(con, game);
  drawMenuPanel(con, game);
  return runTitleMenu(con, game);
}

void clearMenuPanel(console::ConsoleDevice& con) {
  for (int row = 8; row <= 17; ++row) {
    con.setCursor(static_cast<float>(row), 10);
    con.printText("                      ");
    con.endLine();
  }
}

}  // namespace shell
