// The live back end of the console device, the same for the window and the page: logical time
// paced to the platform's wall clock, the player's inputs stamped with the logical moment they
// arrived at (or a replayed script's), the error report's question, and the screen published
// whenever the game waits. The platform gives its clock, a sleep and a wake-up, and shows what is
// published (console/live/platform.h). The live session (session.h) owns it.
//
//  [x] logical time paced to the wall clock; passes that need not be met exactly share a wake-up
//      on a grid of the wall clock, coarser while the wake-ups find nothing new to show or play;
//      keys and key repeats are met exactly; a game that falls behind catches up pass by pass
//      and still shows its screen about once a frame
//  [x] live inputs stamped with the logical time they arrived at, or a script replayed, which the
//      player may hold (logical time stands still) or show faster or slower
//  [x] the screen published when the game waits, only when its pixels changed; PAUSED shows
//      while the game is paused and while a replay is held, logical time standing still in both
//  [x] the error report's Yes/No question for the player; logical time stands still meanwhile
//  [x] the end request reaches every wait and the question
//
// Threads: the game thread runs the Backend operations; the player's side and what is shown may
// be called from any other thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/live/key_router.h"
#include "console/live/live_inputs.h"
#include "console/live/platform.h"
#include "console/script/player.h"

namespace console::live {

// Hears of the game's resume points and marks while a replay is played ahead (the viewer).
class Scanner {
 public:
  virtual ~Scanner() = default;
  virtual void atResumePoint(int point) = 0;
  virtual void mark(TimelineMark kind, std::string_view text) = 0;
};

// Thrown on the game thread from a wait when the player takes a replay to another moment or
// leaves it, to unwind the game to the viewer; game code never catches it.
struct GoToMoment {};

// The question of an open error report, as the player is shown it.
struct Question {
  std::string caption;  // "Unhandled Error #5"
  std::string text;     // "Line: L (in main module)\nMESSAGE\nContinue?"
};

class LiveBackend final : public Backend {
 public:
  // How long a frame lasts on the display.
  static constexpr double kFrameMs = 1000.0 / 60.0;
  // Waits that need not be exact end on a grid this fine, so that the passes due meanwhile share
  // one wake-up; what the game does on its own (a fall, a tick of TIME) shows up to this much
  // later, while keys and key repeats are met exactly.
  static constexpr double kWakeGridMs = 2 * kFrameMs;
  // While wake-ups find nothing new to show or play, each next one waits on a grid twice as
  // coarse, up to this: a still title or level costs a few wake-ups a second, and what starts
  // on its own after a still spell shows up to this much later.
  static constexpr double kStillWakeGridMs = 8 * kFrameMs;

  explicit LiveBackend(Platform& platform);

  // Plays `commands` instead of the player's inputs, on a clock that started at
  // `startSecondOfDay` (-1: now) (before the game starts).
  void replay(ScriptCommands commands, int startSecondOfDay);
  bool replaying() const { return player_ != nullptr; }

  // ---- Backend (game thread).
  int startSecondOfDay() override { return startSecondOfDay_; }
  double nextInputMs(double nowMs) override;
  bool takeInput(double nowMs, Input& input) override;
  bool waitUntil(double untilMs, double latestMs) override;
  bool askContinue(const ErrorReport& report) override;
  void tonesReady() override;
  void atResumePoint(int point) override {
    if (mode_ == Mode::scan) scanner_->atResumePoint(point);
  }
  void mark(TimelineMark kind, std::string_view text) override {
    if (mode_ == Mode::scan) scanner_->mark(kind, text);
  }

  // ---- A replay taken to any moment (game thread, unless said).
  // Plays the replay ahead as fast as it goes, unseen and unheard, telling `scanner` of the
  // game's resume points and marks; endScan shows it at the player's pace again.
  void beginScan(Scanner& scanner);
  void endScan();
  // Plays on unseen and unheard until the game waits for a moment past `ms`: the picture of
  // that moment is then shown and the replay goes on from it at the player's pace (or stays
  // held there). Puts the player's script back at `position` first.
  void skipTo(double ms, const ScriptPlayer::Position& position);
  const ScriptPlayer::Position& scriptPosition() const { return player_->position(); }
  double scriptLengthMs() const { return player_->lengthMs(); }
  // The run ended at logical `endMs`: shows its last screen until the player asks for another
  // moment (returned) or the program ends or the player leaves the replay (nothing).
  std::optional<double> waitAtEnd(double endMs);
  // Asks for the replay at logical moment `ms`, or to leave it (any thread): the game unwinds at
  // its next wait (GoToMoment).
  void requestMoment(double ms);
  void requestLeave();
  // The moment asked for, and whether the player leaves the replay (after a GoToMoment).
  double takeMomentRequest();
  bool leaving() const { return leaving_.load(); }
  // True from a moment's request until the game shows that moment (any thread).
  bool movingToMoment() const;
  // True while the run's end is shown (any thread).
  bool atEnd() const { return atEnd_.load(); }

