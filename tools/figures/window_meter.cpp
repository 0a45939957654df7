// window_meter: measures a windowed program from outside, as a player sees it: through the X
// server (pixels read back with XGetImage, keys sent with XTest) and through /proc. Each
// sub-command prints one number on standard output; details go to standard error.
//
//   window_meter first-frame [--log FILE] -- PROGRAM [ARGS...]
//       starts PROGRAM (its output to FILE, else /dev/null), prints the ms from its start to
//       the first frame that is not all black, leaves it running and writes
//       "pid PID window ID" on standard error
//   window_meter latency --window ID --key KEYSYM [--key2 KEYSYM] --area X,Y,W,H
//                        [--count N] [--pause MS] [--pad FIFO]
//       taps the key (alternating with KEYSYM2) N times (15), MS apart (300), and prints the
//       median ms from a tap to a change in the area; each tap's figure goes to standard error.
//       With --pad, KEYSYM and KEYSYM2 name buttons of the virtual game pad the program reads
//       from FIFO (KERBO2_TEST_PAD_FIFO), tapped there instead: "dpleft", "dpright"
//   window_meter cpu --pid PID [--seconds S]       % of one core used over S seconds (10)
//   window_meter wakeups --pid PID [--seconds S]   context switches of all threads per second
//   window_meter hwm --pid PID                     peak resident memory in kB
//   window_meter exit --pid PID --window ID --key KEYSYM [--still MS]
//       waits until the window's picture has not changed for MS ms (0), taps the key and
//       prints the ms until the process has ended, and on standard error the ms until its
//       window went
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/figures/meter_options.h"
#include "tools/figures/meter_x11.h"

namespace {

using meter::fail;
using meter::focus;
using meter::keyCodeOf;
using meter::openDisplay;
using meter::Options;
using meter::parseOptions;
using meter::parseWindow;
using meter::sleepMs;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- X ----

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

Area parseArea(const std::string& text) {
  Area a;
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &a.x, &a.y, &a.width, &a.height) != 4 ||
      a.width <= 0 || a.height <= 0) {
    fail("--area takes X,Y,W,H");
  }
  return a;
}

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageDeleter>;

// What the window shows in the area now; empty when it cannot be read (unmapped, gone).
Image grab(Display* dpy, Window window, const Area& area) {
  return Image(XGetImage(dpy, window, area.x, area.y, static_cast<unsigned>(area.width),
                         static_cast<unsigned>(area.height), AllPlanes, ZPixmap));
}

bool same(const Image& a, const Image& b) {
  if (!a || !b) return !a && !b;
  if (a->bytes_per_line != b->bytes_per_line || a->height != b->height) return false;
  return std::memcmp(a->data, b->data, static_cast<std::size_t>(a->bytes_per_line) * a->height) ==
         0;
}

bool anyColour(const Image& image) {
  if (image->bits_per_pixel != 32) fail("only 32-bit pixels are read (use a 24-bit screen)");
  const unsigned long mask = image->red_mask | image->green_mask | image->blue_mask;
  for (int y = 0; y < image->height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
    for (int x = 0; x < image->width; ++x) {
      if (row[x] & mask) return true;
    }
  }
  return false;
}

std::optional<Area> wholeWindow(Display* dpy, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(dpy, window, &attributes) || attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  return Area{0, 0, attributes.width, attributes.height};
}

// A tap as a quick typist makes it: press and release, sent together.
void tap(Display* dpy, KeyCode code) {
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XFlush(dpy);
}

// The top-level window the program shows: a new viewable child of the root whose _NET_WM_PID
// is the program's, or that has none (nothing else starts windows on a measuring display).
Window findWindow(Display* dpy, pid_t pid, const std::set<Window>& before) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return 0;
  const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    const Window w = children[i];
    if (before.count(w) || !wholeWindow(dpy, w)) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const bool hasPid = XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                           &format, &items, &left, &data) == Success &&
                        data && items == 1 && format == 32;
    if (!hasPid || static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) found = w;
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

std::set<Window> topLevelWindows(Display* dpy) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::set<Window> windows;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
    windows.insert(children, children + count);
    if (children) XFree(children);
  }
  return windows;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- /proc ----

pid_t parsePid(const Options& options) {
  const long pid = options.number("pid", 0);
  if (pid <= 0) fail("--pid is needed");
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
    fail("no process " + std::to_string(pid));
  }
  return static_cast<pid_t>(pid);
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// utime + stime of all the process's threads, living and ended, in clock ticks.
std::optional<long long> cpuTicks(pid_t pid) {
  const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');  // the name may hold spaces and parentheses
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  if (!fields) return std::nullopt;
  return utime + stime;
}

long long statusField(const std::string& status, const std::string& name) {
  const auto at = status.find(name + ":");
  return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + name.size() + 1);
}

