// The command line of `kerbo2`, read before anything touches the display so that --help and
// --version work without one.
#pragma once

#include <string>

namespace programs {

struct ProgramOptions {
  // --record FILE: write the session as a script of the headless runner.
  std::string recordPath;
  // --replay FILE: show a script of the headless runner in the window.
  std::string replayPath;
  // --trace FILE: write the session's trace as the headless runner's --trace does.
  std::string tracePath;
  bool help = false;
  bool version = false;
};

// Reads the options; on a refused command line returns false with `error` set to one line
// (without the program name).
bool parseProgramOptions(int argc, char** argv, ProgramOptions& options, std::string& error);

// What --help and --version print.
const char* programHelpText();
const char* programVersionText();

}  // namespace programs
