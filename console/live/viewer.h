// The viewer of a replay, the same in the window and the page: the run is played ahead once, as
// fast as it goes (its length, the marks of its timeline, key frames), and then shown at the
// player's pace with the controls of a video player: pause and go on, a step back or forward
// while paused, jumps of a few seconds, the previous and next mark, the start and the end,
// speeds from a quarter to sixteen times, and a seek to any moment. Every moment shown is the
// replay played to that moment without a stop: the game is put back at the last key frame before
// it and played on, unseen and unheard, to it. The replay's trace and recording are written
// whole by the run played ahead, so they are the same whatever the viewer does.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/live/key_frames.h"
#include "console/live/live_backend.h"
#include "console/live/shortcuts.h"
#include "console/resumable_game.h"

namespace console::live {

// The speeds a replay is shown at.
inline constexpr double kReplaySpeeds[] = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0};
// A jump, and a step: one display frame at the game's pace.
inline constexpr double kJumpMs = 5000.0;
inline constexpr double kStepMs = 1000.0 / 60.0;
// A mark passed less than this long ago is the one the previous mark goes back past.
inline constexpr double kPassedMarkMs = 1000.0;

// A moment on the timeline.
struct TimelineEntry {
  double ms = 0.0;
  TimelineMark kind = TimelineMark::levelStart;
  std::string text;  // the level's name, or empty
};

// A mark's colour on a timeline (0xRRGGBB): level starts green, lives lost red, saves yellow,
// level ends white, the game's end magenta.
unsigned markColour(TimelineMark kind);
// `ms` as a clock shows it, "m:ss" or "h:mm:ss", in `out`.
void clockText(double ms, char (&out)[32]);

// What the viewer shows now (any thread).
struct ViewerState {
  bool ready = false;    // the run has been played ahead: its length and marks are known
  double atMs = 0.0;     // the moment shown
  double endMs = 0.0;    // the run's length; until ready, its script's
  double aheadMs = 0.0;  // until ready, how far the run has been played ahead
  bool paused = false;
  bool atEnd = false;
  double speed = 1.0;
};

class Viewer final : private Scanner {
 public:
  Viewer(LiveBackend& backend, ConsoleDevice& con) : backend_(backend), con_(con) {}

  // Runs the replay (game thread): the run played ahead, then shown until the program ends or
  // the player leaves the replay (leaving()). Returns the run's exit status.
  int run(ResumableGame& game);
  bool leaving() const { return backend_.leaving(); }

  // ---- The player's side (any thread).
  // Carries out `command`; returns the notice to show (a speed), or empty.
  std::string_view command(ViewerCommand command);
  // The replay at logical moment `ms` (held to the run's length).
  void seek(double ms);
  ViewerState state() const;
  // The run's marks, known once state().ready.
  const std::vector<TimelineEntry>& marks() const { return marks_; }

 private:
  // ---- Scanner: the run played ahead (game thread).
  void atResumePoint(int point) override;
  void mark(TimelineMark kind, std::string_view text) override;
  void keep(KeyFrame& frame, int point);
  void restore(const KeyFrame& frame);
  double clamped(double ms) const;

  LiveBackend& backend_;
  ConsoleDevice& con_;
  ResumableGame* game_ = nullptr;
  KeyFrames frames_;
  std::vector<TimelineEntry> marks_;
  std::atomic<bool> ready_{false};
  std::atomic<double> endMs_{0.0};
  std::atomic<double> aheadMs_{0.0};

  // The player's side (mutex_).
  mutable std::mutex mutex_;
  bool paused_ = false;
  double speed_ = 1.0;
  // The moment asked for last, shown from the moment it is asked for until the game is there.
  double seekMs_ = 0.0;
  std::array<char, 24> notice_{};
};

}  // namespace console::live
