// The game in a browser page around the console device: the browser's persistent storage for
// the saved game and the settings, the page's keys, the window's shortcuts, recording and
// replaying, and the one end of the program.
//
//  [x] the 320x200 picture on a canvas, sharp, at the largest whole factor that fits the page
//      (or the zoom chosen, Ctrl+F9/F10), centred on black; Alt+Enter full screen
//  [x] keys: key-down and key-up from the page; the browser's own repeats are ignored (the
//      console repeats held keys itself); the page never scrolls on the game's keys; a
//      modifier pressed alone reaches the game at its release, so a shortcut never does
//  [x] game pads (the Gamepad API's standard mapping, pads.js) in the live layer's layout, each
//      connected or gone said in a notice
//  [x] sound through the page's audio, started by the first key as browsers require
//  [x] Ctrl+F11/F12 play speed, Ctrl+F6/F7/F8 volume and mute, each shown briefly; kept in
//      the same settings file as on the desktop
//  [x] "PAUSED" over the picture while the game is paused; a hidden tab or a page without the
//      keyboard pauses it
//  [x] error report as an in-page Yes/No box (Y or Enter, N or Esc, or the buttons)
//  [x] the saved game and the settings in the browser's persistent storage
//  [x] every session recorded, downloaded with a button; a recording replayed from a file
//      chosen or dropped on the page or named in the address (?replay=FILE)
//  [x] Ctrl+Break ends the program; the end leaves the last frame with a "Play again" button
//      that starts a fresh game and a fresh device in the same page (a new session, recorded
//      anew; the kept files as they are)
#pragma once

#include <functional>

#include "console/console.h"
#include "console/resumable_game.h"

namespace console::web {

// The session's recording and, when the page asks for one, its trace (not kept).
inline constexpr const char* kRecordingPath = "/tmp/kerbo2-recording.txt";
inline constexpr const char* kTracePath = "/tmp/kerbo2-trace.txt";

// Runs the game `newGame` makes with a console device in the page until the program ends, then
// again on a fresh game and device each time the player chooses "Play again" or leaves a
// replay. A recording to replay that is no run is one line, and the player's own game plays.
[[noreturn]] void runInPage(const std::function<ResumableGame&()>& newGame);

}  // namespace console::web
