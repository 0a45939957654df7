#include "window_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace tests::window {

void WindowTest::SetUp() {
  xvfb_ = std::make_unique<Xvfb>();
  if (!xvfb_->started()) GTEST_SKIP() << xvfb_->error();
  dir_ = tempDir();
}

void WindowTest::TearDown() {
  for (const auto& process : started_) expectNoSanitizerReport(*process);
}

std::map<std::string, std::string> WindowTest::windowEnv(
    std::map<std::string, std::string> env) const {
  if (!env.count("ALSOFT_DRIVERS") && !env.count("ALSOFT_CONF")) env["ALSOFT_DRIVERS"] = "none";
  if (!env.count("XDG_CONFIG_HOME")) env["XDG_CONFIG_HOME"] = dir_ + "/config";
  if (!env.count("XDG_DATA_HOME")) env["XDG_DATA_HOME"] = dir_ + "/data";
  // Under AddressSanitizer: Mesa's GL driver is unloaded at exit and leaves allocations that
  // LeakSanitizer cannot attribute (frames in an unknown module), so leak checking is off
  // for the windowed programs; memory errors are still caught.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
  return env;
}

std::map<std::string, std::string> WindowTest::waveEnv(const std::string& wavPath) const {
  const std::string conf = writeFile(dir_ + "/alsoft.conf",
                                     "[general]\n"
                                     "drivers = wave\n"
                                     "channels = stereo\n"
                                     "sample-type = int16\n"
                                     "frequency = 44100\n"
                                     "dither = false\n"
                                     "output-limiter = false\n"
                                     "hrtf = false\n"
                                     "[wave]\n"
                                     "file = " +
                                         wavPath + "\n");
  return {{"ALSOFT_CONF", conf}, {"ALSOFT_DRIVERS", "wave"}};
}

Process* WindowTest::start(const std::vector<std::string>& argv, unsigned long* window,
                           std::map<std::string, std::string> env, int zoom) {
  started_.push_back(std::make_unique<Process>(argv, windowEnv(std::move(env))));
  Process* process = started_.back().get();
  // A replay's window is titled by what it replays.
  std::string title = "Untitled";
  for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
    if (argv[i] == "--replay")
      title = "Replaying " + argv[i + 1].substr(argv[i + 1].rfind('/') + 1);
  }
  *window = findWindow(title, 10000);
  EXPECT_NE(*window, 0u) << "no window titled " << title << " (the program "
                         << (process->running()
                                 ? "runs"
                                 : "ended with status " + std::to_string(*process->wait(0)))
                         << "); stderr: " << process->err();
  if (*window) {
    EXPECT_TRUE(waitForSize(*window, 320 * zoom, 200 * zoom, 10000))
        << "client area never became " << zoom << " times 320x200";
  }
  return process;
}

void WindowTest::expectNoSanitizerReport(const Process& process) {
  const std::string err = process.err();
  for (const char* mark : {"ThreadSanitizer", "AddressSanitizer", "runtime error:"}) {
    EXPECT_EQ(err.find(mark), std::string::npos) << err;
  }
}

void WindowTest::expectReplaysHeadless(const std::string& recording, const std::string& trace,
                                       const std::vector<std::uint8_t>& shown) {
  const auto closeAt = recording.rfind("\nclose\n");
  ASSERT_NE(closeAt, std::string::npos) << "the recording does not end with the close:\n"
                                        << recording;
  const std::string shot = dir_ + "/replay.png";
  std::string replay = recording;
  replay.insert(closeAt + 1, "shot " + shot + "\n");
  const std::string runnerTrace = dir_ + "/runner.trace";
  Process runner({kHeadless, "--trace", runnerTrace, writeFile(dir_ + "/replay.script", replay)});
  ASSERT_EQ(runner.wait(30000), std::optional<int>(0)) << runner.err();
  EXPECT_EQ(readText(runnerTrace), trace);
  EXPECT_EQ(differingPixels(readShot(shot), shown), 0);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto begun = std::chrono::steady_clock::now();
  while (!done()) {
    if (msSince(begun) >= timeoutMs) return false;
    sleepMs(50);
  }
  return true;
}

// ---- Pictures.

std::vector<std::uint8_t> readShot(const std::string& path) {
  int w = 0, h = 0;
  auto rgb = readPngRgb(path, &w, &h);
  if (w != 320 || h != 200) return {};
  return rgb;
}

std::vector<std::uint8_t> headlessShot(const std::vector<std::string>& argv, const std::string& dir,
                                       double afterMs) {
  const std::string png = dir + "/headless.png";
  const std::string script =
      writeFile(dir + "/shot.script", "wait " + std::to_string(afterMs) + "\nshot " + png + "\n");
  std::vector<std::string> args = argv;
  args.push_back(script);
  Process run(args);
  const auto status = run.wait(30000);
  EXPECT_EQ(status, std::optional<int>(0)) << run.err();
  auto rgb = readShot(png);
  EXPECT_EQ(rgb.size(), 320u * 200u * 3u) << "no 320x200 shot in " << png;
  return rgb;
}

