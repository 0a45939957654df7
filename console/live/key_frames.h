// A replay's key frames: the whole state of its game (the device's, the game's records and where
// the script stands) at moments of the run, kept as the run is played ahead once. The game is
// taken to any moment from the last key frame before it, played on unseen.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "console/console.h"
#include "console/resumable_game.h"
#include "console/script/player.h"

namespace console::live {

struct KeyFrame {
  double ms = 0.0;  // logical time
  int point = 0;    // the resume point the game goes on from; 0 for the session's start
  DeviceState device;
  std::unique_ptr<ResumableGame::Records> records;
  ScriptPlayer::Position script;
};

class KeyFrames {
 public:
  // A key frame comes at most this often in logical time at first; past kMaxFrames every second
  // one goes and they come half as often, so that a run of any length keeps at most kMaxFrames
  // (about 140 KB each) and a moment is never further than the interval from the one before it.
  static constexpr double kFirstIntervalMs = 4000.0;
  static constexpr std::size_t kMaxFrames = 256;

  void clear();
  // True when a key frame is due at logical `ms`.
  bool due(double ms) const { return frames_.empty() || ms >= frames_.back()->ms + intervalMs_; }
  // A new last key frame, for the caller to fill.
  KeyFrame& add();
  // The last key frame at or before `ms` (the first when `ms` lies before it); there is always
  // one once the start is kept.
  const KeyFrame& atOrBefore(double ms) const;
  std::size_t size() const { return frames_.size(); }
  double intervalMs() const { return intervalMs_; }

 private:
  std::vector<std::unique_ptr<KeyFrame>> frames_;
  double intervalMs_ = kFirstIntervalMs;
};

}  // namespace console::live
