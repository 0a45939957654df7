// How fast a replay's viewer takes a long recording to any moment, side by side with the floor
// of playing the same recording headless from its start up to that moment, and what the
// viewer's key frames cost in memory. The viewer runs in a live session on a platform with the
// real wall clock and a game thread of its own, as in the window (less the window's drawing).
//
//   kerbo2_seek_figures RECORDING [MOMENTS]   (default 24 moments, spread over the run)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/headless/headless_backend.h"
#include "console/live/session.h"
#include "console/script/script.h"
#include "shell/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The resident memory now, in MiB.
double residentMiB() {
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The wall clock, a sleep that a wake-up ends, and word of every screen shown.
class ClockPlatform final : public console::live::Platform {
 public:
  double wallMs() override { return msSince(start_); }
  void sleepUntil(double wallMs) override {
    std::unique_lock lock(mutex_);
    const auto until =
        start_ + std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double, std::milli>(std::min(wallMs, 1.0e12)));
    woken_.wait_until(lock, until, [this] { return wakeUp_; });
    wakeUp_ = false;
  }
  void wake() override {
    {
      std::lock_guard lock(mutex_);
      wakeUp_ = true;
    }
    woken_.notify_all();
  }
  void show(console::live::LiveBackend& backend) override {
    std::array<std::uint8_t, console::kScreenPixels> screen;
    backend.takeScreen(screen);
    {
      std::lock_guard lock(mutex_);
      ++shows_;
    }
    shown_.notify_all();
  }
  void tonesReady(console::live::LiveBackend& backend) override {
    console::ToneBlock block;
    while (backend.takeToneBlockNow(block)) {
    }
  }
  // Waits until the game has shown something since `after` shows.
  int shows() {
    std::lock_guard lock(mutex_);
    return shows_;
  }
  void waitForShowAfter(int after) {
    std::unique_lock lock(mutex_);
    shown_.wait(lock, [&] { return shows_ > after; });
  }

 private:
  const Clock::time_point start_ = Clock::now();
  std::mutex mutex_;
  std::condition_variable woken_;
  std::condition_variable shown_;
  bool wakeUp_ = false;
  int shows_ = 0;
};

class NoView final : public console::live::View {
 public:
  console::live::Room room() override { return {1, false, true}; }
  void setZoom(int) override {}
  void setFullScreen(bool) override {}
  void setGain(double) override {}
  void notice(std::string_view) override {}
  void storeSettings() override {}
};

bool readRecording(const char* path, console::Script& script) {
  std::string error;
  if (console::readScriptFile(path, script, error)) return true;
  std::fprintf(stderr, "kerbo2_seek_figures: %s\n", error.c_str());
  return false;
}

// The floor: the recording played headless from its start to `ms` (its commands up to then).
double headlessToMs(const char* path, double ms) {
  console::Script script;
  readRecording(path, script);
  console::ScriptCommands upTo;
  std::int64_t atUs = 0;
  const auto endUs = static_cast<std::int64_t>(ms * 1000.0);
  for (std::size_t i = 0; i < script.commands.size() && atUs <= endUs; ++i) {
    console::ScriptCommand command = script.commands[i];
    if (command.kind == console::ScriptCommand::Kind::wait) {
      command.waitUs = std::min(command.waitUs, endUs - atUs);
      atUs += command.waitUs;
      if (command.waitUs == 0) break;
    }
    upTo.push_back(command);
  }
  const Clock::time_point start = Clock::now();
  console::headless::HeadlessBackend backend(std::move(upTo), {});
  console::ConsoleDevice con(backend);
  shell::Program program;
  console::SessionSetup setup;
  setup.script = &script;
  setup.playedBy = console::ScriptPlayedBy::runner;
  console::OutputRefused refused;
  console::setUpSession(con, setup, refused);
  con.runGame([&] { program.start(con); });
  return msSince(start);
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kerbo2_seek_figures RECORDING [MOMENTS]\n");
    return 2;
  }
  const char* path = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : 24;
  console::Script script;
  if (!readRecording(path, script)) return 2;

  ClockPlatform platform;
  NoView view;
  console::live::Session session(platform, view);
  shell::Program program;
  console::live::SessionStart start;
  start.replay = std::move(script);
  console::OutputRefused refused;
  session.start(std::move(start), refused);
  const double before = residentMiB();
  const Clock::time_point scanStart = Clock::now();
  std::thread game([&] { session.run(program); });
  console::live::Viewer& viewer = *session.viewer();
  while (!viewer.state().ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double scanMs = msSince(scanStart);
  const double endMs = viewer.state().endMs;
  // The first screen of the replay shown.
  platform.waitForShowAfter(0);
  const double keyFramesMiB = residentMiB() - before;
  session.viewerCommand(console::live::ViewerCommand::togglePause);

  std::mt19937 random(2027);
  std::vector<double> moments;
  for (int i = 0; i < count; ++i) moments.push_back(endMs * (i + 0.5) / count);
  std::shuffle(moments.begin(), moments.end(), random);
  std::vector<double> seeks, floors;
  std::printf("| moment, s | seek, ms | floor: headless from the start, ms |\n|---:|---:|---:|\n");
  for (const double ms : moments) {
    const int shows = platform.shows();
    const Clock::time_point asked = Clock::now();
    viewer.seek(ms);
    // Shown once the viewer stands at the moment and the screen there was handed over.
    for (;;) {
      platform.waitForShowAfter(shows);
      if (!session.backend().movingToMoment()) break;
    }
    const double seek = msSince(asked);
    const double floor = headlessToMs(path, ms);
    seeks.push_back(seek);
    floors.push_back(floor);
    std::printf("| %.1f | %.2f | %.1f |\n", ms / 1000.0, seek, floor);
  }
  session.close();
  game.join();
  std::printf("\nrun %.1f s; played ahead in %.0f ms; key frames %.1f MiB\n", endMs / 1000.0,
              scanMs, keyFramesMiB);
  std::printf(
      "seek: median %.2f ms, 90%% %.2f ms, most %.2f ms; floor: median %.1f ms, most "
      "%.1f ms\n",
      percentile(seeks, 0.5), percentile(seeks, 0.9), *std::max_element(seeks.begin(), seeks.end()),
      percentile(floors, 0.5), *std::max_element(floors.begin(), floors.end()));
  return 0;
}
