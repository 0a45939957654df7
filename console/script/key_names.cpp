// Key names as scripts write them: "a", "space", "ctrl+left", "shift+a".
#include <string>
#include <string_view>

#include "console/script/script.h"

namespace console {

namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", Key::enter}, {"esc", Key::escape},
    {"tab", Key::tab},     {"backspace", Key::backspace},
    {"up", Key::up},       {"down", Key::down},
    {"left", Key::left},   {"right", Key::right},
    {"home", Key::home},   {"end", Key::end},
    {"pgup", Key::pageUp}, {"pgdn", Key::pageDown},
    {"ins", Key::insert},  {"del", Key::del},
    {"f1", Key::f1},       {"f2", Key::f2},
    {"f3", Key::f3},       {"f4", Key::f4},
    {"f5", Key::f5},       {"f6", Key::f6},
    {"f7", Key::f7},       {"f8", Key::f8},
    {"f9", Key::f9},       {"f10", Key::f10},
    {"f11", Key::f11},     {"f12", Key::f12},
    {"pause", Key::pause},
};

bool consumePrefix(std::string_view& name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  return true;
}

}  // namespace

bool parseKeyName(std::string_view name, KeyDown& out) {
  out = KeyDown{};
  for (bool more = true; more;) {
    more = false;
    if (consumePrefix(name, "shift+")) more = out.shift = true;
    if (consumePrefix(name, "ctrl+")) more = out.ctrl = true;
    if (consumePrefix(name, "alt+")) more = out.alt = true;
  }
  if (name.size() == 1) {
    const char c = name[0];
    if (c < 33 || c > 126) return false;
    out.key = Key::character;
    out.character = out.shift ? shiftedCharacter(c) : c;
    return true;
  }
  if (name == "space") {
    out.key = Key::character;
    out.character = ' ';
    return true;
  }
  if (name == "shift" || name == "ctrl" || name == "alt") {
    out.key = Key::modifier;
    (name == "shift" ? out.shift : name == "ctrl" ? out.ctrl : out.alt) = true;
    return true;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (name == named.name) {
      out.key = named.key;
      return true;
    }
  }
  return false;
}

std::string keyName(const KeyDown& key) {
  if (key.key == Key::modifier) {
    // The modifier pressed alone is named last, any held with it in front.
    if (key.ctrl) return std::string(key.shift ? "shift+" : "") + (key.alt ? "alt+" : "") + "ctrl";
    if (key.alt) return std::string(key.shift ? "shift+" : "") + "alt";
    return "shift";
  }
  std::string name;
  if (key.ctrl) name += "ctrl+";
  if (key.alt) name += "alt+";
  if (key.key == Key::character) {
    // Shift only ever changes which character a key gives, so the name says the character.
    const char c = key.character;
    const char plain = unshiftedCharacter(c);
    if (c == ' ') return name + (key.shift ? "shift+space" : "space");
    if (key.shift && plain != c && shiftedCharacter(plain) == c) return name + "shift+" + plain;
    return name + c;
  }
  if (key.shift) name = "shift+" + name;
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key.key) return name + std::string(named.name);
  }
  return name + "shift";
}

}  // namespace console
