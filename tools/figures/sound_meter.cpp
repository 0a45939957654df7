// sound_meter: when a program's sound is heard against when its keys went down, measured from
// outside through OpenAL Soft's wave driver, and the same from the headless runner's WAV
// timeline.
//
// The wave driver mixes one period of `period_size` frames each time that much real time has
// passed since the device opened and writes it to the file at once; with 16-bit stereo and a
// period of 1,024 frames each period is one write of 4,096 bytes. While keys are sent, a
// thread notes the moment of every write (inotify), so that each period's frames are placed
// at the moment they were mixed: a frame is "heard" at the moment its period was written plus
// its place in the period, as a device with no buffer of its own would play it. The period's
// coarseness (23.2 ms) and the driver's own timing are the same for every program measured
// that way, and taps at random phases average them out.
//
//   sound_meter taps --wav FILE --window ID --key KEYSYM [--key2 KEYSYM] [--count N]
//                    [--pause MS] --log LOG
//       taps the key (alternating with KEYSYM2) N times (40), MS apart (300) plus a random part
//       of a period, and appends the taps and the file's writes to LOG
//   sound_meter walks --wav FILE --window ID --key KEYSYM [--key2 KEYSYM] [--count N]
//                     [--hold MS] [--pause MS] --log LOG
//       holds the key (alternating with KEYSYM2) for MS (3000) N times (6), MS apart (800)
//   sound_meter analyze --wav FILE --log LOG [--period FRAMES] [--al FILE]
//                       [--trace T --record R]
//       one "figure value" line on standard output for each tap and walk in LOG, and each in
//       words on standard error: key-down -> onset of the tone heard (tap_onset) and the
//       tone's end after key-down + its length (tap_end_late); key-up -> end of the last tone
//       of a walk (walk_tail). With the moments the program called OpenAL
//       (tools/figures/al_play_times.cpp): key-down -> the call that starts the tone
//       (tap_to_device). With the program's trace and recording: when the last step's tone
//       would have ended, had it started at its step, after key-up (walk_would_end), how much
//       later it ended (walk_tail_late), and with the calls, how long after its step it
//       reached OpenAL (walk_last_to_device)
//   sound_meter timeline --wav FILE --trace T --script S
//       the same from the headless runner's WAV timeline, its trace and its script: each
//       step's pass -> onset of its tone (step_onset), key-down of a tap -> onset (tap_onset),
//       key-up -> end of a walk's last tone (walk_tail), its last step -> that end
//       (walk_tail_after_step)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/figures/meter_options.h"
#include "tools/figures/meter_x11.h"

namespace {

using meter::fail;
using meter::keyCodeOf;
using meter::Options;
using meter::parseOptions;
using meter::sleepMs;

constexpr double kFramesPerMs = 44.1;
// A tone ends where this much silence follows it.
constexpr int kGapFrames = 88;
// A key's tone is looked for this long after it.
constexpr double kSearchMs = 400;

// Milliseconds of the system's monotonic clock, the same in every process.
double monotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6;
}

// ---- Sending keys while the file's writes are noted ----

// Notes the moment and the file's size at each write to it, on a thread of its own that
// sleeps until the kernel reports the write.
class WriteWatch {
 public:
  explicit WriteWatch(const std::string& path) : path_(path) {
    for (int i = 0; i < 10000 && ::access(path.c_str(), F_OK) != 0; ++i) sleepMs(1);
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stop_ = eventfd(0, EFD_CLOEXEC);
    if (inotify_ < 0 || stop_ < 0 || inotify_add_watch(inotify_, path.c_str(), IN_MODIFY) < 0)
      fail("cannot watch " + path + " (does the program write it?)");
    thread_ = std::thread([this] { run(); });
  }
  ~WriteWatch() { finish(); }

