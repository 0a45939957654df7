#include "console/web/key_map.h"

namespace console::web {

namespace {

KeyDown make(Key key, const PageKey& page, char character = 0) {
  KeyDown down;
  down.key = key;
  down.character = character;
  down.shift = page.shift;
  down.ctrl = page.ctrl;
  down.alt = page.alt;
  return down;
}

struct NamedKey {
  std::string_view name;
  Key key;
};
constexpr NamedKey kNamed[] = {
    {"Enter", Key::enter},     {"Escape", Key::escape},
    {"Tab", Key::tab},         {"Backspace", Key::backspace},
    {"ArrowUp", Key::up},      {"ArrowDown", Key::down},
    {"ArrowLeft", Key::left},  {"ArrowRight", Key::right},
    {"Home", Key::home},       {"End", Key::end},
    {"PageUp", Key::pageUp},   {"PageDown", Key::pageDown},
    {"Insert", Key::insert},   {"Delete", Key::del},
    {"Pause", Key::pause},     {"ScrollLock", Key::pause},
    {"Cancel", Key::breakKey}, {"F1", Key::f1},
    {"F2", Key::f2},           {"F3", Key::f3},
    {"F4", Key::f4},           {"F5", Key::f5},
    {"F6", Key::f6},           {"F7", Key::f7},
    {"F8", Key::f8},           {"F9", Key::f9},
    {"F10", Key::f10},         {"F11", Key::f11},
    {"F12", Key::f12},
};

}  // namespace

KeyDown keyDownOf(const PageKey& page) {
  // Break is Ctrl with Pause (or with Scroll Lock, which stands in for Pause on keyboards
  // without one); browsers name Ctrl+Pause "Cancel".
  const bool pauseKey = page.code == "Pause" || page.code == "ScrollLock";
  if (pauseKey || page.key == "Cancel")
    return make(page.ctrl || page.key == "Cancel" ? Key::breakKey : Key::pause, page);
  for (const NamedKey& named : kNamed) {
    if (named.name == page.key) return make(named.key, page);
  }
  // The space bar is named by what it types.
  if (page.key.size() == 1 && page.key[0] >= 32 && page.key[0] <= 126)
    return make(Key::character, page, page.key[0]);
  // A modifier names itself, so that a recording says which one went down.
  KeyDown modifier = make(Key::modifier, page);
  modifier.shift = modifier.shift || page.key == "Shift";
  modifier.ctrl = modifier.ctrl || page.key == "Control";
  modifier.alt = modifier.alt || page.key == "Alt" || page.key == "AltGraph";
  return modifier;
}

bool isModifier(const PageKey& page) {
  for (const std::string_view name : {"Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super",
                                      "Hyper", "CapsLock", "NumLock"}) {
    if (page.key == name) return true;
  }
  return false;
}

bool browserKeeps(const PageKey& page) {
  if (page.alt) return false;
  if (page.key == "F5") return true;
  if (page.key == "F12") return !page.ctrl;
  if (page.ctrl && (page.key == "r" || page.key == "R")) return true;
  return page.ctrl && page.shift && (page.key == "I" || page.key == "J");
}

}  // namespace console::web
