#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace tests::window {

namespace {

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string shell(const std::string& command, int* status) {
  std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string tempDir() {
  char pattern[] = "/tmp/kerbo2-window-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

std::string readText(const std::string& path) { return readWhole(path); }

std::string writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

Xvfb::Xvfb() {
  // Reporting its number is no proof that a server takes connections (one started while
  // another on the same number was closing was once seen unreachable): a first connection
  // proves it, and a server that refuses it is replaced.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!start()) return;
    if (Display* probe = XOpenDisplay(name().c_str())) {
      XCloseDisplay(probe);
      setenv("DISPLAY", name().c_str(), 1);
      return;
    }
    stop();
  }
  display_ = -1;
  error_ = "Xvfb started but took no connection";
}

bool Xvfb::start() {
  display_ = -1;
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return false;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid_ < 0) {
    error_ = "fork failed";
    close(fds[0]);
    return false;
  }
  // Xvfb writes the display number once it accepts connections.
  std::string number;
  const double end = nowMs() + 15000;
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while (nowMs() < end) {
    char c;
    const ssize_t n = read(fds[0], &c, 1);
    if (n == 1) {
      if (c == '\n') break;
      number += c;
      continue;
    }
    if (n == 0) break;  // Xvfb ended
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    sleepMs(5);
  }
  close(fds[0]);
  if (number.empty()) {
    stop();
    error_ = "Xvfb did not start (is the xvfb package installed?)";
    return false;
  }
  display_ = std::atoi(number.c_str());
  return true;
}

void Xvfb::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
      ended = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) sleepMs(10);
    }
    // Reaped in any case: a server left as a zombie would still count as running.
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  pid_ = -1;
}

Xvfb::~Xvfb() { stop(); }

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env) {
  const std::string dir = tempDir();
  outPath_ = dir + "/stdout";
  errPath_ = dir + "/stderr";
  pid_ = fork();
  if (pid_ == 0) {
    const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& [name, value] : env) {
      if (value == "<unset>") {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
}

Process::~Process() {
  if (running()) {
    kill(pid_, SIGKILL);
    wait(2000);
  }
}

std::optional<int> Process::wait(int timeoutMs) {
  if (status_) return status_;
  const double end = nowMs() + timeoutMs;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return status_;
    }
    if (nowMs() >= end) return std::nullopt;
    sleepMs(2);
  }
}

bool Process::running() { return pid_ > 0 && !wait(0).has_value(); }

std::string Process::out() const { return readWhole(outPath_); }
std::string Process::err() const { return readWhole(errPath_); }

bool Process::waitForOutput(const std::string& text, int timeoutMs) const {
  const double end = nowMs() + timeoutMs;
  for (;;) {
    if (out().find(text) != std::string::npos) return true;
    if (nowMs() >= end) return false;
    sleepMs(10);
  }
}

unsigned long findWindow(const std::string& title, int timeoutMs) {
  const double end = nowMs() + timeoutMs;
  for (;;) {
    const std::string out = shell("xdotool search --name '^" + title + "$'");
    const unsigned long id = std::strtoul(out.c_str(), nullptr, 10);
    if (id != 0) return id;
    if (nowMs() >= end) return 0;
    sleepMs(20);
  }
}

bool waitUntilShown(unsigned long window, int timeoutMs) {
  const double end = nowMs() + timeoutMs;
  for (;;) {
    if (shell("xwininfo -id " + std::to_string(window)).find("Map State: IsViewable") !=
        std::string::npos)
      return true;
    if (nowMs() >= end) return false;
    sleepMs(20);
  }
}

Geometry geometryOf(unsigned long window) {
  Geometry g;
  const std::string info = shell("xwininfo -id " + std::to_string(window));
  auto field = [&info](const char* name) {
    const auto at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(name));
  };
  g.x = field("Absolute upper-left X:");
  g.y = field("Absolute upper-left Y:");
  g.width = field("Width:");
  g.height = field("Height:");
  return g;
}

