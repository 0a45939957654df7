#include "shell/shell.h"

namespace shell {

namespace {

// The screen the chain runs next.
enum class NextScreen { title, titleMenu, levelStart, play };

// The screens hand over to each other through this loop rather than by calling each other, so
// that a long session never deepens the stack.
void runScreens(console::ConsoleDevice& con, Game& game, NextScreen next) {
  for (;;) {
    switch (next) {
      case NextScreen::title:
      case NextScreen::titleMenu:
        // A game entered again at its menu finds the title already drawn.
        switch (next == NextScreen::title ? showTitleScreen(con, game) : runTitleMenu(con, game)) {
          case MenuChoice::playGame:
            con.clearScreen();
            game.progress.lives = 3;
            game.progress.levelNumber = 1;
            break;
          case MenuChoice::loadGame:
            loadSavedGame(con, game.progress);
            break;
          case MenuChoice::exitGame:
            play::meltScreen(con, game.meltBlock);
            con.endProgram();
        }
        next = NextScreen::levelStart;
        break;
      case NextScreen::levelStart:
        if (playfield::startLevel(con, game.field, game.progress, game.play) ==
            playfield::LevelStartOutcome::gameOver) {
          play::meltScreen(con, game.meltBlock);
          con.clearScreen();
          next = NextScreen::title;
        } else {
          next = NextScreen::play;
        }
        break;
      case NextScreen::play:
        switch (play::runPlayLoop(con, game.field, game.progress, game.keys, game.play)) {
          case play::PlayExit::levelCompleted:
          case play::PlayExit::skipLevel:
            con.mark(console::TimelineMark::levelEnd);
            next = NextScreen::levelStart;
            break;
          case play::PlayExit::lifeLost:
            con.mark(console::TimelineMark::lifeLost);
            next = NextScreen::levelStart;
            break;
          case play::PlayExit::quitToTitle:
            next = NextScreen::title;
            break;
          case play::PlayExit::saveRequested:
            con.mark(console::TimelineMark::save);
            saveGame(con, game);
            break;
        }
        break;
    }
  }
}

// A copy of the game's records in a key frame.
struct GameRecords final : console::ResumableGame::Records {
  explicit GameRecords(const Game& from) : game(from) {}
  Game game;
};

}  // namespace

console::StateLine stateLineOf(const Game& game) {
  console::StateLine s;
  s.level = game.progress.levelNumber;
  s.lives = game.progress.lives;
  s.score = game.progress.score;
  s.life = game.play.life;
  s.time = game.play.timeLeft;
  s.x = game.play.playerX;
  s.y = game.play.playerY;
  s.scroll = game.play.scrollOffset;
  return s;
}

void programMain(console::ConsoleDevice& con, Game& game) {
  con.clearScreen();
  con.setGraphicsScreen();
  game.keys = play::KeySettings{};
  con.setKeyBindings({game.keys.rightBinding, game.keys.leftBinding, game.keys.jumpBinding});
  game.progress = playfield::GameProgress{};
  playfield::buildTileSpriteBank(con, game.field.sprites);
  runScreens(con, game, NextScreen::title);
}

void resumeProgram(console::ConsoleDevice& con, Game& game, int point) {
  runScreens(con, game, point == kTitleMenuPoint ? NextScreen::titleMenu : NextScreen::play);
}

std::unique_ptr<console::ResumableGame::Records> Program::copyRecords() const {
  return std::make_unique<GameRecords>(*game_);
}

void Program::restoreRecords(const Records& from) {
  *game_ = static_cast<const GameRecords&>(from).game;
}

}  // namespace shell