  // Stops watching; returns every write noted, as (moment, size).
  const std::vector<std::pair<double, long long>>& finish() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(stop_, &one, sizeof one);
      thread_.join();
      ::close(inotify_);
      ::close(stop_);
    }
    return writes_;
  }

 private:
  void run() {
    // Woken at once when a write happens, also on a busy machine, where it can get a real-time
    // priority; it only ever sleeps or notes a size.
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    long long last = -1;
    alignas(inotify_event) char events[4096];
    for (;;) {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) return;
      const double now = monotonicMs();
      while (::read(inotify_, events, sizeof events) > 0) {
      }
      struct stat info {};
      if (::stat(path_.c_str(), &info) == 0 && info.st_size != last) {
        last = info.st_size;
        writes_.emplace_back(now, last);
      }
    }
  }

  std::string path_;
  int inotify_ = -1;
  int stop_ = -1;
  std::thread thread_;
  std::vector<std::pair<double, long long>> writes_;
};

// Keys sent with XTest go to the focused window.
Display* openFocused(const Options& options) {
  Display* dpy = meter::openDisplay();
  meter::focus(dpy, meter::parseWindow(options.need("window")));
  return dpy;
}

void sendKey(Display* dpy, KeyCode code, bool press) {
  XTestFakeKeyEvent(dpy, code, press ? True : False, CurrentTime);
  XFlush(dpy);
}

void appendLog(const std::string& path, const std::vector<std::string>& keys,
               const std::vector<std::pair<double, long long>>& writes) {
  std::ofstream log(path, std::ios::app);
  if (!log) fail("cannot write " + path);
  log.setf(std::ios::fixed);
  log.precision(3);
  for (const std::string& line : keys) log << line << '\n';
  for (const auto& [ms, size] : writes) log << "write " << ms << ' ' << size << '\n';
}

std::string keyLine(const char* kind, const std::string& key, double ms) {
  char line[96];
  std::snprintf(line, sizeof line, "%s %s %.3f", kind, key.c_str(), ms);
  return line;
}

int sendTapsOrWalks(const Options& options, bool walks) {
  const std::string first = options.need("key");
  const std::string second = options.get("key2").value_or(first);
  const long count = options.number("count", walks ? 6 : 40);
  const long pause = options.number("pause", walks ? 800 : 300);
  const long hold = options.number("hold", 3000);
  const std::string logPath = options.need("log");
  Display* dpy = openFocused(options);
  const KeyCode codes[2] = {keyCodeOf(dpy, first), keyCodeOf(dpy, second)};
  WriteWatch watch(options.need("wav"));
  // A random part of a period between keys, so that keys fall at every phase of the mixing.
  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> phase(0.0, 25.0);
  std::vector<std::string> keys;
  for (long i = 0; i < count; ++i) {
    const std::string& name = i % 2 ? second : first;
    const KeyCode code = codes[i % 2];
    const double down = monotonicMs();
    sendKey(dpy, code, true);
    if (walks) {
      sleepMs(static_cast<double>(hold));
      const double up = monotonicMs();
      sendKey(dpy, code, false);
      keys.push_back(keyLine("press", name, down));
      keys.push_back(keyLine("release", name, up));
    } else {
      sendKey(dpy, code, false);
      keys.push_back(keyLine("tap", name, down));
    }
    sleepMs(static_cast<double>(pause) + phase(random));
  }
  sleepMs(kSearchMs);
  appendLog(logPath, keys, watch.finish());
  XCloseDisplay(dpy);
  return 0;
}

// ---- Reading what was heard ----

struct Wav {
  std::vector<std::int16_t> left;  // one sample a frame; the tones are the same on both sides
  long long dataOffset = 0;
};

