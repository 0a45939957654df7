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
#include "console/script.h"
#include "shell/shell.h"

namespace {

constexpr const char* kUsage =
    "usage: kerbo2-headless [--start-time HH:MM:SS] [--play-rate N] [--wav FILE] [--trace FILE] "
    "[--record FILE] "
    "SCRIPT | --version";

int refuse(const std::string& message) {
  std::fprintf(stderr, "kerbo2-headless: %s\n", message.c_str());
  return 2;
}

bool parseRate(const char* text, double& rate) {
  char* end = nullptr;
  rate = std::strtod(text, &end);
  return end != text && *end == '\0' && rate >= 1.0 && rate <= 1.0e6;
}

}  // namespace

int main(int argc, char** argv) {
  console::headless::Options options;
  int startSecondOfDay = -1;
  std::string tracePath;
  std::string recordPath;
  double playRate = 0.0;
  const char* scriptPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--version") {
      std::fputs("kerbo2-headless " KERBO2_VERSION "\n", stdout);
      return 0;
    }
    if (arg == "--start-time" && hasValue) {
      if (!console::parseTimeOfDay(argv[++i], startSecondOfDay)) {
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
      tracePath = argv[++i];
    } else if (arg == "--record" && hasValue) {
      recordPath = argv[++i];
    } else if ((arg == "-" || arg[0] != '-') && !scriptPath) {
      scriptPath = argv[i];
    } else {
      return refuse("bad option " + arg + "; " + kUsage);
    }
  }
  if (!scriptPath) return refuse(std::string("no script given; ") + kUsage);

  console::Script script;
  std::string error;
  if (std::strcmp(scriptPath, "-") == 0) {
    if (!console::parseScript(std::cin, script, error)) return refuse(error);
  } else {
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) return refuse(std::string("cannot read script ") + scriptPath);
    if (!console::parseScript(in, script, error)) return refuse(error);
  }
  // The command line's start time wins over the script's.
  if (startSecondOfDay < 0) startSecondOfDay = script.startSecondOfDay;
  if (startSecondOfDay >= 0) options.startSecondOfDay = startSecondOfDay;

  console::headless::HeadlessBackend backend(std::move(script.commands), options);
  if (!backend.open()) return 1;
  console::ConsoleDevice con(backend);
  backend.attach(con);
  if (!tracePath.empty() && !con.openTrace(tracePath)) {
    std::fprintf(stderr, "kerbo2-headless: cannot write %s\n", tracePath.c_str());
    return 1;
  }
  if (!recordPath.empty() && !con.startRecording(recordPath)) {
    std::fprintf(stderr, "kerbo2-headless: cannot write %s\n", recordPath.c_str());
    return 1;
  }
  if (playRate > 0.0) con.setPlayRate(playRate);
  auto game = std::make_unique<shell::Game>();
  con.setStateSource([&game] { return shell::stateLineOf(*game); });
  const int status = con.runGame([&] { shell::programMain(con, *game); });
  backend.finish();
  return status;
}
