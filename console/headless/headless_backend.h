// The headless back end: no window and no sound card, on virtual time.
//
//  [x] virtual clock: every sleep, yield and wait advances it; nothing waits on the wall clock
//  [x] script: keys, waits, screenshots (PNG), dumps, error answers, state lines, close
//  [x] tone blocks written to a WAV file as delivered (44,100 Hz stereo 16-bit)
//  [x] trace of tones, error reports, state lines and the exit status
//  [ ] presentation: frames are not needed; shots read the screen directly
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless/script.h"

namespace console::headless {

// The game values a `state` line shows; the runner fills them from the game's records.
struct StateLine {
  float level = 0, lives = 0, score = 0, life = 0, time = 0, x = 0, y = 0, scroll = 0;
};

struct Options {
  int startSecondOfDay = 12 * 3600;
  std::string wavPath;
  std::string tracePath;
};

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend(std::vector<ScriptCommand> script, Options options);
  ~HeadlessBackend() override;

  // Connects the device whose screen, keys and tones this back end serves.
  void attach(ConsoleDevice& device) { device_ = &device; }
  // Sets where `state` lines get their values.
  void setStateSource(std::function<StateLine()> source) { stateSource_ = std::move(source); }
  // Opens the output files; false (with a message on stderr) when one cannot be written.
  bool open();
  // Writes the exit line and completes the WAV file.
  void finish(int exitStatus);

  double elapsedMs() override { return nowMs_; }
  int startSecondOfDay() override { return options_.startSecondOfDay; }
  void sleepUntil(double untilMs) override;
  void yield() override;
  void publishFrame(const Screen&) override {}
  bool askContinue(const ErrorReport& report) override;
  void toneStarted(double frequency, double ticks, int frames) override;

 private:
  void advanceTo(double untilMs);
  void runDueCommands();
  void runCommand(const ScriptCommand& command);
  void housekeeping();
  void traceLine(const char* text);

  std::vector<ScriptCommand> script_;
  std::size_t next_ = 0;
  double scriptMs_ = 0.0;
  bool scriptEnded_ = false;
  Options options_;
  ConsoleDevice* device_ = nullptr;
  std::function<StateLine()> stateSource_;
  double nowMs_ = 0.0;
  double nextHousekeepingMs_ = 16.0;
  bool answerYes_ = true;
  std::FILE* wav_ = nullptr;
  std::FILE* trace_ = nullptr;
  std::uint32_t wavFrames_ = 0;
};

// Writes the screen as a 320x200 RGB PNG through the palette; false on failure.
bool writeScreenPng(const Screen& screen, const std::string& path);
// Writes the 64,000 palette indices row by row; false on failure.
bool writeScreenDump(const Screen& screen, const std::string& path);

}  // namespace console::headless