int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return -1;
  int count = 0;
  for (std::size_t i = 0; i < a.size(); i += 3) {
    if (std::memcmp(&a[i], &b[i], 3) != 0) ++count;
  }
  return count;
}

int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                    Rect outside) {
  if (a.size() != b.size() || a.size() != 320u * 200u * 3u) return -1;
  int count = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * 320 + x) * 3;
      if (!outside.contains(x, y) && std::memcmp(&a[i], &b[i], 3) != 0) ++count;
    }
  }
  return count;
}

std::vector<std::uint8_t> scaled(const std::vector<std::uint8_t>& picture, int factor) {
  const int width = 320 * factor, height = 200 * factor;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::memcpy(&out[(static_cast<std::size_t>(y) * width + x) * 3],
                  &picture[(static_cast<std::size_t>(y / factor) * 320 + x / factor) * 3], 3);
    }
  }
  return out;
}

int waitForPicture(unsigned long window, const std::vector<std::uint8_t>& expected, int timeoutMs,
                   int zoom) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int differing = differingPixels(capture(window, 320 * zoom, 200 * zoom), expected);
    if (differing == 0 || msSince(start) >= timeoutMs) return differing;
    sleepMs(50);
  }
}

std::vector<std::uint8_t> settledPicture(unsigned long window, int gapMs, int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  auto last = capture(window, 320, 200);
  while (msSince(start) < timeoutMs) {
    sleepMs(gapMs);
    auto next = capture(window, 320, 200);
    if (!next.empty() && next == last) return next;
    last = std::move(next);
  }
  return {};
}

std::vector<std::uint8_t> crop(const std::vector<std::uint8_t>& picture, Rect area) {
  std::vector<std::uint8_t> out;
  if (picture.size() != 320u * 200u * 3u) return out;
  for (int y = area.y; y < area.y + area.height; ++y) {
    const auto row = picture.begin() + (y * 320 + area.x) * 3;
    out.insert(out.end(), row, row + area.width * 3);
  }
  return out;
}

bool areaChanges(unsigned long window, Rect area, int timeoutMs) {
  const auto first = crop(capture(window, 320, 200), area);
  const auto begun = std::chrono::steady_clock::now();
  while (msSince(begun) < timeoutMs) {
    sleepMs(100);
    const auto now = crop(capture(window, 320, 200), area);
    if (!now.empty() && now != first) return true;
  }
  return false;
}

bool showsPaused(unsigned long window) {
  const auto picture = capture(window, 320, 200);
  if (picture.empty()) return false;
  const std::uint8_t* p = &picture[((kPausedBox.y + 2) * 320 + kPausedBox.x + 2) * 3];
  return p[0] == 0x00 && p[1] == 0x00 && p[2] == 0xAA;
}

// ---- Sound.

std::vector<std::int16_t> wavSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return {};
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, &bytes[at + 4], 4);
    if (bytes.compare(at, 4, "data") == 0) {
      const std::size_t n = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
      std::vector<std::int16_t> samples(n);
      std::memcpy(samples.data(), &bytes[at + 8], n * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

std::vector<std::int16_t> sounding(const std::vector<std::int16_t>& s) {
  std::size_t first = 0, last = s.size();
  while (first < s.size() && s[first] == 0) ++first;
  while (last > first && s[last - 1] == 0) --last;
  return {s.begin() + static_cast<std::ptrdiff_t>(first),
          s.begin() + static_cast<std::ptrdiff_t>(last)};
}

int peak(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  int most = 0;
  for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
    most = std::max(most, std::abs(static_cast<int>(samples[i])));
  return most;
}

// ---- Recordings and traces.

std::vector<std::int64_t> keyDownOffsetsMs(std::int64_t untilMs, std::vector<std::int64_t> repeats,
                                           std::int64_t paceMs) {
  std::vector<std::int64_t> offsets{0};
  for (std::size_t n = 0;; ++n) {
    const std::int64_t at = n < repeats.size() ? repeats[n] : offsets.back() + paceMs;
    if (at >= untilMs) return offsets;
    offsets.push_back(at);
  }
}

std::int64_t microseconds(const std::string& ms) { return std::llround(std::stod(ms) * 1000.0); }

std::vector<TimedLine> timedLines(const std::string& script) {
  std::vector<TimedLine> out;
  std::int64_t us = 0;
  for (const std::string& line : lines(script)) {
    if (line.empty() || line[0] == '#' || line.rfind("start-time ", 0) == 0) continue;
    if (line.rfind("wait ", 0) == 0) {
      us += microseconds(line.substr(5));
    } else {
      out.push_back({us, line});
    }
  }
  return out;
}

}  // namespace tests::window
