// How every program sets a console device up for one session before its game starts, and the
// status the program ends with: written once, for the window, the page and the runner.
//
// The saved game a script plays against is the one rule that differs by program, on purpose:
//  - a script with `saved-game` lines (every recording) plays against a copy in memory that
//    starts as the script says, in every program;
//  - a script without them, shown to a player (a replay in the window or the page), plays
//    against a copy of the player's saved game as it is now: a replay never writes the
//    player's files;
//  - the runner plays such a script against the player's file itself, so that the saves and
//    loads of a test or a level script are real ones (tests give it a data folder of its own).
#pragma once

#include <functional>
#include <string>

#include "console/console.h"
#include "console/script/script.h"

namespace console {

// Who plays a script: a player watching it, or the runner.
enum class ScriptPlayedBy { player, runner };

struct SessionSetup {
  // The script played instead of a player's inputs, or null for a live player.
  const Script* script = nullptr;
  ScriptPlayedBy playedBy = ScriptPlayedBy::player;
  // The player's saved game where the platform keeps it (the page's storage); null for the
  // player's file.
  SavedGameStore* playerSavedGame = nullptr;
  // The session's trace and recording, each empty for none.
  std::string tracePath;
  std::string recordPath;
  // Where state lines get the game's values.
  std::function<StateLine()> stateSource;
};

// What could not be opened: an output and the system's error number.
struct OutputRefused {
  std::string path;
  int error = 0;
};

// Sets `con` up for the session: the saved game it plays against, where state lines come from,
// then the trace and the recording (in that order; the recording starts with the device's play
// speed and key repeat, so these are set first). Returns false with `refused` set when an output
// cannot be opened; nothing has run then.
bool setUpSession(ConsoleDevice& con, const SessionSetup& setup, OutputRefused& refused);

// "PROGRAM: cannot write PATH: REASON", one line on standard error.
void reportOutputRefused(const char* programName, const OutputRefused& refused);

// The status a program ends with after its game ended with `gameStatus`: a trace, a recording
// or another output (`othersWhole` false) that could not be written whole turns a good end
// into 1 (each said so in one line when it failed).
int sessionExitStatus(const ConsoleDevice& con, int gameStatus, bool othersWhole = true);

}  // namespace console
