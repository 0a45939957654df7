// The fixture of the window tests (an Xvfb server of each test's own, programs started under
// it with a config and data folder of the test's own) and what the tests compare: pictures,
// sound files, recordings and program output.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "x_session.h"

namespace tests::window {

inline const std::string kGame = KERBO2_BIN;
inline const std::string kHeadless = KERBO2_HEADLESS_BIN;
inline const std::string kProbe = WINDOW_PROBE_BIN;
inline const std::string kBareWindow = BARE_WINDOW_BIN;

// Every window test runs against its own X server; only a server that cannot start skips.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The environment of a windowed program: no sound unless the test sets it up, and settings
  // and saved games in a folder of the test's own.
  std::map<std::string, std::string> windowEnv(std::map<std::string, std::string> env) const;
  // The environment that sends OpenAL Soft's output to `wavPath` (its wave driver, 44,100 Hz
  // stereo 16-bit, nothing added to the samples).
  std::map<std::string, std::string> waveEnv(const std::string& wavPath) const;

  // Starts a program and waits until its window shows the first frame at `zoom` times
  // 320x200. The fixture owns the process, so that its standard error can be checked after
  // the test.
  Process* start(const std::vector<std::string>& argv, unsigned long* window,
                 std::map<std::string, std::string> env = {}, int zoom = 1);

  // A sanitizer build's programs report on standard error: none of them may.
  void expectNoSanitizerReport(const Process& process);

  // The runner replays a window's `recording` to the window's `trace`, and its shot just
  // before the close is the window's last picture, `shown`.
  void expectReplaysHeadless(const std::string& recording, const std::string& trace,
                             const std::vector<std::uint8_t>& shown);

  std::unique_ptr<Xvfb> xvfb_;
  std::string dir_;
  std::vector<std::unique_ptr<Process>> started_;
};

std::vector<std::string> lines(const std::string& text);
double msSince(std::chrono::steady_clock::time_point t);
// Asks `done` every 50 ms until it holds; false when `timeoutMs` went by first.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// ---- Pictures: RGB bytes, 320x200 unless said otherwise.

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// The "PAUSED" box the window draws over the middle of the picture, its border included.
inline constexpr Rect kPausedBox{127, 89, 66, 22};
// TIME in a level, row 21 from column 30.
inline constexpr Rect kTimeArea{232, 160, 80, 8};

// Runs the headless counterpart of a screen and returns its shot after `afterMs`.
std::vector<std::uint8_t> headlessShot(const std::vector<std::string>& argv, const std::string& dir,
                                       double afterMs);
// Reads a 320x200 shot of the runner; empty when it is not one.
std::vector<std::uint8_t> readShot(const std::string& path);
// Pixels that differ (-1 when the sizes differ); with `outside`, only those outside it.
int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                    Rect outside);
// `picture` scaled up by a whole factor, each pixel a square.
std::vector<std::uint8_t> scaled(const std::vector<std::uint8_t>& picture, int factor);
// Captures the window (`zoom` times 320x200) until it shows `expected`, at most `timeoutMs`
// (a repaint may still be on its way); returns the differing pixels of the last capture (-1:
// no capture).
int waitForPicture(unsigned long window, const std::vector<std::uint8_t>& expected, int timeoutMs,
                   int zoom = 1);
// Captures the window until two captures `gapMs` apart agree; returns that picture (empty when
// it did not settle within `timeoutMs`).
std::vector<std::uint8_t> settledPicture(unsigned long window, int gapMs, int timeoutMs);
// The pixels of `area` in a 320x200 picture; empty when `picture` is not one.
std::vector<std::uint8_t> crop(const std::vector<std::uint8_t>& picture, Rect area);
// Captures until `area` differs from what it showed at the call; false after `timeoutMs`.
bool areaChanges(unsigned long window, Rect area, int timeoutMs);
// True when the window shows its "PAUSED" box (blue inside a black border).
bool showsPaused(unsigned long window);

// ---- Sound.

// The wave driver's output per millisecond: frames at 44,100 Hz, and samples, two a frame.
inline constexpr double kFramesPerMs = 44.1;
inline constexpr double kSamplesPerMs = 2 * kFramesPerMs;

// The 16-bit stereo samples of a WAV file (plain or extensible), or empty.
std::vector<std::int16_t> wavSamples(const std::string& path);
// The samples from the first non-zero one to the last non-zero one.
std::vector<std::int16_t> sounding(const std::vector<std::int16_t>& samples);
// The largest magnitude among samples [from, to).
int peak(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to);

// ---- Recordings and traces.

// The key-downs of a held key, in ms after its press: the press, then `repeats` (the promised
// schedule's first repeats), then one every `paceMs` from the last of them on.
std::vector<std::int64_t> keyDownOffsetsMs(std::int64_t untilMs, std::vector<std::int64_t> repeats,
                                           std::int64_t paceMs);
// The default schedule's: 250, 350, 450, 550, 616, 666, 706, 739, 772, then every 33 ms.
inline std::vector<std::int64_t> defaultKeyDownOffsetsMs(std::int64_t untilMs) {
  return keyDownOffsetsMs(untilMs, {250, 350, 450, 550, 616, 666, 706, 739, 772}, 33);
}

// The offset from the press of the last key-down of a key held with the default repeat at or
// before `offsetUs` after it, in microseconds of logical time.
inline std::int64_t lastKeyDownOffsetUs(std::int64_t offsetUs) {
  return 1000 * defaultKeyDownOffsetsMs(offsetUs / 1000 + 1).back();
}

// One line of a runner script with the logical time it takes effect at, in microseconds.
struct TimedLine {
  std::int64_t us = 0;
  std::string text;
};
// The lines of a recording other than waits, comments and the header, each with its time.
std::vector<TimedLine> timedLines(const std::string& script);
// Logical milliseconds text ("1234.567") as whole microseconds.
std::int64_t microseconds(const std::string& ms);

}  // namespace tests::window
