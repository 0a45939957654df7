// kerbo2-headless: the game with no window and no sound card, on virtual time, driven by a
// script. See the README for the command line and the script's commands.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/deflate/link_deflate.h"
#include "console/files/same_file.h"
#include "console/files/saved_game_store.h"
#include "console/headless/headless_backend.h"
#include "console/live/settings.h"
#include "console/script/script.h"
#include "console/session.h"
#include "programs/kerbo2_headless_help.h"
#include "shell/shell.h"

namespace {

constexpr const char* kUsage =
    "usage: kerbo2-headless [--start-time HH:MM:SS] [--play-rate N] [--wav FILE] [--trace FILE] "
    "[--record FILE] "
    "SCRIPT | --link FILE | --help | --version";

int refuse(const std::string& message) {
  std::fprintf(stderr, "kerbo2-headless: %s\n", message.c_str());
  return 2;
}

// Prints the link of the script or recording at `path`, checked whole as a script is.
int printLink(const char* path) {
  console::Script script;
  std::string text, link, error;
  if (!console::readScriptFile(path, script, error, console::deflate::scriptOfLink, &text))
    return refuse(error);
  if (!console::deflate::linkOf(text, link, error)) {
    std::fprintf(stderr, "kerbo2-headless: %s\n", error.c_str());
    return 1;
  }
  link += '\n';
  if (std::fwrite(link.data(), 1, link.size(), stdout) != link.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "kerbo2-headless: cannot write the link: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

bool parseRate(const char* text, double& rate) {
  char* end = nullptr;
  rate = std::strtod(text, &end);
  return end != text && *end == '\0' && rate >= 1.0 && rate <= 1.0e6;
}

}  // namespace

int main(int argc, char** argv) {
  console::ignoreOutputSignals();
  console::headless::Options options;
  int startSecondOfDay = -1;
  std::string tracePath;
  std::string recordPath;
  double playRate = 0.0;
  const char* scriptPath = nullptr;
  const char* linkPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(programs::kHeadlessHelpText, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs("kerbo2-headless " KERBO2_VERSION "\n", stdout);
      return 0;
    }
    if (arg == "--start-time" && hasValue) {
      if (!console::parseTimeOfDay(argv[++i], startSecondOfDay)) {
        return refuse(std::string("bad --start-time (want HH:MM:SS): ") +
                      console::printableText(argv[i]));
      }
    } else if (arg == "--play-rate" && hasValue) {
      if (!parseRate(argv[++i], playRate)) {
        return refuse(std::string("bad --play-rate (want passes per second, 1 to 1000000): ") +
                      console::printableText(argv[i]));
      }
    } else if (arg == "--wav" && hasValue) {
      options.wavPath = argv[++i];
    } else if (arg == "--trace" && hasValue) {
      tracePath = argv[++i];
    } else if (arg == "--record" && hasValue) {
      recordPath = argv[++i];
    } else if (arg == "--link" && hasValue && !linkPath) {
      linkPath = argv[++i];
    } else if ((arg == "-" || arg[0] != '-') && !scriptPath) {
      scriptPath = argv[i];
    } else {
      return refuse("bad option " + console::printableText(arg) + "; " + kUsage);
    }
  }
  if (linkPath) {
    // A link is made from the file alone: nothing runs.
    if (scriptPath || startSecondOfDay >= 0 || playRate > 0.0 || !options.wavPath.empty() ||
        !tracePath.empty() || !recordPath.empty())
      return refuse(std::string("--link takes no other option and no script; ") + kUsage);
    return printLink(linkPath);
  }
  if (!scriptPath) return refuse(std::string("no script given; ") + kUsage);
  // No output may write over the script, the files the game keeps or another output.
  std::vector<console::NamedFile> files{
      {"the script", scriptPath, false},
      {"the saved game", console::savedGamePath(), false, true},
      {"the settings file", console::settingsPath(), false, true}};
  for (const auto& [name, path] : {std::pair<const char*, const std::string&>{"--trace", tracePath},
                                   {"--record", recordPath},
                                   {"--wav", options.wavPath}}) {
    if (!path.empty()) files.push_back({name, path, true});
  }
  if (const std::string clash = console::sameFileClash(files); !clash.empty()) return refuse(clash);

  console::Script script;
  std::string error;
  if (!console::readScriptFile(scriptPath, script, error, console::deflate::scriptOfLink))
    return refuse(error);
  // Nor may the script's shots and dumps, each looked at once however often it is written.
  std::set<std::string_view> shots;
  for (std::size_t i = 0; i < script.commands.size(); ++i) {
    const console::ScriptCommand command = script.commands[i];
    using Kind = console::ScriptCommand::Kind;
    if ((command.kind == Kind::shot || command.kind == Kind::dump) &&
        shots.insert(command.path).second)
      files.push_back({command.kind == Kind::shot ? "shot" : "dump", std::string(command.path),
                       true, false, true});
  }
  if (const std::string clash = console::sameFileClash(files); !clash.empty()) return refuse(clash);
  // The command line's start time wins over the script's.
  if (startSecondOfDay < 0) startSecondOfDay = script.startSecondOfDay;
  if (startSecondOfDay >= 0) options.startSecondOfDay = startSecondOfDay;

  console::headless::HeadlessBackend backend(std::move(script.commands), options);
  if (!backend.open()) return 2;
  console::ConsoleDevice con(backend);
  auto game = std::make_unique<shell::Game>();
  console::SessionSetup setup;
  setup.script = &script;
  setup.playedBy = console::ScriptPlayedBy::runner;
  setup.tracePath = tracePath;
  setup.recordPath = recordPath;
  setup.stateSource = [&game] { return shell::stateLineOf(*game); };
  // An output that cannot be opened: nothing runs.
  if (console::OutputRefused refused; !console::setUpSession(con, setup, refused)) {
    console::reportOutputRefused("kerbo2-headless", refused);
    return 2;
  }
  if (playRate > 0.0) con.setPlayRate(playRate);
  // Tones are heard only in the sound file: without one they keep their length but make no
  // samples.
  if (options.wavPath.empty()) con.setSoundless(true);
  const int status = con.runGame([&] { shell::programMain(con, *game); });
  // The game goes on when an output fails (its warning was written then), but the run did not
  // give what was asked of it, and its status says so.
  const bool othersWhole = backend.finish();
  return console::sessionExitStatus(con, status, othersWhole);
}
