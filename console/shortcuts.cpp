/*
 * Maps a key-down, keeping no state, to a window command or a Yes/No answer, with none or an empty
 * optional for keys that mean neither.
 */
#include "console/shortcuts.h"

namespace console {

WindowCommand windowCommandFor(const KeyDown& key) {
  if (key.key == Key::breakKey || (key.key == Key::f4 && key.alt)) return WindowCommand::close;
  if (key.key == Key::enter && key.alt) return WindowCommand::toggleFullScreen;
  // The Alt shortcuts must be tested before this line, which turns away whatever has Alt held; F9
  // alone also ends here, while Ctrl+F9 goes on to zoom out.
  if (!key.ctrl || key.alt) return WindowCommand::none;
  switch (key.key) {
    case Key::f6:
      return WindowCommand::volumeDown;
    case Key::f7:
      return WindowCommand::volumeUp;
    case Key::f8:
      return WindowCommand::toggleMute;
    case Key::f9:
      return WindowCommand::zoomOut;
    case Key::f10:
      return WindowCommand::zoomIn;
    case Key::f11:
      return WindowCommand::slower;
    case Key::f12:
      return WindowCommand::faster;
    default:
      return WindowCommand::none;
  }
}

std::optional<bool> answerFor(const KeyDown& key) {
  if (key.alt) return std::nullopt;
  if (key.key == Key::enter ||
      (key.key == Key::character && (key.character == 'y' || key.character == 'Y')))
    return true;
  // No is an optional holding false, distinct from the empty one below, so test has_value() before
  // the answer.
  if (key.key == Key::escape ||
      (key.key == Key::character && (key.character == 'n' || key.character == 'N')))
    return false;
  return std::nullopt;
}

}  // namespace console