// A WAV file being written or finished: its data runs from the data chunk to the file's end.
Wav readWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    fail(path + " is not a WAV file");
  std::size_t at = 12;
  bool format16 = false;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && at + 24 <= bytes.size()) {
      std::uint16_t channels = 0, bits = 0;
      std::memcpy(&channels, bytes.data() + at + 10, 2);
      std::memcpy(&bits, bytes.data() + at + 22, 2);
      format16 = channels == 2 && bits == 16;
    }
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      if (!format16) fail(path + " is not 16-bit stereo (set sample-type = int16)");
      Wav wav;
      wav.dataOffset = static_cast<long long>(at + 8);
      const std::size_t frames = (bytes.size() - at - 8) / 4;
      wav.left.resize(frames);
      for (std::size_t i = 0; i < frames; ++i)
        std::memcpy(&wav.left[i], bytes.data() + at + 8 + 4 * i, 2);
      return wav;
    }
    at += 8 + size + (size & 1);
  }
  fail(path + " has no data chunk");
}

// One tone as heard: from its first frame (the zero before its first non-zero sample) to just
// after its last non-zero sample.
struct Tone {
  long long first = 0;
  long long end = 0;
};

// The first tone that starts at or after `from` and within `limit` frames of it.
std::optional<Tone> toneFrom(const Wav& wav, long long from, long long limit) {
  const auto n = static_cast<long long>(wav.left.size());
  long long i = std::max(0LL, from);
  while (i < n && i < from + limit && wav.left[i] == 0) ++i;
  if (i >= n || i >= from + limit) return std::nullopt;
  Tone tone;
  tone.first = std::max(from, i - 1);
  long long last = i;
  for (long long j = i; j < n && j - last <= kGapFrames; ++j) {
    if (wav.left[j] != 0) last = j;
  }
  tone.end = last + 1;
  return tone;
}

// The tones that start in frames [from, to).
std::vector<Tone> tonesBetween(const Wav& wav, long long from, long long to) {
  std::vector<Tone> tones;
  for (long long at = from; at < to;) {
    const auto tone = toneFrom(wav, at, to - at);
    if (!tone) break;
    tones.push_back(*tone);
    at = tone->end;
  }
  return tones;
}

// Where the frames of the driver's file were mixed, from the moments of its writes.
class MixClock {
 public:
  MixClock(std::vector<std::pair<double, long long>> writes, long long dataOffset, int period)
      : writes_(std::move(writes)), dataOffset_(dataOffset), period_(period) {
    std::sort(writes_.begin(), writes_.end());
    // Each period should reach the file in one write of its own.
    int whole = 0, other = 0;
    for (std::size_t i = 1; i < writes_.size(); ++i) {
      const long long grew = writes_[i].second - writes_[i - 1].second;
      (grew == 4LL * period_ ? whole : other) += 1;
    }
    if (other > whole / 20)
      std::fprintf(stderr,
                   "sound_meter: %d of %d writes were not one period of %d frames: the mixing "
                   "moments are coarser than a period\n",
                   other, other + whole, period_);
  }

  // The moment the period holding frame `f` was written, or NaN when no write was noted.
  double periodWrittenMs(long long f) const {
    const long long start = f / period_ * period_;
    const long long needed = dataOffset_ + 4 * start + 4;
    const auto at = std::find_if(writes_.begin(), writes_.end(),
                                 [&](const auto& w) { return w.second >= needed; });
    if (at == writes_.end() || (at == writes_.begin() && at->second - 4LL * period_ >= needed))
      return std::numeric_limits<double>::quiet_NaN();
    return at->first;
  }
  // The moment frame `f` is heard on a device that plays each period as it is mixed.
  double heardMs(long long f) const {
    return periodWrittenMs(f) + static_cast<double>(f % period_) / kFramesPerMs;
  }
  // The first frame of the first period written at or after `ms`.
  std::optional<long long> firstFrameWrittenAfter(double ms) const {
    for (const auto& [at, size] : writes_) {
      if (at < ms) continue;
      // The last period whose first frame this write brought (the last frames of a period
      // may wait in the writer's buffer for the next write).
      const long long frames = (size - dataOffset_ - 4) / 4;
      return std::max(0LL, frames / period_ * period_);
    }
    return std::nullopt;
  }

 private:
  std::vector<std::pair<double, long long>> writes_;
  long long dataOffset_;
  int period_;
};

