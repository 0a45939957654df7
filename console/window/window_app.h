// The windowed program around the console device: opens the window (freeglut, OpenGL through
// GLEW) and the sound (OpenAL Soft), runs the game on its own thread, the window's event loop
// on the calling (main) thread and a housekeeping thread every 16 ms, and carries out the one
// shutdown.
//
//  [x] window "Untitled", 640x400, then held at a 320x200 client area; whole-factor scaling
//  [x] keys through freeglut; Pause and Break through a second X connection
//  [x] Alt+F4, Ctrl+Break, close button: exit status 0; X connection lost: clean exit 0
//  [x] Alt+Enter full screen; Ctrl+F11 / Ctrl+F12 play speed, shown over the window
//  [x] error report as a modal Yes/No box drawn in the window
//  [x] tones through one OpenAL source with four rotating buffers; silent without a device
#pragma once

#include <functional>

#include "console/console.h"

namespace console::window {

struct WindowOptions {
  // Names the program in messages on standard error.
  const char* programName = "kerbo2";
  // Writes "first frame after N ms" on standard error once the first frame is shown.
  bool reportFirstFrame = false;
};

// Runs `game` with a console device on its own thread until the program ends; returns the
// exit status: 0 after the shutdown, 1 when no display can be opened.
int runWindowed(const std::function<void(ConsoleDevice&)>& game, const WindowOptions& options = {});

}  // namespace console::window
