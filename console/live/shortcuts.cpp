#include "console/live/shortcuts.h"

namespace console::live {

Shortcut shortcutFor(const KeyDown& key) {
  // The same close keys the console itself ends the program on.
  if (key.key == Key::breakKey || (key.key == Key::pause && key.ctrl) ||
      (key.key == Key::f4 && key.alt))
    return Shortcut::close;
  if (key.key == Key::enter && key.alt) return Shortcut::toggleFullScreen;
  if (!key.ctrl || key.alt) return Shortcut::none;
  switch (key.key) {
    case Key::f6:
      return Shortcut::volumeDown;
    case Key::f7:
      return Shortcut::volumeUp;
    case Key::f8:
      return Shortcut::toggleMute;
    case Key::f9:
      return Shortcut::zoomOut;
    case Key::f10:
      return Shortcut::zoomIn;
    case Key::f11:
      return Shortcut::slower;
    case Key::f12:
      return Shortcut::faster;
    default:
      return Shortcut::none;
  }
}

std::optional<bool> answerFor(const KeyDown& key) {
  if (key.alt) return std::nullopt;
  if (key.key == Key::enter ||
      (key.key == Key::character && (key.character == 'y' || key.character == 'Y')))
    return true;
  if (key.key == Key::escape ||
      (key.key == Key::character && (key.character == 'n' || key.character == 'N')))
    return false;
  return std::nullopt;
}

namespace {

struct ViewerKey {
  Key key;
  char character;  // for Key::character
  ViewerCommand command;
};

constexpr ViewerKey kViewerKeys[] = {
    {Key::character, ' ', ViewerCommand::togglePause},
    {Key::character, 'k', ViewerCommand::togglePause},
    {Key::character, 'K', ViewerCommand::togglePause},
    {Key::enter, 0, ViewerCommand::togglePause},
    {Key::pause, 0, ViewerCommand::togglePause},
    {Key::character, ',', ViewerCommand::stepBack},
    {Key::character, '.', ViewerCommand::stepForward},
    {Key::left, 0, ViewerCommand::jumpBack},
    {Key::right, 0, ViewerCommand::jumpForward},
    {Key::up, 0, ViewerCommand::previousMark},
    {Key::pageUp, 0, ViewerCommand::previousMark},
    {Key::down, 0, ViewerCommand::nextMark},
    {Key::pageDown, 0, ViewerCommand::nextMark},
    {Key::home, 0, ViewerCommand::toStart},
    {Key::end, 0, ViewerCommand::toEnd},
    {Key::character, '-', ViewerCommand::slower},
    {Key::character, '+', ViewerCommand::faster},
    {Key::character, '=', ViewerCommand::faster},
    {Key::escape, 0, ViewerCommand::leave},
};

}  // namespace

std::optional<ViewerCommand> viewerCommandFor(const KeyDown& key) {
  if (key.ctrl || key.alt) return std::nullopt;
  for (const ViewerKey& viewer : kViewerKeys) {
    if (key.key == viewer.key && (key.key != Key::character || key.character == viewer.character))
      return viewer.command;
  }
  return std::nullopt;
}

}  // namespace console::live
