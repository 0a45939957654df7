// Helpers of the window tests: an Xvfb server of the test's own, programs started under it,
// and the command-line tools (xdotool, xwininfo, import) run against it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tests::window {

// Runs a shell command and returns its standard output (standard error is dropped).
std::string shell(const std::string& command, int* status = nullptr);

// An Xvfb server on a free display number (chosen by Xvfb itself with -displayfd), 24-bit,
// that has taken a first connection.
class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  bool started() const { return display_ >= 0; }
  // ":N"
  std::string name() const { return ":" + std::to_string(display_); }
  const std::string& error() const { return error_; }

 private:
  // Starts one server and reads its number; false when it did not start.
  bool start();
  void stop();

  pid_t pid_ = -1;
  int display_ = -1;
  std::string error_;
};

// A program started with extra environment variables, its standard output and error going to
// files that can be read while it runs.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  ~Process();
  pid_t pid() const { return pid_; }
  // Waits up to `timeoutMs` for the end; returns the exit status, or nothing on timeout
  // (-signal when killed by a signal).
  std::optional<int> wait(int timeoutMs);
  bool running();
  std::string out() const;
  std::string err() const;
  // Waits until standard output holds `text`; false on timeout.
  bool waitForOutput(const std::string& text, int timeoutMs) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string outPath_, errPath_;
};

// The window of that title, waiting up to `timeoutMs`; 0 when none appeared. It may not be
// shown yet.
unsigned long findWindow(const std::string& title, int timeoutMs);
// Waits up to `timeoutMs` until `window` is shown (mapped and viewable): only then can it take
// the focus.
bool waitUntilShown(unsigned long window, int timeoutMs);
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
Geometry geometryOf(unsigned long window);
// Waits until the window's client area has the given size.
bool waitForSize(unsigned long window, int width, int height, int timeoutMs);
// Sends keys with xdotool to the window (names as xdotool takes them).
void sendKeys(unsigned long window, const std::string& keys);
// The window's client area as RGB bytes (import -window ID rgb:-).
std::vector<std::uint8_t> capture(unsigned long window, int width, int height);
// Reads a PNG as RGB bytes; empty on failure.
std::vector<std::uint8_t> readPngRgb(const std::string& path, int* width, int* height);
// A part of the window's client area as RGB bytes, read by the test itself at once (a 24-bit
// server); empty when the part is not inside the window.
std::vector<std::uint8_t> grab(const std::string& display, unsigned long window, int x, int y,
                               int width, int height);
// Reads a PNG as RGBA bytes; empty on failure.
std::vector<std::uint8_t> readPngRgba(const std::string& path, int* width, int* height);
// A window's property of 32-bit CARDINALs (such as _NET_WM_ICON); empty when it has none.
std::vector<unsigned long> cardinalProperty(const std::string& display, unsigned long window,
                                            const std::string& name);
// Asks the window to close as a window manager would (WM_DELETE_WINDOW).
bool sendDeleteWindow(const std::string& display, unsigned long window);

// Gives the keyboard to whichever window the pointer is over, as an X server without a window
// manager does (PointerRoot); false when the focus is not that afterwards.
bool focusFollowsPointer(const std::string& display);

// Turns the X server's auto-repeat of held keys on, from 300 ms at 33 a second, unlike the
// game's own repeat; false when it is not on afterwards.
bool autoRepeatOn(const std::string& display);

// Counts the key presses the X server delivers to a window, its auto-repeats included, on a
// connection of its own.
class KeyWatch {
 public:
  KeyWatch(const std::string& display, unsigned long window);
  ~KeyWatch();
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;
  // The presses of the key with that symbol name ("Right") delivered so far.
  int presses(const std::string& keysym);

 private:
  void* display_ = nullptr;  // Display*
  std::map<unsigned long, int> counts_;
};

// A fresh empty directory for a test's files.
std::string tempDir();
void sleepMs(int ms);
std::string writeFile(const std::string& path, const std::string& text);
// The whole file; empty when it cannot be read.
std::string readText(const std::string& path);

}  // namespace tests::window
