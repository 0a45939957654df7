#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "shell/save_file.h"
#include "shell/shell.h"

namespace shell {

namespace {

// The rectangle under the two save messages, restored when they go.
struct ScreenArea {
  float left, top, right, bottom;
};
constexpr ScreenArea saveMessageArea{100, 55, 250, 85};

// The bytes of the saved game while a load reads them: one buffer for the run, since only the
// game thread loads.
SaveFileContent loadedFile;

}  // namespace

std::string savedGamePath() {
  std::string base;
  // Only an absolute XDG_DATA_HOME counts; a relative one is ignored like an unset one.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
      const passwd* user = ::getpwuid(::getuid());
      home = user ? user->pw_dir : nullptr;
    }
    if (!home || !home[0]) return {};
    base = std::string(home) + "/.local/share";
  }
  return base + "/kerbo2/SAVED.BAS";
}

void saveGame(console::ConsoleDevice& con, Game& game) {
  console::SpriteBlock& backdrop = game.field.bannerBackdrop;
  con.captureBlock(saveMessageArea.left, saveMessageArea.top, saveMessageArea.right,
                   saveMessageArea.bottom, backdrop);
  con.setCursor(9, 14);
  con.setTextColour(13);
  con.printText("SAVING...");
  con.endLine();

  con.step(281);
  SaveFileWriter writer;
  if (const auto error = writer.open(savedGamePath())) con.raiseError(*error);
  const float values[3] = {game.progress.levelNumber, game.progress.lives, game.progress.score};
  for (int i = 0; i < 3; ++i) {
    con.step(282 + i);
    if (const auto error = writer.writeLine(values[i])) con.raiseError(*error);
  }
  // Putting the new file in place belongs to the last line's step: a save that did not
  // reach the disk is reported, never shown as done.
  if (const auto error = writer.commit()) con.raiseError(*error);
  con.endStep();

  con.playTone(300, 4);
  con.setCursor(10, 14);
  con.printText("GAME SAVED");
  con.endLine();
  con.pauseSeconds(1);
  con.placeBlock(saveMessageArea.left, saveMessageArea.top, backdrop, console::PlaceAction::copy);
}

void loadSavedGame(console::ConsoleDevice& con, playfield::GameProgress& progress) {
  con.step(167);
  const std::optional<console::ErrorCode> openError = readSaveFile(savedGamePath(), loadedFile);
  if (openError) con.raiseError(*openError);

  SaveFileReader reader(loadedFile.bytes, loadedFile.size, loadedFile.readFailed);
  float* const fields[3] = {&progress.levelNumber, &progress.lives, &progress.score};
  for (int i = 0; i < 3; ++i) {
    con.step(168 + i);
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
