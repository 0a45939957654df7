#include "console/window/x_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include "console/window/key_map.h"

namespace console::window {

namespace {

live::KeyEvent keyEventOf(XKeyEvent& event) {
  XKey x;
  x.plain = XLookupKeysym(&event, 0);
  XKeyEvent typing = event;
  typing.state &= ~static_cast<unsigned>(ControlMask | Mod1Mask);
  char chars[8];
  KeySym typed = NoSymbol;
  const int length = XLookupString(&typing, chars, sizeof chars, &typed, nullptr);
  x.typed = typed;
  x.character = length == 1 ? chars[0] : 0;
  x.mods = {(event.state & ShiftMask) != 0, (event.state & ControlMask) != 0,
            (event.state & Mod1Mask) != 0};
  live::KeyEvent key;
  key.id = {live::kKeyboard, static_cast<std::uint16_t>(event.keycode & 0xFF)};
  key.key = keyDownOf(x);
  key.modifier = IsModifierKey(x.plain);
  return key;
}

}  // namespace

bool XKeyboard::open() {
  display_ = XOpenDisplay(nullptr);
  return display_ != nullptr;
}

void XKeyboard::close() {
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
}

void XKeyboard::listen(Window window) {
  XSelectInput(display_, window, KeyPressMask | KeyReleaseMask | FocusChangeMask);
  XkbSetDetectableAutoRepeat(display_, True, nullptr);
  XSync(display_, False);
}

bool XKeyboard::next(Event& out) {
  // The window keeps the keyboard when a FocusOut is followed at once by a FocusIn: the focus
  // going from the pointer to the window under it, or back, gives both. Only a FocusOut that the
  // server sent nothing after counts as leaving the window.
  for (;;) {
    if (XPending(display_) == 0) {
      if (focusOut_ && !synced_) {
        // What the server sent with the FocusOut arrives before the answer to a round trip.
        XSync(display_, False);
        synced_ = true;
        continue;
      }
      synced_ = false;
      if (!focusOut_) return false;
      focusOut_ = false;
      away_ = true;
      out.kind = Event::Kind::focusLost;
      return true;
    }
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      if (event.type == KeyPress) away_ = false;
      out.kind = event.type == KeyPress ? Event::Kind::keyDown : Event::Kind::keyUp;
      out.key = keyEventOf(event.xkey);
      return true;
    }
    if (event.type == FocusOut && event.xfocus.detail != NotifyInferior) {
      if (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed)
        focusOut_ = true;
      if (event.xfocus.mode == NotifyGrab) {
        out.kind = Event::Kind::letGo;
        return true;
      }
    } else if (event.type == FocusIn && event.xfocus.detail != NotifyInferior) {
      focusOut_ = false;
      away_ = false;
    }
  }
}

}  // namespace console::window
