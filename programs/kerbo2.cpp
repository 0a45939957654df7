// kerbo2: the game in a window (freeglut, OpenGL through GLEW, OpenAL Soft). It takes no
// command line. KERBO2_REPORT_FIRST_FRAME=1 in the environment writes the time to the first
// frame on standard error (for measurements).
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/window/window_app.h"
#include "shell/shell.h"

int main() {
  auto game = std::make_unique<shell::Game>();
  console::window::WindowOptions options;
  const char* report = std::getenv("KERBO2_REPORT_FIRST_FRAME");
  options.reportFirstFrame = report && std::strcmp(report, "1") == 0;
  return console::window::runWindowed(
      [&game](console::ConsoleDevice& con) { shell::programMain(con, *game); }, options);
}
