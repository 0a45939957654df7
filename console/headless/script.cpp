#include "console/headless/script.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace console::headless {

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

// The character Shift gives on a US keyboard.
char shifted(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  constexpr std::string_view plain = "1234567890-=[]\\;',./`";
  constexpr std::string_view upper = "!@#$%^&*()_+{}|:\"<>?~";
  const auto at = plain.find(c);
  return at == std::string_view::npos ? c : upper[at];
}

bool consumePrefix(std::string_view& name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  return true;
}

bool parseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out) && out >= 0.0;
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
    out.character = out.shift ? shifted(c) : c;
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

bool parseScript(std::istream& in, std::vector<ScriptCommand>& commands, std::string& error) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb) || verb[0] == '#') continue;
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    ScriptCommand command;
    bool ok = true;
    if (verb == "key") {
      command.kind = ScriptCommand::Kind::key;
      ok = !args.empty();
      for (const std::string& name : args) {
        KeyDown key;
        ok = ok && parseKeyName(name, key);
        command.keys.push_back(key);
      }
    } else if (verb == "wait") {
      command.kind = ScriptCommand::Kind::wait;
      ok = args.size() == 1 && parseNumber(args[0], command.ms);
    } else if (verb == "shot" || verb == "dump") {
      command.kind = verb == "shot" ? ScriptCommand::Kind::shot : ScriptCommand::Kind::dump;
      ok = args.size() == 1;
      if (ok) command.path = args[0];
    } else if (verb == "answer") {
      command.kind = ScriptCommand::Kind::answer;
      ok = args.size() == 1 && (args[0] == "yes" || args[0] == "no");
      command.yes = ok && args[0] == "yes";
    } else if (verb == "state" || verb == "close") {
      command.kind = verb == "state" ? ScriptCommand::Kind::state : ScriptCommand::Kind::close;
      ok = args.empty();
    } else {
      ok = false;
    }
    if (!ok) {
      error = "script line " + std::to_string(number) + " not understood: " + line;
      return false;
    }
    commands.push_back(std::move(command));
  }
  return true;
}

}  // namespace console::headless
