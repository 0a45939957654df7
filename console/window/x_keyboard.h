// The keyboard as the window reads it: a second X connection of its own, which sees real presses
// and releases with their key codes (freeglut reports neither Pause nor the key of a release), and
// whether the window has the keyboard. The desktop's auto-repeat comes as further presses with no
// release between, which the key router ignores.
#pragma once

#include <X11/Xlib.h>

#include "console/live/key_router.h"

namespace console::window {

class XKeyboard {
 public:
  XKeyboard() = default;
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;
  ~XKeyboard() { close(); }

  // Opens the connection to the display DISPLAY names; false when there is none.
  bool open();
  void close();
  // Listens to the keys and the focus of `window` (of another connection, whose requests must
  // have reached the server).
  void listen(Window window);
  int fd() const { return ConnectionNumber(display_); }
  bool pending() const { return XPending(display_) > 0; }

  struct Event {
    enum class Kind {
      keyDown,    // `key` went down
      keyUp,      // `key.id` went up
      letGo,      // a grab (a window manager's switcher) takes the releases of the keys held
      focusLost,  // the window lost the keyboard
    };
    Kind kind = Kind::keyDown;
    live::KeyEvent key;
  };
  // Takes the next event; false when none is waiting.
  bool next(Event& event);
  // True from a focusLost until the window has the keyboard again (or a key comes).
  bool away() const { return away_; }

 private:
  Display* display_ = nullptr;
  // A FocusOut seen, which a FocusIn right after it would take back.
  bool focusOut_ = false;
  bool synced_ = false;
  bool away_ = false;
};

}  // namespace console::window
