// kerbo2: the game in a window (freeglut, OpenGL through GLEW, OpenAL Soft). The command line
// is read first, before anything touches the display (see kerbo2 --help).
// KERBO2_REPORT_FIRST_FRAME=1 in the environment writes the time to the first frame on
// standard error (for measurements).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/deflate/link_deflate.h"
#include "console/files/line_file.h"
#include "console/files/same_file.h"
#include "console/live/settings.h"
#include "console/script/script.h"
#include "console/window/app.h"
#include "programs/icon.h"
#include "programs/kerbo2_options.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  console::ignoreOutputSignals();
  programs::ProgramOptions programOptions;
  std::string error;
  if (!programs::parseProgramOptions(argc, argv, programOptions, error)) {
    std::fprintf(stderr, "kerbo2: %s (try 'kerbo2 --help')\n", error.c_str());
    return 2;
  }
  if (programOptions.help || programOptions.version) {
    std::fputs(programOptions.help ? programs::programHelpText() : programs::programVersionText(),
               stdout);
    return 0;
  }

  // No output may write over the replayed script, the files the game keeps or the other
  // output.
  std::vector<console::NamedFile> files{
      {"the saved game", console::savedGamePath(), false, true},
      {"the settings file", console::settingsPath(), false, true}};
  if (!programOptions.replayPath.empty())
    files.push_back({"--replay", programOptions.replayPath, false});
  if (!programOptions.recordPath.empty())
    files.push_back({"--record", programOptions.recordPath, true});
  if (!programOptions.tracePath.empty())
    files.push_back({"--trace", programOptions.tracePath, true});
  if (const std::string clash = console::sameFileClash(files); !clash.empty()) {
    std::fprintf(stderr, "kerbo2: %s\n", clash.c_str());
    return 2;
  }

  shell::Program program;
  console::window::WindowOptions options;
  const char* report = std::getenv("KERBO2_REPORT_FIRST_FRAME");
  options.reportFirstFrame = report && std::strcmp(report, "1") == 0;
  options.settingsPath = console::settingsPath();
  for (const int size : {KERBO2_ICON_SIZES})
    options.icons.push_back({size, programs::drawIcon(size)});
  options.recordPath = programOptions.recordPath;
  options.tracePath = programOptions.tracePath;
  if (!programOptions.replayPath.empty()) {
    // "-" names a file here: the window has no script on its standard input.
    const std::string& path = programOptions.replayPath;
    console::Script script;
    if (!console::readScriptFile(path == "-" ? "./-" : path, script, error,
                                 console::deflate::scriptOfLink)) {
      std::fprintf(stderr, "kerbo2: %s\n", error.c_str());
      return 2;
    }
    // The window's title names the replay by its file.
    const std::size_t slash = path.rfind('/');
    options.replayName =
        console::printableText(slash == std::string::npos ? path : path.substr(slash + 1));
    options.replay = std::move(script);
  }
  options.stateSource = [&program] { return program.stateLine(); };
  return console::window::runWindowed(program, std::move(options));
}
