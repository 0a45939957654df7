// The windowed program: the live session (console/live/session.h) adapted to X11, GL, OpenAL and
// SDL2. Opens the window (freeglut, OpenGL through GLEW, gl_window.h), the keyboard (its own X
// connection, x_keyboard.h), the game pads (SDL2, game_pads.h) and the sound (OpenAL Soft,
// audio_out.h), runs the game on its own thread, hands the session the player's inputs and
// carries out what it asks, and ends the program by its one shutdown.
//
//  [x] window "Untitled", 640x400, then held at the zoom's whole multiple of 320x200 (a kept
//      zoom shrunk to what fits the screen); class kerbo2 and the icon's sizes (_NET_WM_ICON)
//  [x] keys: presses and releases from an X connection of its own; the desktop's auto-repeat
//      is ignored (the console repeats held keys itself); a modifier reaches the game only
//      pressed and released alone, at its release, so that shortcuts never do
//  [x] game pads (SDL2's game controllers, game_pads.h) in the live layer's layout, plugged in
//      and pulled out while playing, each said in a notice; a pad plays only while the window
//      has the keyboard
//  [x] an event loop that sleeps until an X event, a new frame, an overlay's end or the end
//      of the game; frames are made and shown at most once a display refresh
//  [x] Alt+F4, Ctrl+Break, close button: exit status 0; X connection lost: clean exit 0
//  [x] Alt+Enter full screen; Ctrl+F9/F10 zoom; Ctrl+F11/F12 play speed; Ctrl+F6/F7/F8
//      volume and mute, each shown briefly over the window; remembered between runs (a kept
//      speed other than 1x shown at start)
//  [x] "PAUSED" over the window while the game is paused; losing the focus pauses it, gaining
//      it never does
//  [x] error report as a modal Yes/No box drawn in the window
//  [x] recording a session as a runner script; replaying one (the player's keys then do not
//      reach the game; Pause holds the replay, the speed keys change its pace)
//  [x] tones through one OpenAL source with four rotating buffers; silent without a device
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/live/session.h"
#include "console/script/script.h"
#include "console/window/gl_window.h"

namespace console::window {

struct WindowOptions {
  // Names the program in messages on standard error.
  const char* programName = "kerbo2";
  // Writes "first frame after N ms" on standard error once the first frame is shown.
  bool reportFirstFrame = false;
  // The sizes of the icon a task bar shows for the window (_NET_WM_ICON).
  std::vector<WindowIcon> icons;
  // Where the player's settings are kept; empty: neither read nor written.
  std::string settingsPath;
  // Writes the session as a runner script / its trace (empty: none).
  std::string recordPath;
  std::string tracePath;
  // Shows this script instead of the player's keys, named so in the window's title.
  std::optional<Script> replay;
  std::string replayName;
  // Where state lines of the trace and the recording get the game's values.
  std::function<StateLine()> stateSource;
};

// Runs `game` with a console device on its own thread until the program ends; returns the
// exit status: 0 after the shutdown, 1 when no display can be opened or the trace or recording
// could not be written whole (or the window closed while it waited for a FIFO's reader), 2
// when the trace or recording cannot be opened.
// The options are taken over: a replay's script is held once.
int runWindowed(ResumableGame& game, WindowOptions options = {});

}  // namespace console::window
