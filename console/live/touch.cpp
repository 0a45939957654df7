#include "console/live/touch.h"

#include <optional>

namespace console::live {

namespace {

KeyDown bound(const KeyCode& chosen, const KeyCode& fallback) {
  if (const std::optional<KeyDown> key = keyDownFor(chosen)) return *key;
  return keyDownFor(fallback).value_or(KeyDown{});
}

KeyDown named(Key key) {
  KeyDown down;
  down.key = key;
  return down;
}

}  // namespace

KeyEvent touchKeyEvent(TouchButton button, const KeyBindings& bindings) {
  static const KeyBindings kDefaults;
  KeyEvent event;
  event.id = {kTouch, static_cast<std::uint16_t>(button)};
  switch (button) {
    case TouchButton::left:
      event.key = bound(bindings.left, kDefaults.left);
      break;
    case TouchButton::right:
      event.key = bound(bindings.right, kDefaults.right);
      break;
    case TouchButton::jump:
      event.key = bound(bindings.jump, kDefaults.jump);
      break;
    case TouchButton::up:
      event.key = named(Key::up);
      break;
    case TouchButton::down:
      event.key = named(Key::down);
      break;
    case TouchButton::enter:
      event.key = named(Key::enter);
      break;
    case TouchButton::escape:
      event.key = named(Key::escape);
      break;
    case TouchButton::save:
      event.key.key = Key::character;
      event.key.character = 's';
      break;
    case TouchButton::pause:
      event.key = named(Key::pause);
      break;
  }
  return event;
}

}  // namespace console::live