// Context switches, voluntary and not, of each living thread, by thread id.
std::map<int, long long> switchesByThread(pid_t pid) {
  std::map<int, long long> switches;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(dir.c_str());
  if (!tasks) return switches;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string status = readWhole(dir + "/" + entry->d_name + "/status");
    const long long v = statusField(status, "voluntary_ctxt_switches");
    const long long n = statusField(status, "nonvoluntary_ctxt_switches");
    if (v >= 0 && n >= 0) switches[std::atoi(entry->d_name)] = v + n;
  }
  closedir(tasks);
  return switches;
}

// ---- sub-commands ----

int firstFrame(const Options& options) {
  if (options.rest.empty()) fail("first-frame needs -- PROGRAM [ARGS...]");
  Display* dpy = openDisplay();
  // A window that has not painted yet shows what lies under it: make that black.
  XSetWindowBackground(dpy, DefaultRootWindow(dpy), BlackPixel(dpy, DefaultScreen(dpy)));
  XClearWindow(dpy, DefaultRootWindow(dpy));
  XSync(dpy, False);
  const std::set<Window> before = topLevelWindows(dpy);
  const std::string log = options.get("log").value_or("/dev/null");

  int execFailed[2];
  if (pipe2(execFailed, O_CLOEXEC) != 0) fail("pipe failed");
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    close(execFailed[0]);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    std::vector<char*> argv;
    for (const std::string& word : options.rest) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(execFailed[1], &error, sizeof error);
    _exit(127);
  }
  close(execFailed[1]);
  int error = 0;
  if (read(execFailed[0], &error, sizeof error) == sizeof error) {
    fail("cannot start " + options.rest[0] + ": " + std::strerror(error));
  }
  close(execFailed[0]);

  auto giveUp = [pid](const std::string& why) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    fail(why);
  };
  Window window = 0;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      fail(options.rest[0] + " ended before showing a frame (its output: " + log + ")");
    }
    if (msSince(start) > 30000) giveUp("no frame within 30 s");
    if (!window) window = findWindow(dpy, pid, before);
    if (window) {
      if (const auto area = wholeWindow(dpy, window)) {
        if (const Image image = grab(dpy, window, *area); image && anyColour(image)) break;
      }
    }
    // Every millisecond: enough for a figure of hundreds, and a whole window read back at
    // twice that rate would take a good part of a core from the program being measured.
    sleepMs(1);
  }
  std::printf("%.1f\n", msSince(start));
  std::fprintf(stderr, "pid %d window %lu\n", pid, window);
  XCloseDisplay(dpy);
  return 0;
}

