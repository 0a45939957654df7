// The window back end of the console device: real time, frames for the window, the error
// report's Yes/No box.
//
//  [x] real clock and sleeps that the shutdown cuts short
//  [x] frames: 320x200 at one window pixel per screen pixel, full screen by whole factors
//  [x] keys: freeglut events plus a second X connection for Pause and Break
//  [x] sound: OpenAL Soft, one source, four rotating 4,096-frame buffers; silent without a device
//  [x] error report: a modal Yes/No box drawn over the window, never into the screen
//  [x] speed keys Ctrl+F11 / Ctrl+F12 with a short overlay
//
// Shared by three threads:
//  - the game thread calls the Backend operations (sleeps, publishFrame, askContinue);
//  - the housekeeping thread turns published screens into 32-bit frames (makeFrame);
//  - the window's main thread takes the newest frame and answers the question.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "console/backend.h"
#include "console/screen.h"

namespace console::window {

// One frame as the window draws it: 0xAARRGGBB per pixel, row by row from the top.
using Frame = std::array<std::uint32_t, kScreenPixels>;

// The question of an open error report, as the window shows it.
struct Question {
  std::string caption;  // "Unhandled Error #5"
  std::string text;     // "Line: L (in main module)\nMESSAGE\nContinue?"
};

class WindowBackend final : public Backend {
 public:
  WindowBackend();

  // ---- Backend (game thread).
  double elapsedMs() override;
  int startSecondOfDay() override { return startSecondOfDay_; }
  void sleepUntil(double untilMs) override;
  void yield() override;
  void publishFrame(const Screen& screen) override;
  bool askContinue(const ErrorReport& report) override;

  // ---- Housekeeping thread.
  // Turns the newest published screen into a 32-bit frame when it changed; true when a new
  // frame became ready.
  bool makeFrame();
  // Sleeps until `untilMs` or until `wakeAll` is called.
  void sleepInterruptibly(double untilMs) { sleepUntil(untilMs); }

  // ---- Window (main thread).
  // Returns the newest ready frame, or nullptr when no frame was made since the last call.
  const Frame* takeNewFrame();
  bool frameReady() const { return (ready_.load() & kNewBit) != 0; }
  // True while the game waits for an answer; fills `out` with the question.
  bool questionOpen(Question* out = nullptr);
  // Answers the open question (no effect when none is open).
  void answer(bool yes);

  // ---- Any thread.
  // Ends every sleep and question at once and keeps later ones from waiting: the shutdown.
  void wakeAll();
  bool ending() const { return ending_.load(); }

 private:
  static constexpr int kNewBit = 4;

  std::chrono::steady_clock::time_point start_;
  int startSecondOfDay_ = 0;

  // Sleeps, the question and the end share one lock and condition.
  std::mutex waitMutex_;
  std::condition_variable waitCv_;
  std::atomic<bool> ending_{false};
  bool questionOpen_ = false;
  bool answered_ = false;
  bool answerYes_ = true;
  Question question_;

  // The newest published screen (game thread writes, housekeeping reads).
  std::mutex screenMutex_;
  std::array<std::uint8_t, kScreenPixels> published_{};
  std::uint64_t publishedSerial_ = 0;
  std::uint64_t madeSerial_ = 0;
  std::array<std::uint8_t, kScreenPixels> copy_{};  // housekeeping's private copy
  std::array<std::uint8_t, kScreenPixels> made_{};  // the pixels of the newest frame made
  bool haveMade_ = false;

  // Three frames: one being written (housekeeping), one ready, one shown (window). `ready_`
  // holds the ready frame's index, with kNewBit when it has not been taken yet.
  std::unique_ptr<Frame[]> frames_;
  int writing_ = 0;
  std::atomic<int> ready_{1};
  int shown_ = 2;
};

}  // namespace console::window
