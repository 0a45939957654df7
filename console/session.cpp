/*
 * Chooses the saved game a device plays against, hooks up the source of state values and opens the
 * session's outputs, stopping at the first that is refused. The caller can then print that refusal
 * and, at the end, turn the game's status into the program's.
 */
#include "console/session.h"

#include <cstdio>
#include <cstring>

#include "console/files/line_file.h"

namespace console {

bool setUpSession(ConsoleDevice& con, const SessionSetup& setup, OutputRefused& refused) {
  if (setup.script && setup.script->savedGameLines) {
    con.savedGame().useCopy(setup.script->savedGameAtStart.value_or(noSavedGame()));
  } else if (setup.script && setup.playedBy == ScriptPlayedBy::player) {
    SavedGameFound found;
    if (setup.playerSavedGame) {
      setup.playerSavedGame->read(found);
    } else {
      SavedGameFile().read(found);
    }
    con.savedGame().useCopy(found);
  } else if (setup.playerSavedGame) {
    // Reached by a live player or by the runner's script without saved-game lines; with no store
    // given, the device's own choice of saved game is left as it is.
    con.savedGame().useStore(*setup.playerSavedGame);
  }
  con.setStateSource(setup.stateSource);
  const std::string* failed = nullptr;
  if (!setup.tracePath.empty() && !con.openTrace(setup.tracePath)) {
    failed = &setup.tracePath;
  } else if (!setup.recordPath.empty() && !con.startRecording(setup.recordPath)) {
    failed = &setup.recordPath;
  }
  if (!failed) return true;
  refused = {*failed, errno};
  return false;
}

void reportOutputRefused(const char* programName, const OutputRefused& refused) {
  std::fprintf(stderr, "%s: cannot write %s: %s\n", programName,
               printableText(refused.path, 4096).c_str(), std::strerror(refused.error));
}

int sessionExitStatus(const ConsoleDevice& con, int gameStatus, bool othersWhole) {
  if (gameStatus != 0) return gameStatus;
  return con.outputFailed() || !othersWhole ? 1 : 0;
}

}  // namespace console
