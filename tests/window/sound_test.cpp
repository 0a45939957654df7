// The window's sound, through OpenAL Soft's wave driver: tones sample for sample as the runner
// plays them, a step's tone heard when the step is taken, every tone once and whole, a held
// walk's tones stopping with the walk, no sound after a close; and a start without an audio
// device, or while one is slowly sought, that says so in one line and keeps standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace tests::window;

namespace {

// A step's tone, 200 Hz for 0.4 ticks, trimmed at its last rising zero crossing.
constexpr std::size_t kStepToneFrames = 883;

// A run of sound in a file: from the zero its tone starts with to just after its last
// non-zero sample, in frames (a tone that ends on a zero is one frame shorter). Tones that follow
// each other without a pause make one run.
struct SoundRun {
  std::size_t first = 0, end = 0;
};

std::vector<SoundRun> runsOf(const std::vector<std::int16_t>& stereo) {
  // Within a tone, zeros come alone, where the wave crosses zero.
  constexpr std::size_t kGapFrames = 88;
  std::vector<SoundRun> runs;
  const std::size_t frames = stereo.size() / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    if (stereo[2 * i] == 0) continue;
    SoundRun run{i > 0 ? i - 1 : 0, i + 1};
    for (std::size_t j = i + 1; j < frames && j - run.end < kGapFrames; ++j) {
      if (stereo[2 * j] != 0) run.end = j + 1;
    }
    runs.push_back(run);
    i = run.end;
  }
  return runs;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

// The probe in `mode`, playing through the wave driver into `wav`: the moment the driver
// started its file (it then writes in real time, so a frame's place in the file is about its
// time since then) and the probe's window, shown at its size.
class WaveTest : public WindowTest {
 protected:
  void startProbe(const std::string& mode, const std::string& wav) {
    started_.push_back(
        std::make_unique<Process>(std::vector<std::string>{kProbe, mode}, windowEnv(waveEnv(wav))));
    probe_ = started_.back().get();
    const auto begun = std::chrono::steady_clock::now();
    struct stat info;
    while (::stat(wav.c_str(), &info) != 0 && msSince(begun) < 10000) sleepMs(1);
    opened_ = std::chrono::steady_clock::now();
    window_ = findWindow("Untitled", 10000);
    ASSERT_NE(window_, 0u) << probe_->err();
    ASSERT_TRUE(waitForSize(window_, 320, 200, 10000));
  }
  double msSinceOpened() const { return msSince(opened_); }