struct KeyEvent {
  std::string kind;  // tap, press, release
  std::string key;
  double ms = 0;
};

// ---- The game's trace and recording ----

// Each step's tone in a trace: its logical ms and frames.
struct TracedTone {
  double ms = 0;
  int frames = 0;
};

std::vector<TracedTone> stepTones(const std::string& tracePath) {
  std::ifstream in(tracePath);
  if (!in) fail("cannot read " + tracePath);
  std::vector<TracedTone> tones;
  for (std::string line; std::getline(in, line);) {
    double ms = 0;
    int frames = 0;
    if (std::sscanf(line.c_str(), "t=%lf tone 200 0.4 frames=%d", &ms, &frames) == 2)
      tones.push_back({ms, frames});
  }
  return tones;
}

// The presses and releases of a runner script or recording, at their logical ms.
std::vector<KeyEvent> scriptKeys(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  std::vector<KeyEvent> keys;
  double now = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "wait") {
      double ms = 0;
      words >> ms;
      now += ms;
    } else if (command == "press" || command == "release") {
      for (std::string key; words >> key;) keys.push_back({command, key, now});
    }
  }
  return keys;
}

// A press held at least `minMs`, with its release, at their logical ms.
struct Hold {
  std::string key;
  double pressMs = 0;
  double releaseMs = 0;
  double nextPressMs = std::numeric_limits<double>::infinity();
};

std::vector<Hold> holds(const std::vector<KeyEvent>& keys, double minMs) {
  std::vector<Hold> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].kind != "press") continue;
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[j].kind != "release" || keys[j].key != keys[i].key) continue;
      if (keys[j].ms - keys[i].ms >= minMs) {
        Hold h{keys[i].key, keys[i].ms, keys[j].ms};
        for (std::size_t k = j + 1; k < keys.size(); ++k) {
          if (keys[k].kind == "press") {
            h.nextPressMs = keys[k].ms;
            break;
          }
        }
        out.push_back(h);
      }
      break;
    }
  }
  return out;
}

// The last step tone of a hold: the last one before the next key goes down.
std::optional<TracedTone> lastStepOf(const Hold& hold, const std::vector<TracedTone>& tones) {
  std::optional<TracedTone> last;
  for (const TracedTone& t : tones) {
    if (t.ms >= hold.pressMs && t.ms < hold.nextPressMs) last = t;
  }
  return last;
}

// One measured value of a figure, on standard output; the script takes the medians.
void value(const char* figure, double v) {
  // A value that rounds to zero is shown as 0.0, not -0.0.
  std::printf("%s %.3f\n", figure, std::fabs(v) < 0.0005 ? 0.0 : v);
}

// The moments a program handed sound to OpenAL (tools/figures/al_play_times.cpp).
struct DeviceCalls {
  std::vector<double> plays, queues;

  // The first moment in `list` at or after `from`, before `to`.
  static std::optional<double> first(const std::vector<double>& list, double from, double to) {
    const auto at = std::lower_bound(list.begin(), list.end(), from);
    if (at == list.end() || *at >= to) return std::nullopt;
    return *at;
  }
  // The last moment in `list` at or after `from`, before `to`.
  static std::optional<double> last(const std::vector<double>& list, double from, double to) {
    const auto at = std::lower_bound(list.begin(), list.end(), to);
    if (at == list.begin() || *(at - 1) < from) return std::nullopt;
    return *(at - 1);
  }
};

DeviceCalls readDeviceCalls(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  DeviceCalls calls;
  std::string kind;
  for (double ms = 0; in >> kind >> ms;)
    (kind == "play" ? calls.plays : calls.queues).push_back(ms);
  std::sort(calls.plays.begin(), calls.plays.end());
  std::sort(calls.queues.begin(), calls.queues.end());
  return calls;
}

// ---- analyze ----

