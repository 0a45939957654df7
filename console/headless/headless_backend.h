// The headless back end: no window and no sound card; logical time moves on as fast as the
// script lets it.
//
//  [x] logical time never waits on the wall clock
//  [x] script: keys (single, pressed, released), waits, screenshots (PNG), dumps, error
//      answers, state lines, speed, close
//  [x] tones written to a WAV file as a timeline (44,100 Hz stereo 16-bit): each tone at the
//      logical moment it was played, or right after the one before while that still sounds,
//      with silence between
//  [ ] presentation: frames are not needed; shots read the screen directly
#pragma once

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/script/player.h"

namespace console::headless {

struct Options {
  int startSecondOfDay = 12 * 3600;
  std::string wavPath;
};

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend(ScriptCommands script, Options options);
  ~HeadlessBackend() override;

  // Opens the WAV file; false (with a message on stderr) when it cannot be written.
  bool open();
  // Completes the WAV file; false when it, a shot or a dump could not be written whole (each
  // said so on stderr when it failed).
  bool finish();

  int startSecondOfDay() override { return options_.startSecondOfDay; }
  double nextInputMs(double) override { return player_.nextMs(); }
  bool takeInput(double nowMs, Input& input) override;
  bool waitUntil(double, double) override { return true; }
  bool askContinue(const ErrorReport& report) override;
  void tonesReady() override;

 private:
  void runOutput(const ScriptCommand& command);
  void writeWavBlock(const ToneBlock& block);
  void wavFailed();

  ScriptPlayer player_;
  Options options_;
  std::FILE* wav_ = nullptr;
  std::int64_t wavFrames_ = 0;
  bool wavFailed_ = false;
  bool outputFailed_ = false;
};

// Writes the screen as a 320x200 RGB PNG through the palette; false, with errno set when the
// system said why, on failure.
bool writeScreenPng(const Screen& screen, const std::string& path);
// Writes the 64,000 palette indices row by row; false, with errno set, on failure.
bool writeScreenDump(const Screen& screen, const std::string& path);

}  // namespace console::headless