  // ---- The player's side (any thread).
  // What the key router needs to know.
  Routing routing() const { return {questionOpen(), replaying()}; }
  // Carries out a router's action for the game's side: an input, an answer, the
  // end. A shortcut is the shortcut controller's.
  void act(const Action& action);
  // An input, stamped later with the logical time it arrived at.
  void push(const Input& input);
  // True once the player gave the game an input of theirs (a game under way).
  bool playerGaveInputs() const { return playerInputs_.load(); }
  // The end of the program: a close input, an open question answered No, every wait ended.
  void requestEnd();
  bool ending() const { return ending_.load(); }
  // Answers the open question (no effect when none is open).
  void answer(bool yes);
  std::optional<Question> question() const;
  bool questionOpen() const;
  // Holds logical time still (a held replay) or lets it go on.
  void hold(bool held);
  // How fast logical time runs against the wall clock (a replay shown faster or slower).
  void setRate(double rate);

  // ---- What there is to show (any thread).
  // Copies the newest published screen into `out` when one was published since the last call.
  bool takeScreen(std::array<std::uint8_t, kScreenPixels>& out);
  bool screenWaiting() const;
  // True when PAUSED shows: the game is paused, or the replay held.
  bool showsPaused() const { return showsPaused_.load(); }
  // Publishes the screen as the game leaves it (game thread, or after the game has ended).
  void publish();

  // ---- Time and sound.
  // The logical time the wall clock stands at now (any thread).
  double logicalNowMs() const;
  // The game's logical time, and the tone blocks for the sound device (Backend).
  using Backend::nowMs;
  using Backend::takeToneBlock;
  // The next tone block for a device that plays it now, at the logical time the wall clock
  // stands at (the sound's own thread); after a replay was taken to another moment, what still
  // sounded there comes first.
  bool takeToneBlockNow(ToneBlock& out);

 private:
  enum class Mode : std::uint8_t { live, scan, skip };

  // From now on, the wall clock now is the game's logical time now.
  void anchorAtGame();
  // A skip reached its moment: from now on the replay is shown at the player's pace.
  void arrive();
  // Throws GoToMoment when the player asked for another moment (mutex_ held by the caller).
  void checkMoment() const;

  Platform& platform_;
  int startSecondOfDay_;
  std::unique_ptr<ScriptPlayer> player_;

  // Inputs, the clock's anchor, the question and the end share one lock.
  mutable std::mutex mutex_;
  LiveInputs live_;
  std::atomic<bool> ending_{false};
  bool questionOpen_ = false;
  bool answered_ = false;
  bool answerYes_ = true;
  Question question_;

  // The newest published screen: the game thread writes it, the player's side reads it.
  mutable std::mutex screenMutex_;
  std::array<std::uint8_t, kScreenPixels> published_{};
  std::uint64_t publishedSerial_ = 0;
  std::uint64_t takenSerial_ = 0;
  std::atomic<bool> showsPaused_{false};
  double lastPublishWallMs_ = -1.0e9;
  // The grid of the next wake-up, and whether anything was shown, played or put in since the
  // last sleep (game thread).
  double wakeGridMs_ = kWakeGridMs;
  bool sinceSleep_ = true;

  // A replay taken to another moment (mode_ and the skip: game thread; the requests: mutex_).
  Mode mode_ = Mode::live;
  bool arrived_ = false;  // a skip reached its moment: the next publish shows it
  // A run played ahead that takes long gives the platform a turn (the page draws and takes its
  // events), first after kFirstScanTurnMs, then this often; a turn costs the page a frame.
  static constexpr double kFirstScanTurnMs = 300.0;
  static constexpr double kScanTurnMs = 250.0;
  double nextScanTurnWallMs_ = 0.0;
  // The wall clock is looked at once this many waits of a run played ahead (a look costs the
  // page a call out of its code).
  static constexpr unsigned kScanWaitsALook = 4096;
  unsigned scanWaits_ = 0;
  Scanner* scanner_ = nullptr;
  double skipMs_ = 0.0;
  bool momentRequested_ = false;
  double momentMs_ = 0.0;
  std::atomic<bool> leaving_{false};
  std::atomic<bool> playerInputs_{false};
  std::atomic<bool> skipping_{false};
  // The run's end is shown: the hold is no pause.
  std::atomic<bool> atEnd_{false};
  // What still sounds at the moment a skip reaches, given to the device first (tailMutex_).
  ToneBlock scratch_{};
  std::mutex tailMutex_;
  std::array<ToneBlock, 4> tails_{};
  std::size_t tailCount_ = 0;
  std::size_t tailNext_ = 0;
};

}  // namespace console::live