bool waitForSize(unsigned long window, int width, int height, int timeoutMs) {
  const double end = nowMs() + timeoutMs;
  for (;;) {
    const Geometry g = geometryOf(window);
    if (g.width == width && g.height == height) return true;
    if (nowMs() >= end) return false;
    sleepMs(20);
  }
}

void sendKeys(unsigned long window, const std::string& keys) {
  shell("xdotool key --window " + std::to_string(window) + " " + keys);
}

std::vector<std::uint8_t> capture(unsigned long window, int width, int height) {
  const std::string dir = tempDir();
  const std::string path = dir + "/capture.rgb";
  shell("import -window " + std::to_string(window) + " -depth 8 rgb:" + path);
  const std::string bytes = readWhole(path);
  if (bytes.size() != static_cast<std::size_t>(width) * height * 3) return {};
  return {bytes.begin(), bytes.end()};
}

namespace {

std::vector<std::uint8_t> readPng(const std::string& path, std::uint32_t format, int* width,
                                  int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = format;
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> readPngRgb(const std::string& path, int* width, int* height) {
  return readPng(path, PNG_FORMAT_RGB, width, height);
}

std::vector<std::uint8_t> readPngRgba(const std::string& path, int* width, int* height) {
  return readPng(path, PNG_FORMAT_RGBA, width, height);
}

std::vector<unsigned long> cardinalProperty(const std::string& display, unsigned long window,
                                            const std::string& name) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return {};
  std::vector<unsigned long> values;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name.c_str(), False), 0, 1L << 24, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      type == XA_CARDINAL && format == 32) {
    // Format 32 comes as an array of long, whatever its width, sign-extended.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) values.push_back(longs[i] & 0xFFFFFFFFul);
  }
  if (data) XFree(data);
  XCloseDisplay(dpy);
  return values;
}

bool autoRepeatOn(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  XAutoRepeatOn(dpy);
  XkbSetAutoRepeatRate(dpy, XkbUseCoreKbd, 300, 30);
  XKeyboardState state;
  XGetKeyboardControl(dpy, &state);
  XCloseDisplay(dpy);
  return state.global_auto_repeat == AutoRepeatModeOn;
}

KeyWatch::KeyWatch(const std::string& display, unsigned long window) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return;
  XSelectInput(dpy, window, KeyPressMask);
  XSync(dpy, False);
  display_ = dpy;
}

KeyWatch::~KeyWatch() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

int KeyWatch::presses(const std::string& keysym) {
  Display* dpy = static_cast<Display*>(display_);
  if (!dpy) return -1;
  XSync(dpy, False);
  while (XPending(dpy) > 0) {
    XEvent event;
    XNextEvent(dpy, &event);
    if (event.type == KeyPress) ++counts_[XLookupKeysym(&event.xkey, 0)];
  }
  return counts_[XStringToKeysym(keysym.c_str())];
}

bool sendDeleteWindow(const std::string& display, unsigned long window) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status ok = XSendEvent(dpy, window, False, NoEventMask, &event);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return ok != 0;
}

std::vector<std::uint8_t> grab(const std::string& display, unsigned long window, int x, int y,
                               int width, int height) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return {};
  std::vector<std::uint8_t> rgb;
  XWindowAttributes attributes;
  // XGetImage of a part outside the window is an X error, which would end the test.
  if (XGetWindowAttributes(dpy, window, &attributes) && x >= 0 && y >= 0 &&
      x + width <= attributes.width && y + height <= attributes.height) {
    if (XImage* image = XGetImage(dpy, window, x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
      for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
          const unsigned long pixel = XGetPixel(image, column, row);
          rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
          rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
          rgb.push_back(static_cast<std::uint8_t>(pixel));
        }
      }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(dpy);
  return rgb;
}

bool focusFollowsPointer(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(dpy, False);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  XCloseDisplay(dpy);
  return focus == PointerRoot;
}

}  // namespace tests::window
