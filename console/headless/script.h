// The runner's script: one command a line, checked whole before anything runs.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace console::headless {

struct ScriptCommand {
  enum class Kind { key, wait, shot, dump, answer, state, close };
  Kind kind = Kind::wait;
  std::vector<KeyDown> keys;  // key
  double ms = 0.0;            // wait
  std::string path;           // shot, dump
  bool yes = true;            // answer
};

// Turns one key name ("a", "space", "ctrl+left", "shift+a") into the key-down a window would
// deliver; false for an unknown name.
bool parseKeyName(std::string_view name, KeyDown& out);

// Reads a whole script. On the first bad line returns false and sets `error` to a message
// naming the line number and text.
bool parseScript(std::istream& in, std::vector<ScriptCommand>& commands, std::string& error);

}  // namespace console::headless