int analyze(const Options& options) {
  const Wav wav = readWav(options.need("wav"));
  const int period = static_cast<int>(options.number("period", 1024));
  std::ifstream log(options.need("log"));
  if (!log) fail("cannot read " + options.need("log"));
  std::vector<std::pair<double, long long>> writes;
  std::vector<KeyEvent> keys;
  for (std::string line; std::getline(log, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "write") {
      double ms = 0;
      long long size = 0;
      words >> ms >> size;
      writes.emplace_back(ms, size);
    } else {
      KeyEvent key;
      key.kind = kind;
      words >> key.key >> key.ms;
      keys.push_back(key);
    }
  }
  std::sort(keys.begin(), keys.end(),
            [](const KeyEvent& a, const KeyEvent& b) { return a.ms < b.ms; });
  const MixClock clock(std::move(writes), wav.dataOffset, period);
  const auto searchFrames = static_cast<long long>(kSearchMs * kFramesPerMs);
  const std::optional<DeviceCalls> calls =
      options.get("al") ? std::optional(readDeviceCalls(*options.get("al"))) : std::nullopt;
  // With the program's trace and recording: its step tones, and its walks (the last holds).
  std::vector<TracedTone> traced;
  std::vector<Hold> recorded;
  if (options.get("trace") && options.get("record")) {
    traced = stepTones(options.need("trace"));
    recorded = holds(scriptKeys(options.need("record")), 1000);
    const auto walks = static_cast<std::size_t>(std::count_if(
        keys.begin(), keys.end(), [](const KeyEvent& k) { return k.kind == "press"; }));
    if (recorded.size() < walks) fail("the recording has fewer walks than the log");
    recorded.erase(recorded.begin(), recorded.end() - static_cast<long>(walks));
  }

  int onBoundary = 0, tones = 0;
  std::size_t walk = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const KeyEvent& key = keys[i];
    if (key.kind == "release") continue;
    const double nextMs = i + 1 < keys.size() ? keys[i + 1].ms : key.ms + kSearchMs;
    const auto from = clock.firstFrameWrittenAfter(key.ms);
    const auto tone = from ? toneFrom(wav, *from, searchFrames) : std::nullopt;
    if (!tone) {
      std::fprintf(stderr, "%s %s at %.1f: no tone heard\n", key.kind.c_str(), key.key.c_str(),
                   key.ms);
      if (key.kind == "press") ++walk;
      continue;
    }
    const double onset = clock.heardMs(tone->first) - key.ms;
    ++tones;
    if (tone->first % period == 0) ++onBoundary;
    if (key.kind == "tap") {
      const double length = static_cast<double>(tone->end - tone->first) / kFramesPerMs;
      const double endLate = clock.heardMs(tone->end) - (key.ms + length);
      value("tap_onset", onset);
      value("tap_end_late", endLate);
      std::fprintf(stderr, "tap %s: onset %.1f ms, its end %.1f ms after key-down + %.1f ms",
                   key.key.c_str(), onset, endLate, length);
      if (calls) {
        if (const auto play = DeviceCalls::first(calls->plays, key.ms, nextMs)) {
          value("tap_to_device", *play - key.ms);
          std::fprintf(stderr, ", to OpenAL %.2f ms", *play - key.ms);
        }
      }
      std::fprintf(stderr, "\n");
      continue;
    }

    // A walk: the end of the last tone heard before the next key, after the key-up.
    const std::size_t number = walk++;
    if (i + 1 >= keys.size() || keys[i + 1].kind != "release") continue;
    const double upMs = keys[i + 1].ms;
    const double afterMs = i + 2 < keys.size() ? keys[i + 2].ms : upMs + kSearchMs;
    const auto until = clock.firstFrameWrittenAfter(std::min(afterMs, upMs + kSearchMs));
    const long long to = until ? *until : static_cast<long long>(wav.left.size());
    const auto heard = tonesBetween(wav, tone->first, std::max(to, tone->end));
    const double tail = clock.heardMs(heard.back().end) - upMs;
    value("walk_tail", tail);
    value("walk_tones_heard", static_cast<double>(heard.size()));
    std::fprintf(stderr, "walk %zu (%s, held %.1f ms): %zu tones heard, key-up -> end %.1f ms",
                 number + 1, key.key.c_str(), upMs - key.ms, heard.size(), tail);
    if (number < recorded.size()) {
      // When the last step's tone would have ended had it started at its step.
      const Hold& hold = recorded[number];
      if (const auto last = lastStepOf(hold, traced)) {
        const double wouldEnd = last->ms + last->frames / kFramesPerMs - hold.releaseMs;
        const auto steps = std::count_if(traced.begin(), traced.end(), [&](const TracedTone& t) {
          return t.ms >= hold.pressMs && t.ms < hold.nextPressMs;
        });
        value("walk_would_end", wouldEnd);
        value("walk_tail_late", tail - wouldEnd);
        value("walk_steps", static_cast<double>(steps));
        std::fprintf(stderr,
                     "; %td steps, the last %.1f ms before key-up; its tone would end %.1f ms "
                     "after key-up, ended %.1f ms after that",
                     steps, hold.releaseMs - last->ms, wouldEnd, tail - wouldEnd);
        if (calls) {
          // The step's moment on the meter's clock, from the key-up's.
          const double stepMs = upMs - (hold.releaseMs - last->ms);
          if (const auto queued = DeviceCalls::last(calls->queues, key.ms, afterMs)) {
            value("walk_last_to_device", *queued - stepMs);
            std::fprintf(stderr, "; it reached OpenAL %.2f ms after its step", *queued - stepMs);
          }
        }
      }
    }
    std::fprintf(stderr, "\n");
  }
  std::fprintf(stderr, "%d of %d tones start on a period boundary\n", onBoundary, tones);
  return 0;
}