int latency(const Options& options) {
  Display* dpy = openDisplay();
  const Window window = parseWindow(options.need("window"));
  const std::optional<std::string> padFifo = options.get("pad");
  const std::string firstName = options.need("key");
  const std::string secondName = options.get("key2").value_or(firstName);
  KeyCode first = 0, second = 0;
  int pad = -1;
  if (padFifo) {
    pad = ::open(padFifo->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (pad < 0) fail("cannot write to " + *padFifo + ": " + std::strerror(errno));
  } else {
    first = keyCodeOf(dpy, firstName);
    second = keyCodeOf(dpy, secondName);
  }
  const Area area = parseArea(options.need("area"));
  const long count = options.number("count", 15);
  const long pause = options.number("pause", 300);
  constexpr double kGiveUpMs = 2000;
  focus(dpy, window);

  std::vector<double> latencies;
  for (long i = 0; i < count; ++i) {
    const Image before = grab(dpy, window, area);
    if (!before) fail("cannot read the area (is it inside the window?)");
    const Clock::time_point start = Clock::now();
    if (pad >= 0) {
      const std::string& name = i % 2 ? secondName : firstName;
      const std::string press = "button " + name + " 1\nbutton " + name + " 0\n";
      if (::write(pad, press.data(), press.size()) != static_cast<ssize_t>(press.size()))
        fail("cannot write to " + *padFifo);
    } else {
      tap(dpy, i % 2 ? second : first);
    }
    for (;;) {
      const Image now = grab(dpy, window, area);
      const double ms = msSince(start);
      if (!now) fail("the window went");
      if (!same(before, now)) {
        latencies.push_back(ms);
        std::fprintf(stderr, "tap %ld: %.1f ms\n", i + 1, ms);
        break;
      }
      if (ms > kGiveUpMs) {
        std::fprintf(stderr, "tap %ld: no change within %.0f ms\n", i + 1, kGiveUpMs);
        break;
      }
      sleepMs(0.5);
    }
    sleepMs(static_cast<double>(pause));
  }
  if (latencies.empty()) fail("no tap changed the area");
  std::printf("%.1f\n", median(latencies));
  if (pad >= 0) ::close(pad);
  XCloseDisplay(dpy);
  return 0;
}

int cpu(const Options& options) {
  const pid_t pid = parsePid(options);
  const long seconds = options.number("seconds", 10);
  const auto before = cpuTicks(pid);
  const Clock::time_point start = Clock::now();
  sleepMs(1000.0 * seconds);
  const auto after = cpuTicks(pid);
  const double elapsed = msSince(start) / 1000;
  if (!before || !after) fail("process " + std::to_string(pid) + " ended while measured");
  std::printf("%.1f\n", 100.0 * (*after - *before) / sysconf(_SC_CLK_TCK) / elapsed);
  return 0;
}

int wakeups(const Options& options) {
  const pid_t pid = parsePid(options);
  const long seconds = options.number("seconds", 10);
  // Threads may come and go: each one's count is followed from when it is first seen (from
  // zero for a thread born meanwhile) to when it is last seen; sampling often loses little of
  // a thread that ends.
  constexpr double kSampleMs = 100;
  std::map<int, std::pair<long long, long long>> threads;  // id -> first, last
  for (const auto& [id, n] : switchesByThread(pid)) threads[id] = {n, n};
  if (threads.empty()) fail("no process " + std::to_string(pid));
  const Clock::time_point start = Clock::now();
  while (msSince(start) < 1000.0 * seconds) {
    sleepMs(std::min(kSampleMs, 1000.0 * seconds - msSince(start)));
    const auto now = switchesByThread(pid);
    if (now.empty()) fail("process " + std::to_string(pid) + " ended while measured");
    for (const auto& [id, n] : now) {
      auto [at, born] = threads.try_emplace(id, 0, n);
      if (!born) at->second.second = n;
    }
  }
  const double elapsed = msSince(start) / 1000;
  long long total = 0;
  for (const auto& [id, counts] : threads) total += counts.second - counts.first;
  std::printf("%.0f\n", total / elapsed);
  return 0;
}

int hwm(const Options& options) {
  const pid_t pid = parsePid(options);
  const long long kb = statusField(readWhole("/proc/" + std::to_string(pid) + "/status"), "VmHWM");
  if (kb < 0) fail("no VmHWM for process " + std::to_string(pid));
  std::printf("%lld\n", kb);
  return 0;
}

int exitTime(const Options& options) {
  const pid_t pid = parsePid(options);
  Display* dpy = openDisplay();
  const Window window = parseWindow(options.need("window"));
  const KeyCode key = keyCodeOf(dpy, options.need("key"));
  const long still = options.number("still", 0);
  constexpr double kGiveUpMs = 10000;

  // A pidfd turns readable when the process ends, also when it is not our child.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) fail(std::string("pidfd_open: ") + std::strerror(errno));
  XSelectInput(dpy, window, StructureNotifyMask);
  focus(dpy, window);

  if (still > 0) {
    const std::optional<Area> area = wholeWindow(dpy, window);
    if (!area) fail("the window is not shown");
    Image last = grab(dpy, window, *area);
    Clock::time_point unchangedSince = Clock::now();
    const Clock::time_point start = Clock::now();
    while (msSince(unchangedSince) < static_cast<double>(still)) {
      if (msSince(start) > 30000) fail("the window kept changing for 30 s");
      sleepMs(10);
      Image now = grab(dpy, window, *area);
      if (!same(last, now)) {
        last = std::move(now);
        unchangedSince = Clock::now();
      }
    }
  }

  const Clock::time_point start = Clock::now();
  tap(dpy, key);
  std::optional<double> windowGone;
  for (;;) {
    while (XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      if ((event.type == UnmapNotify || event.type == DestroyNotify) && !windowGone) {
        windowGone = msSince(start);
      }
    }
    const double left = kGiveUpMs - msSince(start);
    if (left <= 0) fail("the process was still there after 10 s");
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {ConnectionNumber(dpy), POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left) + 1) < 0 && errno != EINTR) fail("poll failed");
    if (fds[0].revents & POLLIN) break;
  }
  const double ms = msSince(start);
  std::printf("%.1f\n", ms);
  if (windowGone) std::fprintf(stderr, "window went after %.1f ms\n", *windowGone);
  close(pidfd);
  XCloseDisplay(dpy);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: window_meter first-frame|latency|cpu|wakeups|hwm|exit [options]\n");
    return 2;
  }
  meter::programName = "window_meter";
  const std::string command = argv[1];
  const Options options = parseOptions(argc, argv, 2);
  if (command == "first-frame") return firstFrame(options);
  if (command == "latency") return latency(options);
  if (command == "cpu") return cpu(options);
  if (command == "wakeups") return wakeups(options);
  if (command == "hwm") return hwm(options);
  if (command == "exit") return exitTime(options);
  fail("unknown sub-command: " + command);
}
