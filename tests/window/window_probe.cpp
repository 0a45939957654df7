// window_probe: a test-only program that runs small game functions with the window back end
// (or, with --headless, the headless back end) so that the window tests can see what the
// game thread receives. In a window it keeps the window's settings where kerbo2 does. Usage:
//   window_probe MODE [--record FILE]                   in a window, recording the session
//   window_probe MODE --headless SCRIPT [--wav FILE]    headless, on virtual time
// Modes:
//   keys     waits for key-downs; prints "down" for each, then "code C1 [C2]" per waiting code
//   stamps   waits for key-downs; prints "code C1 [C2] at T" per waiting code, T the logical
//            milliseconds of the key-down that ended the wait
//   passes   a loop of 4 passes a second that reads one key per pass; prints "read C1 [C2] at T"
//            for each key read, T the logical milliseconds of the pass
//   picture  draws a test card (all 256 colours, text, boxes) and waits
//   tones    plays a few tones back to back, waits 1.5 s and ends by itself
//   drone    plays a 440 Hz tone without end
//   steps    a loop of 500 passes a second, like the play loop, that plays a step's tone (200
//            Hz, 0.4 ticks) for each key it reads and prints "step"
//   error    raises error 5 at step 10; after Yes prints "continued" and works like keys
//   speed    prints "speed F" whenever the play speed factor changes
//   end      calls endProgram at once ("Press any key to continue")
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/headless/headless_backend.h"
#include "console/live/settings.h"
#include "console/window/app.h"

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// "C1" or "C1 C2": the code's one or two characters as numbers.
std::string codeText(const console::KeyCode& code) {
  char text[16];
  if (code.length == 1) {
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned char>(code.chars[0]));
  } else {
    std::snprintf(text, sizeof text, "%u %u", static_cast<unsigned char>(code.chars[0]),
                  static_cast<unsigned char>(code.chars[1]));
  }
  return text;
}

// Prints every waiting code as "code C", followed by " at T" when `at` is not negative.
void printWaitingCodes(console::ConsoleDevice& con, double at = -1) {
  for (;;) {
    const console::KeyCode code = con.readKeyCode();
    if (code.empty()) return;
    char line[48];
    if (at < 0) {
      std::snprintf(line, sizeof line, "code %s", codeText(code).c_str());
    } else {
      std::snprintf(line, sizeof line, "code %s at %.3f", codeText(code).c_str(), at);
    }
    say(line);
  }
}

void keysLoop(console::ConsoleDevice& con) {
  for (;;) {
    con.waitForKey();
    say("down");
    printWaitingCodes(con);
  }
}

void drawTestCard(console::ConsoleDevice& con) {
  for (int c = 0; c < 256; ++c) {
    const float x = static_cast<float>((c % 32) * 10), y = static_cast<float>(100 + (c / 32) * 10);
    con.drawBox(x, y, x + 9, y + 9, static_cast<float>(c), console::BoxStyle::filled);
  }
  con.drawBox(0, 0, 319, 199, 15, console::BoxStyle::outline);
  con.drawBox(5, 5, 60, 40, 12, console::BoxStyle::outline);
  con.setCursor(3, 10);
  con.printText("KERBO 2 WINDOW TEST");
  con.endLine();
  con.setTextColour(44);
  con.setCursor(5, 10);
  con.printText("0123456789 !?*^");
  con.endLine();
  for (int i = 0; i < 60; ++i)
    con.setPixel(static_cast<float>(250 + i), static_cast<float>(20 + i / 2),
                 static_cast<float>(32 + i));
}

void runMode(const std::string& mode, console::ConsoleDevice& con) {
  con.setGraphicsScreen();
  if (mode == "keys") {
    keysLoop(con);
  } else if (mode == "stamps") {
    for (;;) {
      con.waitForKey();
      printWaitingCodes(con, con.nowMs());
    }
  } else if (mode == "passes") {
    for (;;) {
      con.pace(4);
      const double at = con.nowMs();
      const console::KeyCode code = con.readKeyCode();
      if (code.empty()) continue;
      char line[48];
      std::snprintf(line, sizeof line, "read %s at %.3f", codeText(code).c_str(), at);
      say(line);
    }
  } else if (mode == "picture") {
    drawTestCard(con);
    for (;;) con.waitForKey();
  } else if (mode == "tones") {
    con.pauseSeconds(0.3f);
    con.playTone(440, 2);
    con.playTone(1000, 1);
    con.playTone(0, 0.5f);
    con.playTone(523.25f, 3);
    con.playTone(2000, 0.2f);
    con.pauseSeconds(1.5f);
  } else if (mode == "drone") {
    for (;;) con.playTone(440, 9.1f);
  } else if (mode == "steps") {
    for (;;) {
      con.pace(500);
      if (con.readKeyCode().empty()) continue;
      con.playTone(200, 0.4f);
      say("step");
    }
  } else if (mode == "error") {
    drawTestCard(con);
    con.step(10);
    con.setTextColour(300);  // error 5, reported when the step ends
    con.step(11);
    say("continued");
    keysLoop(con);
  } else if (mode == "speed") {
    double shown = con.playSpeedFactor();
    for (;;) {
      con.pauseSeconds(0.02f);
      if (con.playSpeedFactor() != shown) {
        shown = con.playSpeedFactor();
        char line[32];
        std::snprintf(line, sizeof line, "speed %g", shown);
        say(line);
      }
    }
  } else if (mode == "end") {
    drawTestCard(con);
    con.endProgram();
  }
}

int runHeadless(const std::string& mode, const char* scriptPath, const char* wavPath) {
  std::ifstream in(scriptPath);
  console::Script script;
  std::string error;
  if (!in || !console::parseScript(in, script, error)) {
    std::fprintf(stderr, "window_probe: bad script %s %s\n", scriptPath, error.c_str());
    return 2;
  }
  console::headless::Options options;
  if (wavPath) options.wavPath = wavPath;
  console::headless::HeadlessBackend backend(std::move(script.commands), options);
  if (!backend.open()) return 1;
  console::ConsoleDevice con(backend);
  const int status = con.runGame([&] { runMode(mode, con); });
  backend.finish();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: window_probe MODE [--record FILE | --headless SCRIPT [--wav FILE]]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const char* script = nullptr;
  const char* wav = nullptr;
  console::window::WindowOptions options;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--headless") {
      script = argv[i + 1];
    } else if (option == "--wav") {
      wav = argv[i + 1];
    } else if (option == "--record") {
      options.recordPath = argv[i + 1];
    } else {
      std::fprintf(stderr, "window_probe: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (script) return runHeadless(mode, script, wav);
  options.programName = "window_probe";
  options.settingsPath = console::settingsPath();
  console::FunctionGame game([&mode](console::ConsoleDevice& con) { runMode(mode, con); });
  return console::window::runWindowed(game, options);
}
