// kerbo2-headless: the game with no window and no sound card, on virtual time, driven by a
// script. See the README for the command line and the script's commands.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/headless/headless_backend.h"
#include "shell/shell.h"

namespace {

constexpr const char* kUsage =
    "usage: kerbo2-headless [--start-time HH:MM:SS] [--play-rate N] [--wav FILE] [--trace FILE] "
    "SCRIPT";

int refuse(const std::string& message) {
  std::fprintf(stderr, "kerbo2-headless: %s\n", message.c_str());
  return 2;
}

bool parseTimeOfDay(const char* text, int& seconds) {
  int h = 0, m = 0, s = 0;
  char tail = 0;
  if (std::strlen(text) != 8 || text[2] != ':' || text[5] != ':') return false;
  for (const int i : {0, 1, 3, 4, 6, 7}) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  if (std::sscanf(text, "%2d:%2d:%2d%c", &h, &m, &s, &tail) != 3) return false;
  if (h > 23 || m > 59 || s > 59) return false;
  seconds = h * 3600 + m * 60 + s;
  return true;
}

bool parseRate(const char* text, double& rate) {
  char* end = nullptr;
  rate = std::strtod(text, &end);
  return end != text && *end == '\0' && rate >= 1.0 && rate <= 1.0e6;
}

}  // namespace

int main(int argc, char** argv) {
  console::headless::Options options;
  double playRate = 0.0;
  const char* scriptPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--start-time" && hasValue) {
      if (!parseTimeOfDay(argv[++i], options.startSecondOfDay)) {
        return refuse(std::string("bad --start-time (want HH:MM:SS): ") + argv[i]);
      }
    } else if (arg == "--play-rate" && hasValue) {
      if (!parseRate(argv[++i], playRate)) {
        return refuse(std::string("bad --play-rate (want passes per second, 1 to 1000000): ") +
                      argv[i]);
      }
    } else if (arg == "--wav" && hasValue) {
      options.wavPath = argv[++i];
    } else if (arg == "--trace" && hasValue) {
      options.tracePath = argv[++i];
    } else if ((arg == "-" || arg[0] != '-') && !scriptPath) {
      scriptPath = argv[i];
    } else {
      return refuse("bad option " + arg + "; " + kUsage);
    }
  }
  if (!scriptPath) return refuse(std::string("no script given; ") + kUsage);

  std::vector<console::headless::ScriptCommand> script;
  std::string error;
  if (std::strcmp(scriptPath, "-") == 0) {
    if (!console::headless::parseScript(std::cin, script, error)) return refuse(error);
  } else {
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) return refuse(std::string("cannot read script ") + scriptPath);
    if (!console::headless::parseScript(in, script, error)) return refuse(error);
  }

  console::headless::HeadlessBackend backend(std::move(script), options);
  if (!backend.open()) return 1;
  console::ConsoleDevice con(backend);
  backend.attach(con);
  if (playRate > 0.0) con.setPlayRate(playRate);
  auto game = std::make_unique<shell::Game>();
  backend.setStateSource([&game] {
    console::headless::StateLine s;
    s.level = game->progress.levelNumber;
    s.lives = game->progress.lives;
    s.score = game->progress.score;
    s.life = game->play.life;
    s.time = game->play.timeLeft;
    s.x = game->play.playerX;
    s.y = game->play.playerY;
    s.scroll = game->play.scrollOffset;
    return s;
  });
  const int status = con.runGame([&] { shell::programMain(con, *game); });
  backend.finish(status);
  return status;
}