  Process* probe_ = nullptr;
  std::chrono::steady_clock::time_point opened_;
  unsigned long window_ = 0;
};

TEST_F(WindowTest, TonesReachTheAudioDeviceSampleForSample) {
  const std::string headlessWav = dir_ + "/headless.wav";
  const std::string script = writeFile(dir_ + "/tones.script", "wait 4000\n");
  Process headless({kProbe, "tones", "--headless", script, "--wav", headlessWav});
  ASSERT_EQ(headless.wait(30000), std::optional<int>(0)) << headless.err();

  const std::string windowWav = dir_ + "/window.wav";
  // The probe plays its tones and ends by itself, window or not.
  Process probe({kProbe, "tones"}, windowEnv(waveEnv(windowWav)));
  ASSERT_EQ(probe.wait(30000), std::optional<int>(0)) << probe.err();
  expectNoSanitizerReport(probe);

  const auto expected = sounding(wavSamples(headlessWav));
  const auto got = sounding(wavSamples(windowWav));
  ASSERT_GT(expected.size(), 20000u);
  ASSERT_EQ(got.size(), expected.size());
  std::size_t firstDifference = 0;
  while (firstDifference < got.size() && got[firstDifference] == expected[firstDifference])
    ++firstDifference;
  EXPECT_EQ(firstDifference, got.size()) << "samples differ from sample " << firstDifference;
}

TEST_F(WaveTest, StepTonesAreHeardAsTheStepsAreTakenEachOnceAndStopWithAHeldWalk) {
  const std::string wav = dir_ + "/steps.wav";
  // A frame's place in the file is a little earlier than its time: the driver mixes a period
  // ahead of what it has written.
  ASSERT_NO_FATAL_FAILURE(startProbe("steps", wav));
  Process& probe = *probe_;
  const unsigned long window = window_;
  shell("xdotool windowfocus --sync " + std::to_string(window));
  sleepMs(300);

  // Taps, each a step, then a walk with the key held.
  std::vector<double> tapMs;
  for (int i = 0; i < 5; ++i) {
    tapMs.push_back(msSinceOpened());
    shell("xdotool key Right");
    sleepMs(300);
  }
  shell("xdotool keydown Right");
  sleepMs(1500);
  shell("xdotool keyup Right");
  // Once xdotool is back, the key-up has reached the X server.
  const double keyUpMs = msSinceOpened();
  sleepMs(500);
  sendKeys(window, "alt+F4");
  ASSERT_EQ(probe.wait(5000), std::optional<int>(0)) << probe.err();

  const auto stepLines = lines(probe.out());
  const std::size_t steps =
      static_cast<std::size_t>(std::count(stepLines.begin(), stepLines.end(), "step"));
  ASSERT_GT(steps, 15u) << "the held key did not walk";
  const auto runs = runsOf(wavSamples(wav));
  ASSERT_GE(runs.size(), 6u);
  // Every step's tone is played once and whole; tones that came close together may run into
  // each other, so they are counted by their frames (a tap's tone stands alone).
  const std::size_t tone = runs[0].end - runs[0].first;
  EXPECT_NEAR(static_cast<double>(tone), static_cast<double>(kStepToneFrames), 1.0);
  std::size_t frames = 0;
  for (const SoundRun& run : runs) frames += run.end - run.first;
  EXPECT_EQ(frames, steps * tone);
  // A tap's tone is heard at the tap: it waits for no silence in front of it, for no block to
  // fill and for no other tone to come after it.
  std::vector<double> onsets;
  for (std::size_t i = 0; i < tapMs.size(); ++i)
    onsets.push_back(static_cast<double>(runs[i].first) / kFramesPerMs - tapMs[i]);
  EXPECT_LT(median(onsets), 60.0) << "each tap's tone, ms after the tap: " << onsets[0] << " "
                                  << onsets[1] << " " << onsets[2] << " " << onsets[3] << " "
                                  << onsets[4];
  // The walk's tones did not pile up: the last one ends soon after the key-up.
  const double tailMs = static_cast<double>(runs.back().end) / kFramesPerMs - keyUpMs;
  EXPECT_LT(tailMs, 150.0) << "the walk's sound went on after the key-up";
  std::printf("tap -> tone onsets: %.1f %.1f %.1f %.1f %.1f ms; key-up -> end: %.1f ms\n",
              onsets[0], onsets[1], onsets[2], onsets[3], onsets[4], tailMs);
}

TEST_F(WaveTest, NoSoundArrivesAfterAClose) {
  // The wave driver writes its file in real time until the device closes.
  const std::string wav = dir_ + "/drone.wav";
  ASSERT_NO_FATAL_FAILURE(startProbe("drone", wav));
  Process& probe = *probe_;
  const unsigned long window = window_;
  sleepMs(1000);
  const double closedMs = msSinceOpened();
  sendKeys(window, "alt+F4");
  ASSERT_EQ(probe.wait(5000), std::optional<int>(0)) << probe.err();
  // Four buffers of sound are queued at any moment: playing them out would keep the device
  // open for up to 370 ms more.
  const auto samples = wavSamples(wav);
  const double wavMs = static_cast<double>(samples.size()) / kSamplesPerMs;
  EXPECT_LT(wavMs, closedMs + 150)
      << "the device stayed open " << wavMs - closedMs << " ms past the close";
  // The tone sounded until it was cut.
  std::size_t end = samples.size();
  while (end > 0 && samples[end - 1] == 0) --end;
  EXPECT_LT(static_cast<double>(samples.size() - end) / kSamplesPerMs, 100);
  std::printf("close -> device closed: %.0f ms (xdotool included)\n", wavMs - closedMs);
}

TEST_F(WindowTest, WithoutAnAudioDeviceTheGameStillStarts) {
  unsigned long window = 0;
  auto game = start({kGame}, &window, {{"ALSOFT_DRIVERS", "none"}});
  ASSERT_NE(window, 0u);
  sleepMs(500);
  EXPECT_TRUE(game->running());
  const auto errLines = lines(game->err());
  ASSERT_EQ(errLines.size(), 1u) << game->err();
  EXPECT_NE(errLines[0].find("audio"), std::string::npos);
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(5000), std::optional<int>(0));
}

TEST_F(WindowTest, WhileTheSoundDeviceIsSoughtStandardErrorStaysOpenAndAlsaSaysNothing) {
  const auto found = lines(shell("command -v strace"));
  ASSERT_FALSE(found.empty()) << "strace is not installed";
  // OpenAL Soft asks ALSA for a device no machine has, and strace holds ALSA's reading of its
  // configuration for 2 s meanwhile, while the window comes up and reports its first frame.
  const std::string alsaConfig = "/usr/share/alsa/alsa.conf";
  const std::string conf =
      writeFile(dir_ + "/alsoft.conf", "[general]\ndrivers = alsa\n[alsa]\ndevice = kerbo2_none\n");
  const std::string log = dir_ + "/strace.log";
  unsigned long window = 0;
  auto traced = start(
      {found[0], "-f", "-o", log, "-P", alsaConfig, "-e", "trace=openat", "-e",
       "inject=openat:delay_enter=2s", kGame},
      &window,
      {{"ALSOFT_CONF", conf}, {"ALSOFT_DRIVERS", "alsa"}, {"KERBO2_REPORT_FIRST_FRAME", "1"}});
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(waitUntil([&] { return traced->err().find("audio") != std::string::npos; }, 10000))
      << traced->err();
  sendKeys(window, "alt+F4");
  EXPECT_EQ(traced->wait(5000), std::optional<int>(0)) << traced->err();
  ASSERT_NE(readText(log).find(alsaConfig), std::string::npos) << "ALSA was never asked";

  // The first frame was reported while the device was sought, and nothing but the game spoke.
  const auto errLines = lines(traced->err());
  ASSERT_EQ(errLines.size(), 2u) << traced->err();
  EXPECT_EQ(errLines[0].rfind("kerbo2: first frame after ", 0), 0u) << errLines[0];
  EXPECT_EQ(errLines[1], "kerbo2: no audio device could be opened; running without sound");
}
