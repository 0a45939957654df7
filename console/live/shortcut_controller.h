// The shortcut controller: what the shortcuts do, the same in the window and the page. A shortcut
// in, the player's settings changed, the notice that says so, and the few effects the live
// session carries out (the sound's gain, the zoom, full screen, how fast a replay is shown, the
// play speed for the game, storing the settings). Where the window and the page differ (what fits
// their screen, whether full screen can be restored at the next start), the room says so.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "console/input.h"
#include "console/live/settings.h"
#include "console/live/shortcuts.h"

namespace console::live {

// How long a notice (a speed, a zoom, a volume) shows over the picture.
inline constexpr double kNoticeMs = 1500.0;

// What the place the picture is shown in allows, asked when a shortcut comes.
struct Room {
  // The largest zoom that fits: the window's screen, or the page.
  int mostZoom = 1;
  // Whether the picture is shown full screen now.
  bool fullScreen = false;
  // Whether full screen is kept for the next start; a browser allows it only on a key or a click,
  // so the page cannot restore it.
  bool keepsFullScreen = true;
};

// What a shortcut asks the session to do; each is set only when it is to be done.
struct ShortcutEffects {
  std::optional<double> gain;           // the sound's gain, 0 to 1
  std::optional<int> zoom;              // the picture's whole factor
  std::optional<bool> fullScreen;       // full screen on or off
  std::optional<ViewerCommand> viewer;  // for a replay's viewer: shown slower or faster
  std::optional<Input> input;           // for the game: the play speed from now on
  bool keepSettings = false;            // the settings changed: write them
  std::array<char, 24> notice{};        // shown for kNoticeMs, or empty

  std::string_view noticeText() const { return notice.data(); }
};

class ShortcutController {
 public:
  ShortcutController(const Settings& settings, bool replaying)
      : settings_(settings), replaying_(replaying) {}

  const Settings& settings() const { return settings_; }
  // The zoom a back end starts at when a kept one does not fit its screen.
  void fitZoom(int mostZoom) { settings_.zoom = std::min(settings_.zoom, mostZoom); }
  // A replay is shown: it keeps the speeds and key repeat it was recorded with.
  bool replaying() const { return replaying_; }
  // The notice at start: a kept speed other than 1x is said, or the game just seems fast or
  // slow. Empty for none, and in a replay.
  std::array<char, 24> startNotice() const;
  ShortcutEffects apply(Shortcut shortcut, const Room& room);

 private:
  Settings settings_;
  bool replaying_;
};

}  // namespace console::live
