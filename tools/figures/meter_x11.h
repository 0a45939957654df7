// What the window's meter and the sound's meter share of the X server: the display opened with
// its errors counted, a window id from the command line, key codes, and the focus that keys
// sent with XTest need.
#pragma once

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "tools/figures/meter_options.h"

namespace meter {

// Windows may go at any moment (that is what some figures wait for), so X errors are counted
// rather than fatal.
inline int xErrors = 0;
inline int countXError(Display*, XErrorEvent*) {
  ++xErrors;
  return 0;
}

inline Display* openDisplay() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) fail("cannot open the X display (is DISPLAY set?)");
  XSetErrorHandler(countXError);
  return dpy;
}

inline Window parseWindow(const std::string& text) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || id == 0) fail("--window takes a window id");
  return id;
}

inline KeyCode keyCodeOf(Display* dpy, const std::string& name) {
  const KeySym sym = XStringToKeysym(name.c_str());
  if (sym == NoSymbol) fail("unknown key: " + name);
  const KeyCode code = XKeysymToKeycode(dpy, sym);
  if (code == 0) fail("no key on this keyboard gives " + name);
  return code;
}

// Keys from XTest go to the focused window; with no window manager nothing else focuses it.
inline void focus(Display* dpy, Window window) {
  const int before = xErrors;
  XSetInputFocus(dpy, window, RevertToPointerRoot, CurrentTime);
  XSync(dpy, False);
  if (xErrors != before) fail("cannot focus the window (is it shown?)");
}

}  // namespace meter
