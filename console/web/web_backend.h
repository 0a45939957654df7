// The web back end of the console device: logical time paced to the page's clock, the
// player's keys as inputs stamped with logical time, the newest screen for the page, the error
// report's Yes/No box, the tones through the page's audio.
//
//  [x] logical time paced to the page's clock; several passes share a wake-up, keys and repeats
//      are met exactly; a game that falls behind catches up pass by pass
//  [x] live inputs stamped with the logical time they arrived at, or a script replayed
//  [x] the newest screen handed to the page when the game waits, at most once per wait
//  [x] error report: an in-page Yes/No box, never drawn into the screen
//  [x] tone blocks played as soon as they are ready, each right after the one before
//  [x] the end request reaches every wait and the question
//
// One thread: the game runs on the page's main thread and its waits suspend it (ASYNCIFY);
// the page's event handlers call the page-side operations while the game sleeps and wake it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "console/console.h"
#include "console/live_inputs.h"
#include "console/script.h"

namespace console::web {

class WebBackend final : public Backend {
 public:
  // How long a frame lasts on the display.
  static constexpr double kFrameMs = 1000.0 / 60.0;
  // Waits that need not be exact end on a grid this fine, so that the passes due meanwhile
  // share one wake-up; keys and key repeats are met exactly.
  static constexpr double kWakeGridMs = 2 * kFrameMs;

  WebBackend();

  // Connects the device whose screen and tones this back end serves.
  void attach(ConsoleDevice& device) { device_ = &device; }
  // Plays `script` instead of the player's keys (before the game starts).
  void replay(Script script);
  bool replaying() const { return player_ != nullptr; }
  // Whether tone blocks reach the page's audio (once the player has given a key) or are
  // dropped.
  void setSoundOn(bool on) { soundOn_ = on; }

  // ---- Backend (the game).
  int startSecondOfDay() override { return startSecondOfDay_; }
  double nextInputMs(double nowMs) override;
  bool takeInput(double nowMs, Input& input) override;
  bool waitUntil(double untilMs, double latestMs) override;
  bool askContinue(const ErrorReport& report) override;
  void tonesReady() override;

  // Work a page event leaves for the game's next turn: writing a kept file suspends the game
  // while the browser stores it, which only the game's own stack can do.
  void setGameTurnWork(std::function<void()> work) { work_ = std::move(work); }
  void wantGameTurnWork() { workWanted_ = true; }

  // ---- Page side (event handlers, while the game sleeps).
  // An input from the player, stamped later with the logical time it arrived at.
  void pushInput(const Input& input);
  // The end of the program: a close input, an open question answered No, every wait ended.
  void requestEnd();
  bool ending() const { return ending_; }
  bool questionOpen() const { return questionOpen_; }
  // Answers the open question (no effect when none is open).
  void answer(bool yes);
  // Holds logical time still (a paused replay) or lets it go on.
  void holdClock(bool hold);
  // How fast logical time runs against the page's clock (a replay shown faster or slower).
  void setClockRate(double rate);
  // The newest screen handed to the page, as 0xAABBGGRR pixels (canvas byte order).
  const std::uint32_t* frame();
  // Shows the screen as it is now (the game has ended).
  void publishScreen();

 private:
  void reanchor();
  // Anchors logical time where it stands now, so that a new rate or a hold starts from here.
  void anchorNow();
  void doGameTurnWork();

  int startSecondOfDay_ = 0;
  ConsoleDevice* device_ = nullptr;
  LiveInputs live_;
  bool ending_ = false;
  bool questionOpen_ = false;
  bool answered_ = false;
  bool answerYes_ = true;
  bool soundOn_ = false;
  std::function<void()> work_;
  bool workWanted_ = false;
  std::unique_ptr<ScriptPlayer> player_;

  std::array<std::uint8_t, kScreenPixels> published_{};
  std::array<std::uint32_t, kScreenPixels> rgba_{};
  bool publishedAny_ = false;
  bool rgbaCurrent_ = false;
  bool pausedShown_ = false;
  double lastPublishWallMs_ = -1.0e9;
  ToneBlock block_{};
};

}  // namespace console::web
