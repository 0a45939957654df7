#include "shell/saved_game_text.h"
#include "shell/shell.h"

namespace shell {

namespace {

// The rectangle under the two save messages, restored when they go.
struct ScreenArea {
  float left, top, right, bottom;
};
constexpr ScreenArea saveMessageArea{100, 55, 250, 85};

// The save's and the load's step numbers: the line an error report's box names for a failed
// step. Each of the three values has a step of its own, numbered on from the first.
constexpr int kSaveOpenLine = 281;
constexpr int kSaveFirstValueLine = 282;
constexpr int kLoadOpenLine = 167;
constexpr int kLoadFirstValueLine = 168;

}  // namespace

void saveGame(console::ConsoleDevice& con, Game& game) {
  console::SpriteBlock& backdrop = game.field.bannerBackdrop;
  con.captureBlock(saveMessageArea.left, saveMessageArea.top, saveMessageArea.right,
                   saveMessageArea.bottom, backdrop);
  con.setCursor(9, 14);
  con.setTextColour(13);
  con.printText("SAVING...");
  con.endLine();

  con.step(kSaveOpenLine);
  if (const auto error = con.openSavedGameForWriting()) con.raiseError(*error);
  const float values[3] = {game.progress.levelNumber, game.progress.lives, game.progress.score};
  for (int i = 0; i < 3; ++i) {
    con.step(kSaveFirstValueLine + i);
    if (const auto error = con.writeSavedGame(saveFileLine(values[i]).view()))
      con.raiseError(*error);
  }
  // Putting the new file in place belongs to the last line's step: a save that did not
  // reach the disk is reported, never shown as done.
  if (const auto error = con.closeSavedGame()) con.raiseError(*error);
  con.endStep();

  con.playTone(300, 4);
  con.setCursor(10, 14);
  con.printText("GAME SAVED");
  con.endLine();
  con.pauseSeconds(1);
  con.placeBlock(saveMessageArea.left, saveMessageArea.top, backdrop, console::PlaceAction::copy);
}

void loadSavedGame(console::ConsoleDevice& con, playfield::GameProgress& progress) {
  con.step(kLoadOpenLine);
  const console::SavedGameFound& found = con.readSavedGame();
  const std::optional<console::ErrorCode> openError = found.openError;
  if (openError) con.raiseError(*openError);

  SaveFileReader reader(reinterpret_cast<const unsigned char*>(found.bytes.data()),
                        found.bytes.size(), found.readFailed);
  float* const fields[3] = {&progress.levelNumber, &progress.lives, &progress.score};
  for (int i = 0; i < 3; ++i) {
    con.step(kLoadFirstValueLine + i);
    SaveRead read;
    if (openError) {
      read.error = console::ErrorCode::badFileNameOrNumber;
    } else {
      read = reader.readValue();
    }
    *fields[i] = read.value;
    if (read.error) con.raiseError(*read.error);
  }
  con.endStep();
}

}  // namespace shell
