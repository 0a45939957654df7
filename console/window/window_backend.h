// The window back end of the console device: logical time paced to the wall clock, the
// player's keys as inputs stamped with logical time, the newest screen for the window, the
// error report's Yes/No box.
//
//  [x] logical time paced to the wall clock; several passes share a wake-up, keys and repeats
//      are met exactly; a game that falls behind catches up pass by pass
//  [x] live inputs stamped with the logical time they arrived at, or a script replayed
//  [x] the newest screen handed to the window when the game waits, at most once per wait
//  [x] error report: a modal Yes/No question the window shows, never drawn into the screen
//  [x] the end request reaches every wait and the question
//
// Shared by three threads: the game thread calls the Backend operations; the window's main
// thread gives inputs, takes frames and answers the question; the audio thread reads the
// logical time. The main thread learns that something changed through `wakeFd`.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/live_inputs.h"
#include "console/script.h"

namespace console::window {

// The question of an open error report, as the window shows it.
struct Question {
  std::string caption;  // "Unhandled Error #5"
  std::string text;     // "Line: L (in main module)\nMESSAGE\nContinue?"
};

class WindowBackend final : public Backend {
 public:
  // How long a frame lasts on the display.
  static constexpr double kFrameMs = 1000.0 / 60.0;
  // Waits that need not be exact end on a grid this fine, so that the passes due meanwhile
  // share one wake-up; what the game does on its own (a fall, a tick of TIME) shows up to
  // this much later, while keys and key repeats are met exactly.
  static constexpr double kWakeGridMs = 2 * kFrameMs;

  WindowBackend();
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Connects the device whose screen this back end shows.
  void attach(ConsoleDevice& device) { device_ = &device; }
  // Plays `script` instead of the player's keys (before the game starts).
  void replay(Script script);
  bool replaying() const { return replaying_; }
  // Called on the game thread whenever tone blocks became ready.
  void onTonesReady(std::function<void()> callback) { tonesReady_ = std::move(callback); }

  // ---- Backend (game thread).
  int startSecondOfDay() override { return startSecondOfDay_; }
  double nextInputMs(double nowMs) override;
  bool takeInput(double nowMs, Input& input) override;
  bool waitUntil(double untilMs, double latestMs) override;
  bool askContinue(const ErrorReport& report) override;
  void tonesReady() override {
    if (tonesReady_) tonesReady_();
  }

  // ---- Main thread.
  // An input from the player, stamped later with the logical time it arrived at.
  void pushInput(const Input& input);
  // The end of the program: a close input, an open question answered No, every wait ended.
  void requestEnd();
  // Copies the newest screen into `out` when one was published since the last call.
  bool takeScreen(std::array<std::uint8_t, kScreenPixels>& out);
  // True when a screen was published that takeScreen has not taken yet.
  bool screenWaiting();
  // The open question, if any.
  std::optional<Question> question();
  // Answers the open question (no effect when none is open).
  void answer(bool yes);
  // Holds logical time still (a paused replay) or lets it go on.
  void holdClock(bool hold);
  // How fast logical time runs against the wall clock (a replay shown faster or slower).
  void setClockRate(double rate);
  // A descriptor that becomes readable when the main thread has something to look at.
  int wakeFd() const { return wakeFd_; }
  // Empties the wake descriptor.
  void clearWake();

  // ---- Any thread.
  double wallMs() const;
  // The logical time that corresponds to the wall clock now.
  double logicalNowMs() const;
  bool ending() const { return ending_.load(); }
  // Tells the main thread to look (the game ended, or anything else it shows changed).
  void wakeMain();

 private:
  void reanchor();
  void publishScreen();

  std::chrono::steady_clock::time_point start_;
  int startSecondOfDay_ = 0;
  ConsoleDevice* device_ = nullptr;
  std::function<void()> tonesReady_;
  int wakeFd_ = -1;
  std::atomic<bool> mainWoken_{false};

  // Inputs, the clock's anchor, the question and the end share one lock and condition.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  LiveInputs live_;
  bool rateChanged_ = false;
  std::atomic<bool> ending_{false};
  bool questionOpen_ = false;
  bool answered_ = false;
  bool answerYes_ = true;
  Question question_;

  bool replaying_ = false;
  std::unique_ptr<ScriptPlayer> player_;

  // The newest published screen (game thread writes, main thread reads).
  std::mutex screenMutex_;
  std::array<std::uint8_t, kScreenPixels> published_{};
  std::uint64_t publishedSerial_ = 0;
  std::uint64_t takenSerial_ = 0;
  double lastPublishWallMs_ = -1.0e9;
  bool pausedShown_ = false;
};

}  // namespace console::window