// ---- timeline ----

int timeline(const Options& options) {
  const Wav wav = readWav(options.need("wav"));
  const auto tones = stepTones(options.need("trace"));
  const auto keys = scriptKeys(options.need("script"));
  const auto frameOf = [](double ms) {
    return static_cast<long long>(std::llround(ms * 1000.0)) * 44100 / 1000000;
  };
  // Every step's tone against its step.
  std::map<double, Tone> heard;  // by the step's ms
  for (const TracedTone& t : tones) {
    const auto tone = toneFrom(wav, frameOf(t.ms), 1 + static_cast<long long>(kSearchMs * 44.1));
    if (!tone) {
      std::fprintf(stderr, "step at %.3f: no tone\n", t.ms);
      continue;
    }
    value("step_onset", static_cast<double>(tone->first) / kFramesPerMs - t.ms);
    heard[t.ms] = *tone;
  }
  // Taps: a press and its release at the same moment.
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    if (keys[i].kind != "press" || keys[i + 1].kind != "release" || keys[i + 1].ms != keys[i].ms)
      continue;
    const auto step = std::find_if(tones.begin(), tones.end(),
                                   [&](const TracedTone& t) { return t.ms >= keys[i].ms; });
    if (step == tones.end() || !heard.count(step->ms)) continue;
    value("tap_onset", static_cast<double>(heard[step->ms].first) / kFramesPerMs - keys[i].ms);
  }
  for (const Hold& hold : holds(keys, 1000)) {
    const auto last = lastStepOf(hold, tones);
    if (!last || !heard.count(last->ms)) continue;
    const double end = static_cast<double>(heard[last->ms].end) / kFramesPerMs;
    value("walk_tail", end - hold.releaseMs);
    value("walk_tail_after_step", end - last->ms);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sound_meter taps|walks|analyze|timeline [options]\n");
    return 2;
  }
  meter::programName = "sound_meter";
  const std::string command = argv[1];
  const Options options = parseOptions(argc, argv, 2);
  if (command == "taps") return sendTapsOrWalks(options, false);
  if (command == "walks") return sendTapsOrWalks(options, true);
  if (command == "analyze") return analyze(options);
  if (command == "timeline") return timeline(options);
  fail("unknown sub-command: " + command);
}
