// The level scripts of tests/levels played in-process, as kerbo2-headless plays them: a script
// as a timeline of commands that can be moved in time, one run of it from a saved game of its
// level, and whether the run finished the level. Shared by the level scripts test and the tool
// that shifts their keys (bench/level_shifts.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/headless/headless_backend.h"
#include "console/script/script.h"
#include "shell/shell.h"

namespace tests {

// A command other than a wait, at its logical time, with the script line it came from.
struct Timed {
  std::int64_t atUs = 0;
  int line = 0;
  console::ScriptCommand command;
};

struct LevelScript {
  std::vector<Timed> timeline;  // in the order the commands run
  std::int64_t endUs = 0;       // the end of the script, where the program is closed
};

// Reads a script line by line, so that each command keeps its line number; false with a
// message naming the line when a line is bad or the file cannot be read.
inline bool readScript(const std::filesystem::path& path, LevelScript& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path.string();
    return false;
  }
  out = {};
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::istringstream one(text + "\n");
    console::Script parsed;
    if (!console::parseScript(one, parsed, error)) {
      error = path.filename().string() + " line " + std::to_string(line) + ": " + error;
      return false;
    }
    for (std::size_t i = 0; i < parsed.commands.size(); ++i) {
      const console::ScriptCommand command = parsed.commands[i];
      using Kind = console::ScriptCommand::Kind;
      if (command.kind == Kind::wait) {
        out.endUs += command.waitUs;
      } else if (command.kind == Kind::shot || command.kind == Kind::dump) {
        // A command's path lives in the script it was read into, which goes with this line.
        error = path.filename().string() + " line " + std::to_string(line) +
                ": a level script takes no shots or dumps";
        return false;
      } else {
        out.timeline.push_back({out.endUs, line, command});
      }
    }
  }
  return true;
}

// True for what a player does with the keys: a tap, a press or a release.
inline bool isKeyEvent(const console::ScriptCommand& command) {
  using Kind = console::Input::Kind;
  return command.kind == console::ScriptCommand::Kind::input &&
         (command.input.kind == Kind::keyDown || command.input.kind == Kind::press ||
          command.input.kind == Kind::release);
}

// The script's commands again, with waits between them; commands that were moved take their
// place by time, after those already at that time.
inline console::ScriptCommands commandsOf(LevelScript script) {
  std::stable_sort(script.timeline.begin(), script.timeline.end(),
                   [](const Timed& a, const Timed& b) { return a.atUs < b.atUs; });
  console::ScriptCommands commands;
  std::int64_t nowUs = 0;
  const auto waitUntil = [&](std::int64_t atUs) {
    if (atUs <= nowUs) return;
    console::ScriptCommand wait;
    wait.kind = console::ScriptCommand::Kind::wait;
    wait.waitUs = atUs - nowUs;
    commands.push_back(wait);
    nowUs = atUs;
  };
  for (Timed& timed : script.timeline) {
    waitUntil(timed.atUs);
    commands.push_back(timed.command);
  }
  waitUntil(script.endUs);
  return commands;
}

// Moves one command by `shiftUs` (not before the start); nothing else moves.
inline LevelScript shifted(LevelScript script, std::size_t index, std::int64_t shiftUs) {
  Timed& timed = script.timeline[index];
  timed.atUs = std::max<std::int64_t>(0, timed.atUs + shiftUs);
  script.endUs = std::max(script.endUs, timed.atUs);
  return script;
}

// Every command from `index` on, and the end, comes `delayUs` later.
inline LevelScript delayedFrom(LevelScript script, std::size_t index, std::int64_t delayUs) {
  for (std::size_t i = index; i < script.timeline.size(); ++i) script.timeline[i].atUs += delayUs;
  script.endUs += delayUs;
  return script;
}

// The index of the first command after the level's banner (the first space bar tapped after
// the title menu's Enter), or the timeline's size when there is none.
inline std::size_t afterBanner(const LevelScript& script) {
  bool menuDone = false;
  for (std::size_t i = 0; i < script.timeline.size(); ++i) {
    const console::ScriptCommand& c = script.timeline[i].command;
    if (!isKeyEvent(c) || c.input.kind != console::Input::Kind::keyDown) continue;
    if (c.input.key.key == console::Key::enter) menuDone = true;
    if (menuDone && c.input.key.key == console::Key::character && c.input.key.character == ' ')
      return i + 1;
  }
  return script.timeline.size();
}

// Each press comes `lateUs` after its time in the script, and everything after it as late: a
// player slow to react to the figure on the screen lets go and jumps late too.
inline LevelScript withPressesLate(LevelScript script, std::int64_t lateUs) {
  for (std::size_t i = 0; i < script.timeline.size(); ++i) {
    const console::ScriptCommand& c = script.timeline[i].command;
    const bool press = isKeyEvent(c) && c.input.kind == console::Input::Kind::press;
    if (press) script = delayedFrom(std::move(script), i, lateUs);
  }
  return script;
}

// Plays `commands` from the title screen with a saved game of `level` (3 lives, no score) in
// the folder XDG_DATA_HOME names, and returns the last state line ("state level=.. lives=..
// ..."), or an empty string when the script wrote none.
inline std::string lastState(int level, console::ScriptCommands commands) {
  const char* home = std::getenv("XDG_DATA_HOME");
  const std::filesystem::path folder = std::filesystem::path(home ? home : ".") / "kerbo2";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "SAVED.BAS", std::ios::binary) << level << "\r\n3\r\n0\r\n";

  console::headless::HeadlessBackend backend(std::move(commands), {});
  console::ConsoleDevice con(backend);
  auto game = std::make_unique<shell::Game>();
  con.setStateSource([&game] { return shell::stateLineOf(*game); });
  std::string last;
  con.trace().observe([&last](double, std::string_view line) {
    if (line.rfind("state ", 0) == 0) last = line;
  });
  con.runGame([&] { shell::programMain(con, *game); });
  backend.finish();
  return last;
}

// True when a state line shows the level after `level` with at least the 3 lives the run
// started with: the level was finished and no life was lost on the way.
inline bool finishedLevel(int level, std::string_view state) {
  int shownLevel = 0, lives = 0;
  if (std::sscanf(std::string(state).c_str(), "state level=%d lives=%d", &shownLevel, &lives) != 2)
    return false;
  return shownLevel == level + 1 && lives >= 3;
}

}  // namespace tests
