// Program start and the chain of screens: title menu, key setup, instructions, saved game.
#pragma once

#include <memory>

#include "console/console.h"
#include "console/resumable_game.h"
#include "play/play.h"
#include "playfield/playfield.h"

namespace shell {

// The title menu's own values; `titleHue` is kept across visits.
struct TitleMenu {
  float menuSelection = 1;
  float pointerY = 88;
  float titleHue = 0;
};

// Everything the game keeps for the whole run, created once at start-up.
struct Game {
  play::KeySettings keys;
  playfield::GameProgress progress;
  playfield::Playfield field;
  playfield::PlayState play;
  console::SpriteBlock meltBlock{play::kMeltBlockCapacity};
  TitleMenu title;
};

// The values a trace's state line shows.
console::StateLine stateLineOf(const Game& game);

// Start-up: selects the screen, sets the default keys, builds the sprite bank, then runs the
// screens until the program ends.
void programMain(console::ConsoleDevice& con, Game& game);

// The places the game can be entered again from its records alone (console::ResumableGame):
// between two passes of the title menu, and of the play loop (play::kPlayPassPoint).
inline constexpr int kTitleMenuPoint = 1;
static_assert(kTitleMenuPoint != play::kPlayPassPoint);
// Runs the screens on from resume point `point`, the game's records as they were there.
void resumeProgram(console::ConsoleDevice& con, Game& game, int point);

// The game as a program hands it to a session that may take a replay to any moment: its
// records, copied whole, and its two ways in.
class Program final : public console::ResumableGame {
 public:
  Game& game() { return *game_; }
  const Game& game() const { return *game_; }
  void start(console::ConsoleDevice& con) override { programMain(con, *game_); }
  void resume(console::ConsoleDevice& con, int point) override {
    resumeProgram(con, *game_, point);
  }
  void resetRecords() override { game_ = std::make_unique<Game>(); }
  std::unique_ptr<Records> copyRecords() const override;
  void restoreRecords(const Records& from) override;
  console::StateLine stateLine() const override { return stateLineOf(*game_); }

 private:
  std::unique_ptr<Game> game_ = std::make_unique<Game>();
};

// ---- Title menu.
enum class MenuChoice { playGame, loadGame, exitGame };
// Draws the title screen on a cleared screen and runs the menu (key setup and instructions
// included) until PLAY GAME, LOAD GAME or EXIT GAME is chosen.
MenuChoice showTitleScreen(console::ConsoleDevice& con, Game& game);
// Runs the menu of a title screen already drawn, until PLAY GAME, LOAD GAME or EXIT GAME.
MenuChoice runTitleMenu(console::ConsoleDevice& con, Game& game);
// Blanks text rows 8..17 from column 10 with 22 spaces each.
void clearMenuPanel(console::ConsoleDevice& con);

// ---- Key setup and instructions, inside the title panel.
void runKeySetup(console::ConsoleDevice& con, Game& game);
void showInstructions(console::ConsoleDevice& con, Game& game);

// ---- The saved game.
// Writes level, lives and score with the messages over the playfield.
void saveGame(console::ConsoleDevice& con, Game& game);
// Reads level, lives and score back; failures are reported and leave 0 in their field.
void loadSavedGame(console::ConsoleDevice& con, playfield::GameProgress& progress);

}  // namespace shell
